// The page folder as the launcher carries it: exactly its eleven files, each of its kind.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, readdirSync, statSync } from "node:fs";
import { join, relative, sep } from "node:path";
import { page_folder } from "./support.mjs";

function files_under(folder) {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    return statSync(path).isDirectory() ? files_under(path) : [relative(page_folder, path).split(sep).join("/")];
  });
}

const read = (name) => readFileSync(join(page_folder, name));

test("the page folder holds exactly the eleven files the launcher writes", () => {
  assert.deepEqual(files_under(page_folder).sort(), [
    "borders/ivy.png", "borders/ivy_gold.png", "brand/torvale-lockup-horizontal-white.png", "buttons.css", "buttons.js",
    "fonts/marcellus.woff", "fonts/plex.woff2", "index.html", "launcher.css", "launcher.js", "sprites/ui/hand_point.png",
  ]);
});

test("texts are UTF-8; only launcher.css starts with a byte order mark", () => {
  for (const [name, bom] of [["index.html", false], ["launcher.css", true], ["launcher.js", false], ["buttons.css", false], ["buttons.js", false]]) {
    const bytes = read(name);
    assert.equal(bytes.subarray(0, 3).equals(Buffer.from([0xef, 0xbb, 0xbf])), bom, name);
    assert.equal(new TextDecoder("utf-8", { fatal: true }).decode(bytes).includes("\ufffd"), false, name);
  }
});

test("the pictures are RGBA PNGs of the sizes the layout relies on", () => {
  const cases = [
    ["sprites/ui/hand_point.png", 29, 20], ["borders/ivy.png", 324, 324], ["borders/ivy_gold.png", 324, 324],
    ["brand/torvale-lockup-horizontal-white.png", 2000, 430],
  ];
  for (const [name, width, height] of cases) {
    const png = read(name);
    assert.equal(png.subarray(0, 8).toString("hex"), "89504e470d0a1a0a", name);
    assert.equal(png.subarray(12, 16).toString("latin1"), "IHDR", name);
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20), png[24], png[25]], [width, height, 8, 6], name);
    assert.ok(png.length < 150000, `${name} stays small (${png.length} bytes)`);
  }
});

test("the fonts are WOFF 1.0 and WOFF 2.0 with TrueType outlines", () => {
  for (const [name, signature] of [["fonts/marcellus.woff", "wOFF"], ["fonts/plex.woff2", "wOF2"]]) {
    const font = read(name);
    assert.equal(font.subarray(0, 4).toString("latin1"), signature, name);
    assert.equal(font.readUInt32BE(4), 0x00010000, `${name} has TrueType outlines`);
    assert.equal(font.readUInt32BE(8), font.length, `${name} is whole`);
  }
});

test("the document carries its policy, styles and deferred scripts in order", () => {
  const html = read("index.html").toString("utf-8");
  assert.match(html, /^<!DOCTYPE html>\n<html lang="en">/);
  assert.match(html, /<meta charset="utf-8">/);
  assert.match(html, /<title>Torvale<\/title>/);
  assert.ok(html.includes(`<meta http-equiv="Content-Security-Policy" content="default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'">`));
  const head = html.slice(0, html.indexOf("</head>"));
  const loads = [...head.matchAll(/<(link rel="stylesheet" href|script src)="([^"]+)"( defer)?/g)].map((m) => m[2] + (m[3] || ""));
  assert.deepEqual(loads, ["buttons.css", "launcher.css", "buttons.js defer", "launcher.js defer"]);
  assert.doesNotMatch(html, /<script>|<style|style="|\son[a-z]+="/, "nothing inline: the policy would refuse it");
});
