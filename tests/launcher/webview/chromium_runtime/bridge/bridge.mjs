#!/usr/bin/env node
// The Chromium side of the test runtime EmbeddedBrowserWebView.dll (../): each connection of the
// DLL is one WebView2 environment, backed here by one Chromium with one page. A second, HTTP port
// lets a test or the demo look at the page and act on it as a player would.
//
//   node bridge.mjs --ports FILE [--headed] [--reduced-motion] [--log FILE]
//
// FILE receives {"runtime": PORT, "control": PORT} once both ports listen on 127.0.0.1; the DLL is
// told the runtime port by TORVALE_CHROMIUM_BRIDGE=127.0.0.1:PORT. The control port answers:
//   GET  /sessions                      every connection so far: index, browser_pid, url, ended,
//                                       failed, problems (the page's script errors)
//   GET  /record?session=N              what passed between the DLL and the bridge
//   POST /screenshot {"path"}           the newest page, as shown
//   POST /click {"selector"}            a real mouse click on the element
//   POST /select {"selector","value"}   a choice in a select, as the player makes it
//   POST /query {"selector"}            text, hidden, disabled, class and width of the element
//   POST /run {"code"}                  runs a script expression in the page, as page script would
import { execFileSync } from "node:child_process";
import { appendFileSync, renameSync, writeFileSync } from "node:fs";
import { createServer as create_http_server } from "node:http";
import { createServer as create_tcp_server } from "node:net";
import { parseArgs } from "node:util";
import { Session } from "./session.mjs";

const { values: flags } = parseArgs({
  options: {
    ports: { type: "string" },
    headed: { type: "boolean", default: false },
    "reduced-motion": { type: "boolean", default: false },
    log: { type: "string" },
  },
});
if (!flags.ports) {
  console.error("bridge: --ports FILE is needed");
  process.exit(2);
}

const chromium_path = process.env.CHROMIUM || "/usr/bin/chromium";
let version = "0.0.0.0";
try {
  version = /(\d+(?:\.\d+)+)/.exec(execFileSync(chromium_path, ["--version"], { encoding: "utf8" }))[1];
} catch {
  // The launch itself reports a missing browser.
}

const sessions = [];
const options = {
  chromium: chromium_path,
  headed: flags.headed,
  reduced_motion: flags["reduced-motion"],
  size: { width: 1100, height: 680 },
  version,
  log: flags.log
    ? (index, what) => appendFileSync(flags.log, JSON.stringify({ session: index, ...what }) + "\n")
    : null,
};

const runtime = create_tcp_server((socket) => {
  socket.setNoDelay(true);
  sessions.push(new Session(sessions.length, socket, options));
});

// The newest session that has a page: the one the player is looking at.
function current() {
  for (let index = sessions.length - 1; index >= 0; index--) {
    if (sessions[index].page && !sessions[index].ended) return sessions[index];
  }
  return null;
}

async function control(request) {
  const url = new URL(request.url, "http://bridge");
  if (request.method === "GET" && url.pathname === "/sessions") return sessions.map((s) => s.summary());
  if (request.method === "GET" && url.pathname === "/record") {
    const session = sessions[Number(url.searchParams.get("session") || sessions.length - 1)];
    return session ? session.record : [];
  }
  let body = "";
  for await (const piece of request) body += piece;
  const asked = body ? JSON.parse(body) : {};
  const session = current();
  if (!session) throw new Error("no page is shown");
  const page = session.page;
  switch (url.pathname) {
    case "/screenshot":
      await page.screenshot({ path: asked.path, timeout: 20000 });
      return { saved: asked.path };
    case "/click":
      await page.click(asked.selector, { timeout: 10000 });
      return { clicked: asked.selector };
    case "/select":
      await page.selectOption(asked.selector, asked.value, { timeout: 10000 });
      return { selected: asked.value };
    case "/query":
      return page.$eval(asked.selector, (element) => ({
        text: element.innerText,
        hidden: Boolean(element.closest("[hidden]")),
        disabled: Boolean(element.disabled),
        class: element.className,
        width: element.style.width,
      }));
    case "/run":
      return { value: await page.evaluate(asked.code) ?? null };
    default:
      throw new Error(`unknown request ${url.pathname}`);
  }
}

const controller = create_http_server((request, response) => {
  control(request).then(
    (answer) => response.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify(answer)),
    (error) => response.writeHead(500, { "content-type": "text/plain" }).end(error.message.split("\n")[0]),
  );
});

const listening = (server) => new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
await Promise.all([listening(runtime), listening(controller)]);
const ports = JSON.stringify({ runtime: runtime.address().port, control: controller.address().port });
writeFileSync(flags.ports + ".part", ports);
renameSync(flags.ports + ".part", flags.ports);

async function stop() {
  await Promise.all(sessions.map((session) => session.end("the bridge stopped")));
  process.exit(0);
}
process.on("SIGTERM", stop);
process.on("SIGINT", stop);
