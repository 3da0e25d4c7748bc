// The white glove: beside the button under the mouse or the keyboard, never on plain controls.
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

// Positions to a hundredth of a pixel: the style keeps only a few decimals.
const near = (x) => Math.round(x * 100) / 100;

function glove() {
  return page.evaluate(() => {
    const g = document.getElementById("tv-glove");
    const style = getComputedStyle(g);
    return { shown: style.display !== "none", left: parseFloat(g.style.left), top: parseFloat(g.style.top) };
  }).then((g) => ({ shown: g.shown, left: near(g.left), top: near(g.top) }));
}

function beside(box) {
  return { shown: true, left: near(Math.max(0, box.x - 40)), top: near(box.y + box.height / 2 - 12) };
}

async function hover(selector) {
  const box = await page.locator(selector).boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  return box;
}

test("the glove is made once, hidden from assistive technology, from the sprites folder", async () => {
  const made = await page.evaluate(() => {
    const all = document.querySelectorAll("#tv-glove");
    const g = all[0];
    return { count: all.length, alt: g.alt, hidden: g.getAttribute("aria-hidden"), src: new URL(g.src).pathname,
      loaded: g.complete && g.naturalWidth, shown: getComputedStyle(g).display };
  });
  assert.deepEqual(made, { count: 1, alt: "", hidden: "true", src: "/sprites/ui/hand_point.png", loaded: 29, shown: "none" });
  // Play taking the focus when it is enabled brings the glove to it.
  await deliver(page, { t: "state", state: "offline", doing: "x", done: 0, total: 0 });
  assert.deepEqual(await glove(), beside(await page.locator("#play").boundingBox()));
});

test("the mouse on a button puts the glove 4 pixels to its left, level with its middle", async () => {
  for (const selector of ["#discord", "#support", "#retry", "#show-options", "#play"]) {
    const box = await hover(selector);
    assert.deepEqual(await glove(), beside(box), selector);
  }
});

test("no glove over plain controls, empty space or the notes", async () => {
  for (const selector of ["#minimise", "#close", "#minimise svg", ".ln-tagline", "#notes", ".ln-bar"]) {
    await hover("#support");
    assert.equal((await glove()).shown, true);
    await hover(selector);
    assert.equal((await glove()).shown, false, selector);
  }
  // Anything inside a data-plain element, or marked no-plate, is left alone too.
  await page.evaluate(() => {
    document.querySelector(".ln-links").setAttribute("data-plain", "");
    document.getElementById("retry").classList.add("no-plate");
  });
  for (const selector of ["#discord", "#retry"]) {
    await hover(selector);
    assert.equal((await glove()).shown, false, selector);
  }
  await page.evaluate(() => {
    document.querySelector(".ln-links").removeAttribute("data-plain");
    document.getElementById("retry").classList.remove("no-plate");
  });
});

test("a button near the left edge keeps the glove on screen", async () => {
  await page.evaluate(() => {
    const b = document.getElementById("support");
    b.style.position = "fixed";
    b.style.left = "20px";
    b.style.top = "300px";
  });
  const box = await hover("#support");
  assert.deepEqual(await glove(), { ...beside(box), left: 0 });
  // The glove follows its button when the window changes size.
  await page.evaluate(() => {
    document.getElementById("support").style.top = "200px";
    window.dispatchEvent(new Event("resize"));
  });
  assert.equal((await glove()).top, near(200 + box.height / 2 - 12));
  await page.evaluate(() => {
    document.getElementById("support").removeAttribute("style");
  });
  // A button that has gone from the document takes the glove with it.
  await hover("#discord");
  const display = await page.evaluate(() => {
    const b = document.getElementById("discord");
    b.remove();
    window.dispatchEvent(new Event("resize"));
    const seen = getComputedStyle(document.getElementById("tv-glove")).display;
    document.querySelector(".ln-links").prepend(b);
    return seen;
  });
  assert.equal(display, "none");
});

test("keyboard focus brings the glove, mouse focus does not move it, leaving focus hides it", async () => {
  await page.mouse.move(5, 400);
  await page.locator("#support").focus();
  await page.keyboard.press("Shift+Tab");
  const discord = await page.locator("#discord").boundingBox();
  assert.deepEqual(await glove(), beside(discord));
  await page.keyboard.press("Tab");
  const support = await page.locator("#support").boundingBox();
  assert.equal((await glove()).left, near(support.x - 40));
  // Tabbing onto a plain control hides the glove.
  await page.locator("#close").focus();
  await page.keyboard.press("Shift+Tab");
  assert.equal(await page.evaluate(() => document.activeElement.id), "minimise");
  assert.equal((await glove()).shown, false);
  // A click focuses by mouse: the glove stays where the mouse put it, beside the button clicked.
  const retry = await page.locator("#retry").boundingBox();
  await page.mouse.click(retry.x + retry.width / 2, retry.y + retry.height / 2);
  assert.equal((await glove()).left, near(retry.x - 40));
});

test("the glove follows its button when a list scrolls", async () => {
  await page.click("#show-options");
  await page.evaluate(() => {
    const list = document.querySelector(".ln-options-list");
    list.style.maxHeight = "120px";
  });
  await page.mouse.move(5, 400);
  await page.locator("#save_password").focus();
  await page.keyboard.press("Tab");
  const before = await page.locator("#status-again").boundingBox();
  assert.deepEqual(await glove(), beside(before));
  await page.evaluate(() => {
    document.querySelector(".ln-options-list").scrollTop -= 30;
  });
  await page.waitForFunction((top) => Math.abs(parseFloat(document.getElementById("tv-glove").style.top) - top) > 1,
    before.y + before.height / 2 - 12, { timeout: 2000 });
  const after = await page.locator("#status-again").boundingBox();
  assert.equal((await glove()).top, near(after.y + after.height / 2 - 12));
  await page.evaluate(() => document.querySelector(".ln-options-list").removeAttribute("style"));
  await page.click("#show-options");
});
