// How the page looks in each state of an update run: screenshots for people to look at,
// axe-core for what a machine can judge, and the keyboard for everything the player can do.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { serve_page, launch, open_page, deliver, screenshot, axe_check } from "./support.mjs";

let server, browser;
before(async () => {
  server = await serve_page();
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const notes = {
  t: "notes",
  notes: [
    { title: "First light", items: ["A new forest to the north of the river", "Faster start, lighter memory", "The ferryman remembers your name"] },
    { title: "The long winter", items: ["Snow on the high passes", "Lanterns can be carried"] },
    { title: "Old roads", items: ["Waystones mark the old roads"] },
  ],
};

const states = [
  ["checking", [{ t: "state", state: "checking", doing: "Looking for updates", done: 0, total: 0 }]],
  ["updating", [{ t: "state", state: "updating", doing: "Fetching the game's files", done: 131072000, total: 262144000 }]],
  ["ready", [{ t: "build", build: "0.3.1" }, { t: "state", state: "ready", doing: "Ready to play", done: 1, total: 1 }]],
  ["failed", [{ t: "state", state: "failed", doing: "Some files could not be fetched. Try again.", done: 1, total: 1 }]],
  ["offline", [{ t: "status", status: null }, { t: "state", state: "offline", doing: "The world could not be reached to look for updates.", done: 0, total: 0 }]],
  ["options", [{ t: "state", state: "ready", doing: "Ready to play", done: 1, total: 1 },
    { t: "options", window_mode: "borderless", resolution: "1920x1080", renderer: "auto", view_picture: "3d", save_password: "1" }]],
];

test("every state looks whole and passes axe-core without serious or critical violations", async () => {
  for (const [name, messages] of states) {
    const page = await open_page(browser, server.address);
    await deliver(page, notes);
    await deliver(page, { t: "status", status: { ok: true, online: 12, uptime_s: 86400 * 3 } });
    for (const message of messages) await deliver(page, message);
    if (name === "options") await page.click("#show-options");
    await screenshot(page, name);
    assert.deepEqual(await axe_check(page), [], `axe-core in state ${name}`);
    assert.deepEqual(page.problems, [], `page problems in state ${name}`);
    await page.context().close();
  }
});
