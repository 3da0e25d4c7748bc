// The document as it loads: its first texts and controls, its fonts, its policy, its layout rules.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { serve_page, launch, open_page, deliver } from "./support.mjs";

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

test("the page starts with its first texts, Play disabled, Try again and the options hidden", async () => {
  const first = await page.evaluate(() => {
    const t = (selector) => document.querySelector(selector).textContent.trim();
    const shown = (selector) => getComputedStyle(document.querySelector(selector)).display !== "none";
    return {
      title: document.title, name: t(".ln-name"), tagline: t(".ln-tagline"), doing: t("#doing"),
      status: t("#status-words"), notes: t("#notes"), notes_title: t("#notes-title"), amount: t("#amount"), build: t("#build"),
      buttons: [...document.querySelectorAll("button")].map((b) => [b.id, b.textContent.trim() || b.getAttribute("aria-label"), b.type]),
      play_disabled: document.getElementById("play").disabled,
      shown: ["#retry", "#options", ".ln-notes", "#play", "#ask-login", "#ask-metered"].map(shown),
      bar: getComputedStyle(document.getElementById("bar")).width,
    };
  });
  assert.deepEqual(first, {
    title: "Torvale", name: "Torvale", tagline: "Play, Explore, Imagine, Learn, Create...", doing: "Looking for updates…",
    status: "Asking the world how it is…", notes: "Fetching the patch notes…", notes_title: "Recent updates", amount: "", build: "",
    buttons: [["minimise", "Minimise", "button"], ["close", "Close", "button"], ["discord", "Join the Discord", "button"],
      ["support", "Support", "button"], ["status-again", "Check now", "button"], ["repair", "Repair game files", "button"],
      ["proxy-send", "Sign in", "submit"], ["update-now", "Update now", "button"], ["update-later", "Later", "button"],
      ["retry", "Try again", "button"],
      ["show-options", "Options", "button"], ["play", "Play / Log in", "button"]],
    play_disabled: true,
    shown: [false, false, true, true, false, false],
    bar: "0px",
  });
});

test("the options offer the game's values with the player's words, defaults first", async () => {
  const options = await page.evaluate(() => [...document.querySelectorAll("#options label, #options div.ln-option")].map((row) => [
    row.querySelector("span").textContent,
    ...[...row.querySelectorAll("option")].map((o) => `${o.value}=${o.textContent}`),
    ...[...row.querySelectorAll("input, button")].map((c) => c.id),
  ]));
  assert.deepEqual(options, [
    ["Display", "windowed=Windowed", "borderless=Full screen windowed", "exclusive=Full screen exclusive"],
    ["Resolution", "auto=The screen's own", "1280x720=1280 × 720", "1600x900=1600 × 900", "1920x1080=1920 × 1080", "2560x1440=2560 × 1440"],
    ["Graphics", "auto=The best it can (DirectX 12, else 11)", "dx12=DirectX 12", "dx11=DirectX 11"],
    ["Default view", "3d=3D", "retro=2D", "hd=Isometric", "none=Text only"],
    ["Save password", "save_password"],
    ["Server status", "status-again"],
    ["Game files", "repair"],
  ]);
  // Clicking an option's name reaches its control.
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll("#options label")].map((l) => l.control && l.control.id)),
    ["window_mode", "resolution", "renderer", "view_picture", "save_password"]);
});

test("both fonts load from the page's own folder", async () => {
  const fonts = await page.evaluate(async () => {
    await Promise.all([document.fonts.load("16px Marcellus"), document.fonts.load("100 16px 'IBM Plex Sans'"), document.fonts.load("700 16px 'IBM Plex Sans'")]);
    return [...document.fonts].map((f) => `${f.family} ${f.weight} ${f.status}`).sort();
  });
  assert.deepEqual(fonts, ["IBM Plex Sans 100 700 loaded", "Marcellus 400 loaded"]);
  assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector(".ln-doing")).fontFamily), "Marcellus, serif");
  assert.deepEqual(page.problems, []);
});

test("the page's policy refuses inline styles and scripts", async () => {
  const refused = await page.evaluate(async () => {
    const seen = [];
    document.addEventListener("securitypolicyviolation", (e) => seen.push(e.violatedDirective));
    const style = document.createElement("style");
    style.textContent = "body { color: rgb(1, 2, 3) }";
    document.head.appendChild(style);
    const script = document.createElement("script");
    script.textContent = "window.__inline_ran = true";
    document.head.appendChild(script);
    await new Promise((resolve) => setTimeout(resolve, 50));
    style.remove();
    script.remove();
    return { seen: seen.sort(), ran: !!window.__inline_ran, colour: getComputedStyle(document.body).color };
  });
  assert.deepEqual(refused, { seen: ["script-src-elem", "style-src-elem"], ran: false, colour: "rgb(233, 229, 216)" });
});

test("the hidden attribute wins over every display rule", async () => {
  const displays = await page.evaluate(() => {
    const options = document.getElementById("options");
    const retry = document.getElementById("retry");
    const before = [getComputedStyle(options).display, getComputedStyle(retry).display];
    options.hidden = false;
    retry.hidden = false;
    const shown = [getComputedStyle(options).display, getComputedStyle(retry).display];
    options.hidden = true;
    retry.hidden = true;
    return { before, shown };
  });
  assert.deepEqual(displays, { before: ["none", "none"], shown: ["flex", "block"] });
});

test("long notes scroll inside their box; the window never scrolls", async () => {
  const notes = Array.from({ length: 30 }, (_, i) => ({ title: `Update ${30 - i}`, items: ["A change", "Another change, rather longer than the first one, to wrap"] }));
  await deliver(page, { t: "notes", notes });
  const sizes = await page.evaluate(() => {
    const list = document.getElementById("notes");
    const root = document.scrollingElement;
    window.scrollTo(0, 500);
    return {
      list_scrolls: list.scrollHeight > list.clientHeight, list_overflow: getComputedStyle(list).overflowY,
      window_scroll: window.scrollY, root_fits: root.scrollHeight <= window.innerHeight,
      box_bottom: document.querySelector(".ln-notes").getBoundingClientRect().bottom <= document.querySelector(".ln-play").getBoundingClientRect().top,
    };
  });
  assert.deepEqual(sizes, { list_scrolls: true, list_overflow: "auto", window_scroll: 0, root_fits: true, box_bottom: true });
  // The notes can be read from the keyboard: the list takes the focus and scrolls with the arrows.
  await page.locator("#notes").focus();
  await page.keyboard.press("PageDown");
  await page.waitForFunction(() => document.getElementById("notes").scrollTop > 0, null, { timeout: 3000 });
});
