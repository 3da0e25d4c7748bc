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
  ["checking-busy", [{ t: "state", state: "checking", doing: "The update server is busy, trying again in 20 s", done: 0, total: 0 }]],
  ["updating-busy", [{ t: "state", state: "updating", doing: "The update server is busy, trying again in 20 s", done: 131072000, total: 262144000 }]],
  ["failed", [{ t: "state", state: "failed", doing: "Some files could not be fetched. Try again.", done: 1, total: 1 }]],
  ["failed-no-space", [{ t: "state", state: "failed", doing: "Torvale needs 1.2 GB more free space on C:", done: 1, total: 1 }]],
  ["failed-in-use", [{ t: "state", state: "failed", doing: "torvale3d.exe is in use. Close Torvale to finish the update", done: 1, total: 1 }]],
  ["offline", [{ t: "status", status: null }, { t: "state", state: "offline", doing: "The world could not be reached to look for updates.", done: 0, total: 0 }]],
  ["proxy-login", [{ t: "state", state: "offline", doing: "Your network's proxy asks for a user name and password.", done: 0, total: 0, ask: "login" }]],
  ["proxy-refused", [{ t: "state", state: "failed", doing: "The proxy refused that user name and password. Enter them again.", done: 0, total: 0, ask: "login" }]],
  ["metered", [{ t: "state", state: "offline", doing: "An update of 1.2 GB is ready. Your connection is metered: update now, or later on another network.", done: 0, total: 1288490189, ask: "metered" }]],
  ["options", [{ t: "state", state: "ready", doing: "Ready to play", done: 1, total: 1 },
    { t: "options", window_mode: "borderless", resolution: "1920x1080", renderer: "auto", view_picture: "3d", save_password: "1" }]],
];

test("every state looks whole and passes axe-core without serious or critical violations", async () => {
  for (const [name, messages] of states) {
    // The screenshot stops the animations; the fireflies stand still where they were made.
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

// The element with the keyboard focus, and whether the player can see it: an outline, or for the
// window's own controls their lit colour and glow.
function focused(page) {
  return page.evaluate(async () => {
    const element = document.activeElement;
    await Promise.all(element.getAnimations().map((a) => a.finished)); // the controls ease into their lit colour
    const style = getComputedStyle(element);
    const outlined = style.outlineStyle !== "none" && parseFloat(style.outlineWidth) >= 2;
    const lit = element.classList.contains("ln-control") && style.filter.includes("drop-shadow") &&
      ["rgb(255, 230, 163)", "rgb(255, 179, 160)"].includes(style.color);
    return { id: element.id || element.tagName, visible: outlined || lit };
  });
}

async function tab_round(page) {
  const seen = [];
  await page.evaluate(() => document.activeElement && document.activeElement.blur());
  for (let i = 0; i < 20; i++) {
    await page.keyboard.press("Tab");
    const now = await focused(page);
    if (now.id === "BODY") continue; // past the last control, focus leaves the page once
    if (seen.some((s) => s.id === now.id)) break;
    seen.push(now);
  }
  // The round starts wherever the focus was; show it from the top of the page.
  const first = seen.findIndex((s) => s.id === "minimise");
  return first < 0 ? seen : [...seen.slice(first), ...seen.slice(0, first)];
}

test("everything the player can do is reached with Tab, with a visible focus", async () => {
  const page = await open_page(browser, server.address);
  await deliver(page, { t: "state", state: "offline", doing: "The world could not be reached to look for updates.", done: 0, total: 0 });
  const with_notes = await tab_round(page);
  assert.deepEqual(with_notes.map((f) => f.id),
    ["minimise", "close", "discord", "support", "notes", "retry", "show-options", "play"]);
  await page.click("#show-options");
  const with_options = await tab_round(page);
  assert.deepEqual(with_options.map((f) => f.id),
    ["minimise", "close", "discord", "support", "window_mode", "resolution", "renderer", "view_picture", "save_password",
      "status-again", "repair", "retry", "show-options", "play"]);
  for (const f of [...with_notes, ...with_options]) assert.ok(f.visible, `the focus on ${f.id} can be seen`);
  // The keyboard works what it reaches: Space ticks the box, and the select takes the arrows.
  await page.locator("#save_password").focus();
  await page.keyboard.press(" ");
  await page.locator("#window_mode").focus();
  await page.keyboard.press("ArrowDown");
  const words = await page.evaluate(() => window.__launcher.take());
  assert.ok(words.includes("set:save_password=1"), words.join(" "));
  assert.ok(words.some((w) => w.startsWith("set:window_mode=")), words.join(" "));
  await page.context().close();
});

async function motion(page) {
  // Let the glove point at Play and everything settle, then watch a few hundred milliseconds.
  await deliver(page, { t: "state", state: "ready", doing: "Ready to play", done: 1, total: 1 });
  await page.hover("#play");
  await page.waitForTimeout(200);
  const sample = () => page.evaluate(() => ({
    flies: document.getElementById("flies").toDataURL(),
    running: document.getAnimations().filter((a) => a.playState === "running" && a instanceof CSSAnimation).map((a) => a.animationName).sort(),
  }));
  const first = await sample();
  await page.waitForTimeout(200);
  const second = await sample();
  return { flies_moved: first.flies !== second.flies, running: second.running };
}

test("the page moves, and with reduced motion nothing does", async () => {
  const lively = await open_page(browser, server.address, { motion: true });
  assert.deepEqual(await motion(lively), { flies_moved: true, running: ["ln-breathe", "ln-ready", "tv-glove-bob"] });
  await lively.context().close();
  const calm = await open_page(browser, server.address);
  assert.deepEqual(await motion(calm), { flies_moved: false, running: [] });
  // The fireflies are still drawn, once, where they were made.
  assert.ok(await calm.evaluate(() => {
    const canvas = document.getElementById("flies");
    const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    for (let i = 3; i < pixels.length; i += 4) if (pixels[i] > 0) return true;
    return false;
  }), "the flies are drawn");
  await calm.context().close();
});
