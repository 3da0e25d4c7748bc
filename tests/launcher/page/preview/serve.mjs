// Serves the launcher page on loopback with the simulated launcher put in front of its scripts.
// Prints the page's address, then serves until stopped.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { dirname, extname, join, normalize, sep } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const page_folder = join(here, "..", "..", "..", "..", "src", "launcher", "page");
const sim = join(here, "launcher-sim.js");
const types = {
  ".html": "text/html; charset=utf-8", ".css": "text/css", ".js": "text/javascript",
  ".png": "image/png", ".woff": "font/woff", ".woff2": "font/woff2",
};

const server = createServer(async (request, response) => {
  const path = decodeURIComponent(new URL(request.url, "http://x").pathname);
  const file = path === "/__preview/launcher-sim.js" ? sim : normalize(join(page_folder, path === "/" ? "index.html" : path));
  if (file !== sim && !file.startsWith(page_folder + sep)) return response.writeHead(403).end();
  try {
    let body = await readFile(file);
    if (file.endsWith("index.html")) {
      // The simulated bridge must exist before the page's deferred scripts run; same origin keeps
      // the page's policy satisfied.
      body = body.toString("utf-8").replace('<script src="buttons.js" defer>', '<script src="/__preview/launcher-sim.js"></script>\n<script src="buttons.js" defer>');
    }
    response.writeHead(200, { "content-type": types[extname(file)] || "application/octet-stream", "cache-control": "no-store" }).end(body);
  } catch {
    response.writeHead(404).end();
  }
});
server.listen(Number(process.env.PORT || 0), "127.0.0.1", () => {
  console.log(`http://127.0.0.1:${server.address().port}/index.html`);
});
