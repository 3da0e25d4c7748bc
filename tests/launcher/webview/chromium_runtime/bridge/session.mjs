// One runtime connection: one environment of the DLL, backed by one Chromium with one page.
// The DLL sends operations ("op"); the bridge answers and raises events ("ev"); both are JSON
// objects, one a line. Operations are carried out in the order they came, but a decision the DLL
// sends back (a navigation cancelled, a new window handled) is taken at once: the operation that
// waits for it may be the one in progress.
import { mkdirSync, mkdtempSync, readFileSync, readdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { content_type, linux_folder, mapped_file } from "./files.mjs";
import { chromium } from "./playwright.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const page_world = join(here, "page_world.js");
const runtime_world = readFileSync(join(here, "runtime_world.js"), "utf8");
const DENY = 0;
const ALLOW = 1;
const SETTING_NAMES = ["IsScriptEnabled", "IsWebMessageEnabled", "AreDefaultScriptDialogsEnabled",
  "IsStatusBarEnabled", "AreDevToolsEnabled", "AreDefaultContextMenusEnabled", "AreHostObjectsAllowed",
  "IsZoomControlEnabled", "IsBuiltInErrorPageEnabled"];

// The browser process itself: the one started with this user data folder that is no helper.
function browser_pid(user_data) {
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    let args;
    try {
      args = readFileSync(`/proc/${entry}/cmdline`, "utf8").split("\0");
    } catch {
      continue;
    }
    if (args.includes(`--user-data-dir=${user_data}`) && !args.some((arg) => arg.startsWith("--type="))) {
      return Number(entry);
    }
  }
  return 0;
}

export class Session {
  constructor(index, socket, options) {
    this.index = index;
    this.socket = socket;
    this.options = options;
    this.record = [];
    this.problems = [];
    this.started = Date.now();
    this.chain = Promise.resolve();
    this.pending = new Map();
    this.next_id = 1;
    this.settings = Object.fromEntries(SETTING_NAMES.map((name) => [name, true]));
    this.mappings = new Map();
    this.bounds = null;
    this.visible = true;
    this.ended = false;
    this.failed = false;
    this.popup_decision = null;
    let buffered = "";
    socket.setEncoding("utf8");
    socket.on("data", (data) => {
      buffered += data;
      for (let end = buffered.indexOf("\n"); end >= 0; end = buffered.indexOf("\n")) {
        const line = buffered.slice(0, end);
        buffered = buffered.slice(end + 1);
        if (line.trim()) this.take(line);
      }
    });
    socket.on("close", () => this.end("the runtime went away"));
    socket.on("error", () => this.end("the runtime's connection failed"));
  }

  note(what) {
    const entry = { at: Date.now() - this.started, ...what };
    this.record.push(entry);
    if (this.options.log) this.options.log(this.index, entry);
  }

  send(event) {
    this.note({ to: "runtime", ...event });
    if (!this.socket.destroyed) this.socket.write(JSON.stringify(event) + "\n");
  }

  // Asks the DLL, which asks the launcher on its window thread; false when the DLL is gone.
  ask(event, fields) {
    if (this.ended) return Promise.resolve(false);
    const id = this.next_id++;
    const answer = new Promise((resolve) => this.pending.set(id, resolve));
    this.send({ ev: event, id, ...fields });
    return answer;
  }

  take(line) {
    let operation;
    try {
      operation = JSON.parse(line);
    } catch {
      this.note({ from: "runtime", unreadable: line });
      return;
    }
    this.note({ from: "runtime", ...operation });
    if (operation.op === "decision") {
      const resolve = this.pending.get(operation.id);
      this.pending.delete(operation.id);
      if (resolve) resolve(Boolean(operation.value));
      return;
    }
    this.chain = this.chain.then(() => this.carry_out(operation)).catch((error) => {
      this.note({ error: `${operation.op}: ${error.message}` });
    });
  }

  async carry_out(operation) {
    if (this.ended) return;
    switch (operation.op) {
      case "environment": return this.start_browser(operation);
      case "controller": return this.make_page();
      case "settings": return this.take_settings(operation.values || {});
      case "map": return this.map(operation);
      case "unmap": return this.mappings.delete(String(operation.host).toLowerCase());
      case "navigate": return this.navigate(operation.uri);
      case "post": return this.deliver(operation.json);
      case "bounds": return this.set_bounds(operation);
      case "visible": return this.set_visible(Boolean(operation.value));
      case "close": return this.end("closed by the host");
      default: this.note({ error: `unknown operation ${operation.op}` });
    }
  }

  // The browser's data live where the host asked, as the real runtime keeps them (in an
  // "EBWebView" folder inside the user data folder); a private folder when that cannot be had.
  user_data_folder(windows_path, prefix) {
    const folder = windows_path ? linux_folder(windows_path, prefix) : null;
    if (folder) {
      try {
        const data = join(folder, "EBWebView");
        mkdirSync(data, { recursive: true });
        return data;
      } catch {
        // falls through to a private folder
      }
    }
    return mkdtempSync(join(tmpdir(), "torvale-bridge-"));
  }

  async start_browser(operation) {
    this.prefix = operation.prefix || process.env.WINEPREFIX || "";
    const user_data = this.user_data_folder(operation.user_data, this.prefix);
    const { width, height } = this.options.size;
    try {
      this.context = await chromium.launchPersistentContext(user_data, {
        executablePath: this.options.chromium,
        headless: !this.options.headed,
        viewport: { width, height },
        reducedMotion: this.options.reduced_motion ? "reduce" : "no-preference",
        serviceWorkers: "block",
        args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
          "--no-first-run", "--no-default-browser-check", `--window-size=${width},${height + 90}`],
      });
    } catch (error) {
      this.send({ ev: "environment", ok: false, error: error.message });
      return;
    }
    this.browser_pid = browser_pid(user_data);
    this.context.on("close", () => this.browser_gone());
    this.send({ ev: "environment", ok: true, version: this.options.version, browser_pid: this.browser_pid });
  }

  async make_page() {
    if (!this.context) {
      this.send({ ev: "controller", ok: false });
      return;
    }
    this.page = this.context.pages()[0] || (await this.context.newPage());
    this.context.on("page", (page) => this.popup_opened(page));
    this.cdp = await this.context.newCDPSession(this.page);
    await this.cdp.send("Page.enable");
    this.cdp.on("Page.windowOpen", (event) => this.window_requested(event));
    await this.context.exposeBinding("__torvale_webview_post", (source, message) => this.page_posted(source, message));
    await this.context.addInitScript({ path: page_world });
    await this.context.route("**/*", (route) => this.route(route));
    await this.take_settings({});
    this.page.on("crash", () => this.send({ ev: "process_failed", kind: 1 }));
    this.page.on("framenavigated", (frame) => {
      if (frame === this.page.mainFrame()) this.send({ ev: "source", uri: frame.url() });
    });
    this.page.on("load", () => this.note({ loaded: this.page.url() }));
    this.page.on("pageerror", (error) => this.problems.push(String(error)));
    // A refused load is judged by its address (not_found), not by the console's line about it.
    this.page.on("console", (message) => {
      if (message.type() === "error" && !message.text().startsWith("Failed to load resource")) {
        this.problems.push(message.text());
      }
    });
    this.send({ ev: "controller", ok: true });
  }

  async take_settings(values) {
    for (const name of SETTING_NAMES) if (name in values) this.settings[name] = Boolean(values[name]);
    if (!this.cdp) return;
    // Takes effect in the next document, as the real settings do at the next navigation.
    if (this.world_script) {
      await this.cdp.send("Page.removeScriptToEvaluateOnNewDocument", { identifier: this.world_script });
    }
    const source = runtime_world.replace("})(__SETTINGS__)", "})(" + JSON.stringify(this.settings) + ")");
    ({ identifier: this.world_script } = await this.cdp.send("Page.addScriptToEvaluateOnNewDocument",
      { source, worldName: "torvale-runtime" }));
  }

  map(operation) {
    const host = String(operation.host).toLowerCase();
    const folder = linux_folder(String(operation.folder), this.prefix);
    this.note({ mapped: host, folder });
    this.mappings.set(host, { folder, access: operation.access });
  }

  async navigate(uri) {
    if (!this.page) return;
    await this.cdp.send("Emulation.setScriptExecutionDisabled", { value: !this.settings.IsScriptEnabled });
    // Not waited for: the navigation's start waits for the host's answer to NavigationStarting.
    this.page.goto(uri, { waitUntil: "commit", timeout: 0 }).catch((error) => {
      this.note({ navigation: uri, ended: error.message.split("\n")[0] });
    });
  }

  async deliver(json) {
    if (!this.page || !this.settings.IsWebMessageEnabled) return;
    const delivery = this.page.mainFrame().evaluate((text) => {
      const deliver = window[Symbol.for("torvale.webview.deliver")];
      if (deliver) deliver(text);
    }, json);
    // A message posted while the page is busy elsewhere is dropped, not waited for forever.
    const dropped = new Promise((resolve) => setTimeout(() => resolve("dropped"), 5000));
    const outcome = await Promise.race([delivery.then(() => "delivered", () => "dropped"), dropped]);
    if (outcome === "dropped") this.note({ dropped: json });
  }

  page_posted(source, message) {
    if (!this.page || source.frame !== this.page.mainFrame() || !this.settings.IsWebMessageEnabled) return;
    if (!message || typeof message.json !== "string") return;
    this.send({ ev: "message", source: source.frame.url(), json: message.json,
      string: typeof message.string === "string" ? message.string : null });
  }

  window_requested(event) {
    this.popup_decision = this.ask("new_window", { uri: event.url, user: Boolean(event.userGesture) });
  }

  // The browser makes the new window before the host is asked; a handled request closes it unseen
  // and its requests never leave.
  async popup_opened(page) {
    if (page === this.page) return;
    const handled = await (this.popup_decision || Promise.resolve(true));
    if (handled) await page.close().catch(() => {});
  }

  async route(route) {
    const request = route.request();
    let frame = null;
    try {
      frame = request.frame();
    } catch {
      frame = null;
    }
    if (!frame || frame.page() !== this.page) {
      const handled = await (this.popup_decision || Promise.resolve(true));
      if (handled) return route.abort("aborted");
      return this.serve(route, request, frame);
    }
    if (request.isNavigationRequest() && frame === this.page.mainFrame()) {
      const cancel = await this.ask("navigation_starting", {
        uri: request.url(),
        user: request.headers()["sec-fetch-user"] === "?1",
        redirect: Boolean(request.redirectedFrom()),
      });
      if (cancel) return route.abort("aborted");
    }
    return this.serve(route, request, frame);
  }

  // A mapped host never reaches the network: its addresses are the mapped folder's files or nothing.
  async serve(route, request, frame) {
    const url = new URL(request.url());
    const mapping = this.mappings.get(url.hostname.toLowerCase());
    if (!mapping) return route.fallback();
    if (url.protocol !== "https:" && url.protocol !== "http:") return route.abort("blockedbyclient");
    const from = frame ? frame.url() : "";
    const other_origin = from && !from.startsWith(`${url.protocol}//${url.host}/`);
    if (mapping.access === DENY && other_origin && !request.isNavigationRequest()) {
      return route.abort("accessdenied");
    }
    const file = mapping.folder ? await mapped_file(mapping.folder, url.pathname) : null;
    if (!file) {
      this.note({ not_found: request.url() });
      return route.fulfill({ status: 404, contentType: "text/plain", body: "" });
    }
    const headers = { "content-type": content_type(file.path) };
    if (mapping.access === ALLOW) headers["access-control-allow-origin"] = "*";
    return route.fulfill({ status: 200, headers, body: file.body });
  }

  async set_bounds(bounds) {
    this.bounds = bounds;
    const width = bounds.right - bounds.left;
    const height = bounds.bottom - bounds.top;
    if (this.page && width > 0 && height > 0) await this.page.setViewportSize({ width, height });
    await this.show_window();
  }

  async set_visible(visible) {
    this.visible = visible;
    await this.show_window();
  }

  // Only a window on a display can be hidden; a headless page keeps rendering.
  async show_window() {
    if (!this.options.headed || !this.cdp) return;
    const empty = this.bounds && (this.bounds.right <= this.bounds.left || this.bounds.bottom <= this.bounds.top);
    const state = this.visible && !empty ? "normal" : "minimized";
    const { windowId } = await this.cdp.send("Browser.getWindowForTarget");
    await this.cdp.send("Browser.setWindowBounds", { windowId, bounds: { windowState: state } });
  }

  browser_gone() {
    if (this.ended) return;
    this.failed = true;
    this.note({ browser: "gone" });
    this.send({ ev: "process_failed", kind: 0 });
  }

  async end(why) {
    if (this.ended) return;
    this.ended = true;
    this.note({ ended: why });
    for (const resolve of this.pending.values()) resolve(false);
    this.pending.clear();
    if (this.context) await this.context.close().catch(() => {});
    if (!this.socket.destroyed) this.socket.end();
  }

  summary() {
    return {
      index: this.index, browser_pid: this.browser_pid || 0, url: this.page ? this.page.url() : "",
      pages: this.context && !this.ended ? this.context.pages().length : 0,
      ended: this.ended, failed: this.failed, problems: this.problems,
    };
  }
}
