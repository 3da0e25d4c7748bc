// The words the page sends: by each control, the options panel, dragging, Enter, the status timer.
import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { serve_page, launch, open_page, deliver, words, text } from "./support.mjs";

let server, browser, page;
before(async () => {
  server = await serve_page();
  browser = await launch();
  page = await open_page(browser, server.address);
});
after(async () => {
  await browser?.close();
  await server?.close();
});
beforeEach(async () => {
  await words(page);
});

const READY = { t: "state", state: "ready", doing: "Ready to play", done: 1, total: 1 };
const OFFLINE = { t: "state", state: "offline", doing: "The world could not be reached to look for updates.", done: 0, total: 0 };
const CHECKING = { t: "state", state: "checking", doing: "Looking for updates", done: 0, total: 0 };

test("the page says ready once, last, after setting up", async () => {
  const fresh = await open_page(browser, server.address);
  assert.deepEqual(await fresh.evaluate(() => window.__launcher.words), ["ready"]);
  await fresh.context().close();
});

test("each control sends its word", async () => {
  await deliver(page, OFFLINE); // Play enabled and Try again shown
  const cases = [
    ["#play", ["play"]], ["#retry", ["retry"]], ["#discord", ["discord"]], ["#support", ["support"]],
    ["#minimise", ["minimise"]], ["#close", ["close"]],
  ];
  for (const [selector, expected] of cases) {
    await page.click(selector);
    assert.deepEqual(await words(page), expected, selector);
  }
  await page.click("#show-options");
  await page.click("#status-again");
  await page.click("#repair");
  assert.deepEqual(await words(page), ["options", "status", "repair"]);
  await page.click("#show-options");
  await words(page);
});

test("Check now asks again, saying so at once", async () => {
  await deliver(page, { t: "status", status: null });
  await page.click("#show-options");
  await page.click("#status-again");
  assert.equal(await text(page, "#status-words"), "Asking the world how it is…");
  await page.click("#show-options");
});

test("changing an option sends set:NAME=VALUE, and only a change does", async () => {
  await page.click("#show-options");
  await deliver(page, { t: "options", window_mode: "windowed", resolution: "auto", renderer: "auto", view_picture: "3d", save_password: "0" });
  await words(page);
  await page.selectOption("#window_mode", "borderless");
  await page.selectOption("#resolution", "1920x1080");
  await page.selectOption("#renderer", "dx12");
  await page.selectOption("#view_picture", "retro");
  await page.click("#save_password");
  await page.click("#save_password");
  assert.deepEqual(await words(page), ["set:window_mode=borderless", "set:resolution=1920x1080", "set:renderer=dx12",
    "set:view_picture=retro", "set:save_password=1", "set:save_password=0"]);
  // Clicking the label works the check box too.
  await page.click("label.ln-check span");
  assert.deepEqual(await words(page), ["set:save_password=1"]);
  await page.click("#show-options");
});

test("the Options button swaps the boxes and asks for the options only when opening", async () => {
  const view = () => page.evaluate(() => {
    const shown = (el) => getComputedStyle(el).display !== "none";
    const button = document.getElementById("show-options");
    const notes = document.getElementById("notes-title").parentElement;
    const options = document.getElementById("options");
    return {
      options: shown(options), notes: shown(notes), expanded: button.getAttribute("aria-expanded"), label: button.textContent,
      same_cell: options.getBoundingClientRect().left === notes.getBoundingClientRect().left || !shown(options) || !shown(notes),
    };
  });
  assert.deepEqual(await view(), { options: false, notes: true, expanded: "false", label: "Options", same_cell: true });
  const notes_box = await page.locator(".ln-notes").boundingBox();
  for (let round = 0; round < 2; round++) {
    await page.click("#show-options");
    assert.deepEqual(await view(), { options: true, notes: false, expanded: "true", label: "Updates", same_cell: true });
    assert.deepEqual(await page.locator("#options").boundingBox(), notes_box, "the options take the notes' cell");
    assert.deepEqual(await words(page), ["options"]);
    await page.click("#show-options");
    assert.deepEqual(await view(), { options: false, notes: true, expanded: "false", label: "Options", same_cell: true });
    assert.deepEqual(await words(page), [], "closing sends nothing");
  }
});

test("a main-button press on the top bar outside its buttons drags the window", async () => {
  const top = await page.locator("#top").boundingBox();
  const name = await page.locator(".ln-name").boundingBox();
  const cases = [
    ["the bar's empty middle", top.x + top.width / 2, top.y + top.height / 2, "left", ["drag"]],
    ["the name", name.x + 5, name.y + name.height / 2, "left", ["drag"]],
    ["the bar, right button", top.x + top.width / 2, top.y + top.height / 2, "right", []],
    ["the bar, middle button", top.x + top.width / 2, top.y + top.height / 2, "middle", []],
  ];
  for (const [where, x, y, button, expected] of cases) {
    await page.mouse.move(x, y);
    await page.mouse.down({ button });
    await page.mouse.up({ button });
    assert.deepEqual(await words(page), expected, where);
  }
  for (const id of ["minimise", "close"]) {
    // On the window's own controls, and on the icon inside them: their own word, no drag.
    const icon = await page.locator(`#${id} svg`).boundingBox();
    await page.mouse.click(icon.x + icon.width / 2, icon.y + icon.height / 2);
    assert.deepEqual(await words(page), [id]);
  }
  // Outside the top bar nothing drags.
  await page.mouse.click(300, 500);
  assert.deepEqual(await words(page), []);
});

test("Enter plays only while Play is enabled, once, and not from another control", async () => {
  const press = async (focus) => {
    if (focus) await page.locator(focus).focus();
    else await page.evaluate(() => document.activeElement && document.activeElement.blur());
    await page.keyboard.press("Enter");
    return words(page);
  };
  for (const state of [CHECKING, { ...CHECKING, state: "updating" }, { ...READY, state: "failed" }]) {
    await deliver(page, state);
    assert.deepEqual(await press(null), [], `Enter in ${state.state}`);
  }
  for (const state of [READY, OFFLINE]) {
    await deliver(page, state);
    assert.deepEqual(await press(null), ["play"], `Enter in ${state.state} with nothing focused`);
    assert.deepEqual(await press("#play"), ["play"], `Enter on Play in ${state.state}: one word`);
    assert.deepEqual(await press("#notes"), ["play"], "Enter on the notes list");
  }
  // Enter on another button works that button, and must not start the game besides.
  await deliver(page, OFFLINE);
  assert.deepEqual(await press("#retry"), ["retry"]);
  assert.deepEqual(await press("#discord"), ["discord"]);
  await deliver(page, READY);
  // After all those keys, pressing Play still plays, once.
  await page.locator("#play").click();
  assert.deepEqual(await words(page), ["play"]);
});

test("a disabled Play sends nothing when clicked", async () => {
  await deliver(page, CHECKING);
  await page.locator("#play").click({ force: true });
  assert.deepEqual(await words(page), []);
});

test("the page asks for the world's status every minute", async () => {
  const timed = await open_page(browser, server.address, { clock: true });
  await timed.evaluate(() => window.__launcher.take());
  await timed.clock.runFor(59000);
  assert.deepEqual(await words(timed), []);
  await timed.clock.runFor(1000);
  assert.deepEqual(await words(timed), ["status"]);
  await timed.clock.runFor(120000);
  assert.deepEqual(await words(timed), ["status", "status"]);
  await timed.context().close();
});

test("without the launcher's bridge the page shows its first texts and fails nothing", async () => {
  const bare = await open_page(browser, server.address, { with_host: false });
  await bare.click("#show-options");
  await bare.click("#show-options");
  await bare.click("#support");
  const texts = await bare.evaluate(() => ["doing", "status-words", "notes"].map((id) => document.getElementById(id).textContent.trim()));
  assert.deepEqual(texts, ["Looking for updates…", "Asking the world how it is…", "Fetching the patch notes…"]);
  assert.deepEqual(bare.problems, []);
  await bare.context().close();
});

test("the proxy's sign-in sends the login once, keeps no password and refuses a user name with a colon", async () => {
  const asking = { t: "state", state: "offline", doing: "Your network's proxy asks for a user name and password.", done: 0, total: 0, ask: "login" };
  await deliver(page, asking);
  assert.equal(await page.evaluate(() => document.activeElement.id), "proxy-user", "the user name takes the focus");
  assert.equal(await page.locator("#play").isEnabled(), true, "Play stays possible beside the question");

  // A colon in the user name would move the cut: nothing goes out, the field says why.
  await page.fill("#proxy-user", "corp:player");
  await page.fill("#proxy-password", "pa:ss word");
  await page.click("#proxy-send");
  assert.deepEqual(await words(page), []);
  assert.equal(await page.locator("#ask-login").isVisible(), true);

  // Enter in the password field sends, as a form does; the password is gone from the page at once.
  await page.fill("#proxy-user", "player");
  await page.fill("#proxy-password", "pa:ss word");
  await page.press("#proxy-password", "Enter");
  assert.deepEqual(await words(page), ["login:player:pa:ss word"]);
  assert.equal(await page.inputValue("#proxy-password"), "");
  assert.equal(await page.locator("#ask-login").isVisible(), false);
  assert.equal(await text(page, "#doing"), "Signing in to the proxy\u2026");

  // Asked again after a refusal, then a run that asks nothing hides the form and its password.
  await deliver(page, { ...asking, state: "failed", doing: "The proxy refused that user name and password. Enter them again." });
  assert.equal(await page.locator("#ask-login").isVisible(), true);
  await page.fill("#proxy-password", "typed, never sent");
  await deliver(page, CHECKING);
  assert.equal(await page.locator("#ask-login").isVisible(), false);
  assert.equal(await page.inputValue("#proxy-password"), "");
  assert.deepEqual(await words(page), []);
});

test("an update waiting on a metered connection is fetched on Update now, and Later keeps Play and Try again", async () => {
  const waiting = { t: "state", state: "offline", doing: "An update of 1.2 GB is ready. Your connection is metered: update now, or later on another network.", done: 0, total: 1288490189, ask: "metered" };
  await deliver(page, waiting);
  assert.equal(await page.locator("#ask-metered").isVisible(), true);
  assert.equal(await page.locator("#retry").isVisible(), false, "the question stands in for Try again");
  assert.equal(await page.locator("#play").isEnabled(), true);
  await page.click("#update-now");
  assert.deepEqual(await words(page), ["update-now"]);
  assert.equal(await page.locator("#ask-metered").isVisible(), false);

  await deliver(page, waiting);
  await page.click("#update-later");
  assert.deepEqual(await words(page), [], "Later asks the launcher for nothing");
  assert.equal(await page.locator("#ask-metered").isVisible(), false);
  assert.equal(await page.locator("#retry").isVisible(), true);
  assert.equal(await page.evaluate(() => document.activeElement.id), "play");

  // Without the installed release the question still stands, Play does not.
  await deliver(page, { ...waiting, state: "failed" });
  assert.equal(await page.locator("#ask-metered").isVisible(), true);
  assert.equal(await page.locator("#play").isEnabled(), false);
  assert.equal(await page.locator("#doing").evaluate((e) => e.classList.contains("bad")), false, "a question is no failure");
  await deliver(page, READY);
  assert.equal(await page.locator("#ask-metered").isVisible(), false);
});
