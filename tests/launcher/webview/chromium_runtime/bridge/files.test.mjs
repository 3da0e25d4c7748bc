// The bridge's reading of a mapped folder: Windows paths to the Linux side of a Wine prefix, and
// addresses to the folder's files, never outside it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { content_type, linux_folder, mapped_file } from "./files.mjs";

function fake_prefix() {
  const prefix = mkdtempSync(join(tmpdir(), "bridge-files-"));
  mkdirSync(join(prefix, "dosdevices"));
  mkdirSync(join(prefix, "drive_c", "users", "Player", "Launcher", "fonts"), { recursive: true });
  symlinkSync("../drive_c", join(prefix, "dosdevices", "c:"));
  symlinkSync("/", join(prefix, "dosdevices", "z:"));
  const folder = join(prefix, "drive_c", "users", "Player", "Launcher");
  writeFileSync(join(folder, "index.html"), "<!doctype html>");
  writeFileSync(join(folder, "fonts", "Plex.woff2"), "font");
  writeFileSync(join(prefix, "drive_c", "users", "Player", "secret.txt"), "not the page's");
  return { prefix, folder };
}

test("Windows folders become the Linux folders behind the prefix's drives", () => {
  const { prefix, folder } = fake_prefix();
  try {
    const cases = [
      ["C:\\users\\player\\launcher\\", prefix, folder],
      ["c:\\USERS\\Player\\Launcher", prefix, folder],
      ["\\\\?\\C:\\users\\Player\\Launcher\\", prefix, folder],
      ["Z:\\tmp\\", prefix, "/tmp"],
      ["Z:\\tmp", "", "/tmp"],
      ["D:\\anything", prefix, null],
      ["C:\\users", "", null],
      ["launcher", prefix, null],
    ];
    for (const [windows, given_prefix, wanted] of cases) {
      assert.equal(linux_folder(windows, given_prefix), wanted, windows);
    }
  } finally {
    rmSync(prefix, { recursive: true, force: true });
  }
});

test("an address names a file of the mapped folder or nothing", async () => {
  const { prefix, folder } = fake_prefix();
  try {
    assert.equal(String((await mapped_file(folder, "/index.html")).body), "<!doctype html>");
    assert.equal(String((await mapped_file(folder, "/FONTS/plex.woff2")).body), "font");
    for (const outside of ["/../secret.txt", "/%2e%2e/secret.txt", "/fonts/..%5c..%5csecret.txt", "/fonts",
      "/missing.html", "/%E0%A4%A", "/"]) {
      assert.equal(await mapped_file(folder, outside), null, outside);
    }
  } finally {
    rmSync(prefix, { recursive: true, force: true });
  }
});

test("each of the page's kinds of file has the type a browser needs", () => {
  const cases = [["index.html", "text/html"], ["launcher.css", "text/css"], ["buttons.js", "text/javascript"],
    ["brand/logo.PNG", "image/png"], ["fonts/marcellus.woff", "font/woff"], ["fonts/plex.woff2", "font/woff2"],
    ["readme", "application/octet-stream"]];
  for (const [path, wanted] of cases) assert.equal(content_type(path), wanted, path);
});
