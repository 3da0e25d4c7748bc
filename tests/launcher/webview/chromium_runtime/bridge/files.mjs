// The folder mapping of a virtual host, read as the runtime reads it: the launcher names a Windows
// folder, which under Wine lives on the Linux side of one of the prefix's drives.
import { readdirSync, realpathSync, statSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { extname, join } from "node:path";

// What a browser needs to use each kind of file the way it would from the real runtime.
const content_types = {
  ".html": "text/html", ".htm": "text/html", ".css": "text/css", ".js": "text/javascript",
  ".mjs": "text/javascript", ".json": "application/json", ".txt": "text/plain", ".xml": "text/xml",
  ".svg": "image/svg+xml", ".png": "image/png", ".jpg": "image/jpeg", ".jpeg": "image/jpeg",
  ".gif": "image/gif", ".webp": "image/webp", ".ico": "image/x-icon", ".woff": "font/woff",
  ".woff2": "font/woff2", ".ttf": "font/ttf", ".otf": "font/otf", ".wasm": "application/wasm",
  ".mp3": "audio/mpeg", ".ogg": "audio/ogg", ".mp4": "video/mp4", ".webm": "video/webm",
};

export function content_type(path) {
  return content_types[extname(path).toLowerCase()] || "application/octet-stream";
}

// "C:\users\me\launcher\" to the Linux folder behind it: each drive letter of a Wine prefix is a
// link in its dosdevices folder (c: to drive_c, z: to /). Without a prefix only Z: is known.
export function linux_folder(windows_path, prefix) {
  const text = windows_path.replace(/^\\\\\?\\/, "");
  const drive = /^([A-Za-z]):(?:\\(.*))?$/.exec(text);
  if (!drive) return text.startsWith("/") ? text : null;
  const letter = drive[1].toLowerCase();
  let root = null;
  if (prefix) {
    try {
      root = realpathSync(join(prefix, "dosdevices", letter + ":"));
    } catch {
      root = null;
    }
  }
  if (!root && letter === "z") root = "/";
  if (!root) return null;
  const parts = (drive[2] || "").split("\\").filter((part) => part !== "");
  return resolve_case(root, parts);
}

// Windows paths do not care about case; a Linux folder does. Each part is taken as written when
// it exists, else the one entry that matches it without regard to case.
function resolve_case(root, parts) {
  let path = root;
  for (const part of parts) {
    const exact = join(path, part);
    if (exists(exact)) {
      path = exact;
      continue;
    }
    let entries = [];
    try {
      entries = readdirSync(path);
    } catch {
      return join(path, ...parts.slice(parts.indexOf(part)));
    }
    const found = entries.find((entry) => entry.toLowerCase() === part.toLowerCase());
    path = join(path, found || part);
  }
  return path;
}

function exists(path) {
  try {
    statSync(path);
    return true;
  } catch {
    return false;
  }
}

// The file of a mapped folder that an address's path names; null when the path would leave the
// folder or names nothing there.
export async function mapped_file(folder, pathname) {
  let decoded;
  try {
    decoded = decodeURIComponent(pathname);
  } catch {
    return null;
  }
  const parts = decoded.split("/").filter((part) => part !== "");
  if (parts.some((part) => part === ".." || part === "." || part.includes("\\") || part.includes("\0"))) return null;
  const path = resolve_case(folder, parts);
  try {
    if (!statSync(path).isFile()) return null;
    return { path, body: await readFile(path) };
  } catch {
    return null;
  }
}
