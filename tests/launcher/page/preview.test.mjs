// The page preview (scripts/page-preview) stays alive: its simulated launcher plays a run to its end.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { launch } from "./support.mjs";

const here = dirname(fileURLToPath(import.meta.url));
let server, address, browser;
before(async () => {
  server = spawn(process.execPath, [join(here, "preview", "serve.mjs")], { stdio: ["ignore", "pipe", "inherit"] });
  const [first] = await once(server.stdout, "data");
  address = String(first).trim();
  browser = await launch();
});
after(async () => {
  await browser?.close();
  server?.kill();
});

async function play_run(run) {
  const context = await browser.newContext({ viewport: { width: 1100, height: 680 }, reducedMotion: "reduce" });
  const page = await context.newPage();
  await page.clock.install();
  await page.goto(`${address}?run=${run}`);
  await page.clock.runFor(20000);
  return page;
}

test("the simulated launcher plays a run to Ready, Failed or Offline", async () => {
  const cases = [
    // run, doing line, the small line under the bar, Play enabled, world status
    ["ready", "Ready to play", " Version 0.3.1.", true, "World online · 37 playing now"],
    ["failed", "Some files could not be fetched. Try again.", " Version 0.3.1.", false, "World online · 37 playing now"],
    ["offline", "The world could not be reached to look for updates.", "You can still play the version you have. ", true, "World not answering"],
  ];
  for (const [run, doing, small, play, status] of cases) {
    const page = await play_run(run);
    const seen = await page.evaluate(() => ({
      doing: document.getElementById("doing").textContent,
      small: document.getElementById("amount").parentElement.textContent,
      notes: document.querySelectorAll("#notes h3").length,
      status: document.getElementById("status-words").textContent,
      retry: !document.getElementById("retry").hidden,
      play: !document.getElementById("play").disabled,
    }));
    assert.deepEqual(seen, { doing, small, notes: 3, status, retry: run !== "ready", play }, run);
    await page.context().close();
  }
});
