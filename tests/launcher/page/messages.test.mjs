// What the page shows for each page message: the state table, sizes, notes, version, options and
// the world's status. One page serves the whole file; each message replaces what the last showed.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { serve_page, launch, open_page, deliver, words, text } from "./support.mjs";

let server, browser, page;
before(async () => {
  server = await serve_page();
  browser = await launch();
  page = await open_page(browser, server.address);
  await words(page);
});
after(async () => {
  await browser?.close();
  await server?.close();
});

function shown(selector) {
  return page.locator(selector).evaluate((element) => getComputedStyle(element).display !== "none");
}

async function state_view() {
  return page.evaluate(() => ({
    doing: document.getElementById("doing").textContent,
    bad: document.getElementById("doing").classList.contains("bad"),
    colour: getComputedStyle(document.getElementById("doing")).color,
    bar: document.getElementById("bar").style.width,
    amount: document.getElementById("amount").textContent,
    play_enabled: !document.getElementById("play").disabled,
    play_focused: document.activeElement === document.getElementById("play"),
    retry_shown: getComputedStyle(document.getElementById("retry")).display !== "none",
  }));
}

const HEAD = "rgb(246, 241, 226)";
const BAD = "rgb(217, 107, 107)";

test("each state word sets the doing line, its colour, the bar, the amount, Play and Try again", async () => {
  const cases = [
    // state, doing, done, total -> bar, amount, play, retry
    ["checking", "Looking for updates", 0, 0, "0%", "", false, false],
    ["updating", "Checking your files", 0, 0, "0%", "", false, false],
    ["updating", "Fetching the game's files", 1048576, 5242880, "20%", "1.0 MB of 5.0 MB (20%)", false, false],
    ["updating", "Fetching the game", 5, 1000, "1%", "0 KB of 1 KB (1%)", false, false],
    ["updating", "Fetching the newest pictures", 2000, 1000, "100%", "2 KB of 1 KB (100%)", false, false],
    ["ready", "Ready to play", 1, 1, "100%", "", true, false],
    ["ready", "Ready to play", 0, 0, "100%", "", true, false],
    ["failed", "Some files could not be fetched. Try again.", 1, 1, "100%", "", false, true],
    ["failed", "The world could not be reached.", 0, 0, "0%", "", false, true],
    ["offline", "The world could not be reached to look for updates.", 0, 0, "0%",
      "You can still play the version you have.", true, true],
    ["checking", "Starting the new launcher", 0, 0, "0%", "", false, false],
  ];
  for (const [state, doing, done, total, bar, amount, play, retry] of cases) {
    // Focus elsewhere first, so that "Play takes the focus" is seen happening.
    await page.locator("#support").focus();
    await deliver(page, { t: "state", state, doing, done, total });
    const label = `${state} ${done}/${total}`;
    assert.deepEqual(await state_view(), {
      doing, bad: state === "failed", colour: state === "failed" ? BAD : HEAD, bar, amount,
      play_enabled: play, play_focused: play, retry_shown: retry,
    }, label);
  }
  assert.deepEqual(await words(page), [], "showing a state sends nothing");
});

test("sizes are told in KB, MB and GB with one decimal, rounded half up", async () => {
  const total = 2 ** 41; // "2048.0 GB"
  const cases = [
    [0, "0 KB"], [511, "0 KB"], [512, "1 KB"], [1023, "1 KB"], [1048575, "1024 KB"], [1048576, "1.0 MB"],
    [5242880, "5.0 MB"], [1101004, "1.0 MB"], [1101005, "1.1 MB"], [1310720, "1.3 MB"], [1073741823, "1024.0 MB"], [1073741824, "1.0 GB"],
    [1610612736, "1.5 GB"],
  ];
  for (const [done, expected] of cases) {
    await deliver(page, { t: "state", state: "updating", doing: "Fetching the game", done, total });
    const amount = await text(page, "#amount");
    assert.equal(amount.split(" of ")[0], expected, `size(${done})`);
    assert.match(amount, / of 2048\.0 GB \(\d+%\)$/);
  }
});

test("the doing text is shown as it came, markup and quotes included; a missing one shows nothing", async () => {
  await deliver(page, String.raw`{"t":"state","state":"failed","doing":"\" \\ <b>x</b>","done":0,"total":0}`);
  assert.equal(await text(page, "#doing"), '" \\ <b>x</b>');
  assert.equal(await page.locator("#doing b").count(), 0);
  await deliver(page, { t: "state", state: "checking", done: 0, total: 0 });
  assert.equal(await text(page, "#doing"), "");
  // Done and total as big as the launcher may write them still make a full bar.
  await deliver(page, '{"t":"state","state":"updating","doing":"x","done":18446744073709551615,"total":18446744073709551615}');
  assert.equal((await state_view()).bar, "100%");
});

test("notes are shown newest first as titles and lists, as plain text only", async () => {
  const cases = [
    [[{ title: "First light", items: ["A new forest", "Faster start"] }, { title: "Older", items: ["One"] }],
      [["First light", ["A new forest", "Faster start"]], ["Older", ["One"]]]],
    [[{ title: "No items" }], [["No items", []]]],
    [[{ title: '<img src=x id="evil"><b>bold</b>', items: ["<i>not italic</i> & </ul>"] }],
      [['<img src=x id="evil"><b>bold</b>', ["<i>not italic</i> & </ul>"]]]],
  ];
  for (const [notes, expected] of cases) {
    await deliver(page, { t: "notes", notes });
    const got = await page.evaluate(() => [...document.querySelectorAll("#notes > h3")].map((h3) => [
      h3.textContent, [...h3.nextElementSibling.querySelectorAll("li")].map((li) => li.textContent)]));
    assert.deepEqual(got, expected);
    assert.equal(await page.locator("#notes").evaluate((n) => n.querySelectorAll("img, b, i, p").length), 0,
      "no markup from a note becomes an element");
    assert.equal(await page.locator("#notes > ul").count(), expected.length);
  }
  for (const message of [{ t: "notes", notes: [] }, { t: "notes" }]) {
    await deliver(page, message);
    assert.equal(await text(page, "#notes"), "No patch notes yet.");
  }
});

test("the build message shows the version; hello and unknown messages change nothing", async () => {
  await deliver(page, { t: "build", build: "0.3.1" });
  assert.equal(await text(page, "#build"), "Version 0.3.1.");
  const before = await page.evaluate(() => document.querySelector("main").innerHTML);
  for (const message of ['{"t":"hello","launcher":"1.0.0-alpha.1+1692"}', '{"t":"nothing"}', "{}", "null", "[1]", '"text"']) {
    await deliver(page, message);
  }
  assert.equal(await page.evaluate(() => document.querySelector("main").innerHTML), before);
  assert.deepEqual(await words(page), []);
});

test("options messages set the controls without sending anything back", async () => {
  const read = () => page.evaluate(() => ["window_mode", "resolution", "renderer", "view_picture"]
    .map((id) => [document.getElementById(id).value, document.getElementById(id).selectedIndex])
    .concat([document.getElementById("save_password").checked]));
  await deliver(page, { t: "options", window_mode: "exclusive", resolution: "2560x1440", renderer: "dx11", view_picture: "none", save_password: "1" });
  assert.deepEqual(await read(), [["exclusive", 2], ["2560x1440", 4], ["dx11", 2], ["none", 3], true]);
  // A value the select does not offer leaves it with no choice; a missing member leaves its control alone.
  await deliver(page, { t: "options", resolution: "1024x768", save_password: "0" });
  assert.deepEqual(await read(), [["exclusive", 2], ["", -1], ["dx11", 2], ["none", 3], false]);
  await deliver(page, { t: "options", save_password: "true" });
  assert.deepEqual((await read())[4], false, 'only "1" ticks the box');
  assert.deepEqual(await words(page), []);
});

test("the world's status: up with its players and uptime, or not answering", async () => {
  const up = (online, people, time) => [`World online · ${online} playing${online === 1 ? "" : " now"}`,
    `The world is up and answering. It has run for ${time}; ${online} ${people} in it.`, "up"];
  const down = ["World not answering", "The world's server did not answer. It may be restarting after an update; " +
    "try again in a minute, or ask on the Discord.", "down"];
  const cases = [
    [{ ok: true, online: 12, uptime_s: 86400 }, up(12, "people are", "24 hours")],
    [{ ok: true, online: 1, uptime_s: 60 }, up(1, "person is", "1 minute")],
    [{ ok: true, online: 0, uptime_s: 0 }, up(0, "people are", "1 minute")],
    [{ ok: true }, up(0, "people are", "1 minute")],
    [{ ok: 1, online: 3, uptime_s: 172800 }, up(3, "people are", "2 days")],
    [null, down], [{ ok: false, online: 5 }, down], [{ online: 5 }, down], [{}, down],
  ];
  for (const [status, [words_text, more, dot]] of cases) {
    await deliver(page, { t: "status", status });
    const got = await page.evaluate(() => [document.getElementById("status-words").textContent,
      document.getElementById("status-more").textContent, document.getElementById("status").className]);
    assert.deepEqual(got, [words_text, more, `ln-status ${dot}`], JSON.stringify(status));
  }
  await deliver(page, { t: "status" });
  assert.equal(await text(page, "#status-words"), "World not answering", "a status message without status");
  // The dot eases into its colour: wait for it to arrive at red.
  await page.waitForFunction(() => getComputedStyle(document.querySelector(".ln-dot")).backgroundColor === "rgb(217, 107, 107)",
    null, { timeout: 2000 });
});

test("uptime is told in minutes, hours or days", async () => {
  const cases = [
    [0, "1 minute"], [119, "1 minute"], [120, "2 minutes"], [3599, "59 minutes"], [3600, "1 hour"],
    [7199, "1 hour"], [7200, "2 hours"], [172799, "47 hours"], [172800, "2 days"], [259199, "2 days"],
    [259200, "3 days"], [31536000, "365 days"],
  ];
  for (const [seconds, expected] of cases) {
    await deliver(page, { t: "status", status: { ok: true, online: 2, uptime_s: seconds } });
    const more = await text(page, "#status-more");
    assert.equal(more, `The world is up and answering. It has run for ${expected}; 2 people are in it.`, `uptime(${seconds})`);
  }
});

test("the longest doing text is shown whole, and the page still fits the window", async () => {
  const doing = "No version of the game has been published yet. Try again in a while.";
  await deliver(page, { t: "state", state: "offline", doing, done: 0, total: 0 });
  const fit = await page.evaluate(() => {
    const line = document.getElementById("doing");
    const bar = document.querySelector(".ln-play").getBoundingClientRect();
    return { whole: line.scrollWidth <= line.clientWidth && line.scrollHeight <= line.clientHeight + 1,
      inside: bar.bottom <= window.innerHeight && bar.right <= window.innerWidth };
  });
  assert.deepEqual(fit, { whole: true, inside: true });
});
