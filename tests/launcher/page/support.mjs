// What every page test shares: the page served over loopback, Debian's Chromium, and the shim.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { dirname, extname, join, normalize, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { createRequire } from "node:module";
import { mkdirSync } from "node:fs";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
export const page_folder = join(here, "..", "..", "..", "src", "launcher", "page");
export const artifacts = join(here, "artifacts");
const require = createRequire(import.meta.url);
const axe_path = require.resolve("axe-core/axe.min.js");
const shim_path = join(here, "shim.js");

const types = {
  ".html": "text/html; charset=utf-8", ".css": "text/css", ".js": "text/javascript",
  ".png": "image/png", ".woff": "font/woff", ".woff2": "font/woff2",
};

// Serves the page folder as the launcher's virtual host does, plus axe-core under /__test/ so that
// it loads as a same-origin script the page's policy allows.
export async function serve_page() {
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://x").pathname);
    const file = path === "/__test/axe.js" ? axe_path : normalize(join(page_folder, path));
    if (file !== axe_path && !file.startsWith(page_folder + sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, { "content-type": types[extname(file)] || "application/octet-stream" }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const address = `http://127.0.0.1:${server.address().port}/`;
  return { address, close: () => new Promise((resolve) => server.close(resolve)) };
}

export async function launch() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
      "--no-first-run"],
  });
}

// One fresh page with the shim, loaded and past its "ready". The page asks for reduced motion unless
// told otherwise: drawn in software, the fireflies would take the little CPU there is from every
// other test; what motion does is tested on its own. Problems the page itself reports
// (script errors, refused loads, policy violations) are collected in page.problems.
export async function open_page(browser, address, options = {}) {
  const context = await browser.newContext({
    viewport: { width: 1100, height: 680 },
    reducedMotion: options.motion ? "no-preference" : "reduce",
  });
  const page = await context.newPage();
  page.problems = [];
  page.on("pageerror", (error) => page.problems.push(String(error)));
  page.on("console", (message) => {
    // Failed loads are judged below by their address: the browser's own favicon request may fail.
    if (message.type() === "error" && !message.text().startsWith("Failed to load resource")) page.problems.push(message.text());
  });
  page.on("response", (response) => {
    if (response.status() >= 400 && !response.url().endsWith("/favicon.ico")) page.problems.push(`${response.status()}: ${response.url()}`);
  });
  page.on("requestfailed", (request) => page.problems.push(`failed: ${request.url()}`));
  if (options.clock) {
    // Held from the start: loading the page takes real time, which a running fake clock would
    // count towards the page's timers on a busy machine.
    const start = Date.UTC(2026, 0, 1);
    await page.clock.install({ time: start });
    await page.clock.pauseAt(start + 1000);
  }
  if (options.with_host !== false) await page.addInitScript({ path: shim_path });
  await page.goto(address + "index.html");
  if (options.with_host !== false) await page.waitForFunction(() => window.__launcher.words.includes("ready"));
  await page.evaluate(() => document.fonts.ready);
  return page;
}

// The words the page posted since the last call.
export function words(page) {
  return page.evaluate(() => window.__launcher.take());
}

export function deliver(page, message) {
  return page.evaluate((json) => window.__launcher.send(json), typeof message === "string" ? message : JSON.stringify(message));
}

export function text(page, selector) {
  return page.locator(selector).evaluate((element) => element.textContent);
}

export async function screenshot(page, name) {
  mkdirSync(artifacts, { recursive: true });
  await page.mouse.move(1099, 679);
  await page.screenshot({ path: join(artifacts, `${name}.png`), animations: "disabled" });
}

export async function axe_check(page) {
  await page.addScriptTag({ url: "/__test/axe.js" });
  const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ["violations"] }));
  return result.violations
    .filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
}
