// Draws the launcher page's pictures and copies its two fonts into src/launcher/page/.
// The pictures are SVG drawn here and rendered by Chromium (for the web fonts and the filters),
// then squeezed by ImageMagick. Run through tools/art/make-art, which installs the npm packages.
import { createRequire } from "node:module";
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, readFileSync, renameSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..", "..");
const page_folder = join(root, "src", "launcher", "page");
const modules = join(root, "tests", "page", "node_modules");
const require = createRequire(join(root, "tests", "page", "package.json"));
const { chromium } = require("playwright-core");

const marcellus_woff = join(modules, "@fontsource", "marcellus", "files", "marcellus-latin-400-normal.woff");
const plex_woff2 = join(modules, "@fontsource-variable", "ibm-plex-sans", "files", "ibm-plex-sans-latin-wght-normal.woff2");

// ---- Shapes ------------------------------------------------------------------------------------

// A pointed ivy leaf with its tip at distance len from (x, y), turned by angle degrees (0 = up).
function leaf(x, y, len, angle, fill, edge, vein) {
  const w = len * 0.46;
  return `<g transform="translate(${x} ${y}) rotate(${angle})">
    <path d="M0,0 C${-w},${-len * 0.18} ${-w * 1.05},${-len * 0.72} 0,${-len}
             C${w * 1.05},${-len * 0.72} ${w},${-len * 0.18} 0,0 Z" fill="${fill}" stroke="${edge}" stroke-width="${len * 0.04}"/>
    <path d="M0,${-len * 0.08} Q${w * 0.12},${-len * 0.5} 0,${-len * 0.9}" fill="none" stroke="${vein}" stroke-width="${len * 0.035}" stroke-linecap="round"/>
    <path d="M0,${-len * 0.35} L${-w * 0.45},${-len * 0.55} M0,${-len * 0.5} L${w * 0.45},${-len * 0.68}" fill="none" stroke="${vein}" stroke-width="${len * 0.025}" stroke-linecap="round" opacity="0.8"/>
  </g>`;
}

function berry(x, y, r, fill, edge) {
  return `<circle cx="${x}" cy="${y}" r="${r}" fill="${fill}" stroke="${edge}" stroke-width="${r * 0.25}"/>
    <circle cx="${x - r * 0.35}" cy="${y - r * 0.35}" r="${r * 0.35}" fill="white" opacity="0.55"/>`;
}

// A spiral tendril from (x, y) heading at angle degrees, winding turns times as it narrows.
function spiral(x, y, length, angle, turns, side) {
  const points = [];
  const steps = 48;
  let heading = (angle * Math.PI) / 180;
  let px = x, py = y;
  const step = length / steps;
  for (let i = 0; i <= steps; i++) {
    points.push(`${px.toFixed(2)},${py.toFixed(2)}`);
    const t = i / steps;
    heading += side * ((turns * 2 * Math.PI) / steps) * (0.2 + 1.6 * t * t);
    const shrink = 1 - 0.55 * t;
    px += Math.sin(heading) * step * shrink;
    py -= Math.cos(heading) * step * shrink;
  }
  return "M" + points.join(" L");
}

// One corner of a frame, the top left one, in a 100 by 100 square; `s` is how far the stems run
// from the outer edge and `k` how far the ornament spreads. The corner is symmetric about its
// diagonal, and the other three corners are this one mirrored. Only the corners carry leaves:
// the edges between them are stretched along the window and must stay plain lines.
function corner(c, s, k) {
  const half = [
    [s + 20 * k, s - 1, 21 * k, 58, c.leaf2],
    [s + 40 * k, s + 1, 16 * k, 128, c.leaf],
    [s + 54 * k, s - 1, 11 * k, 40, c.leaf2],
  ];
  const leaves = [leaf(s + 1, s + 1, 28 * k, -45, c.leaf, c.edge, c.vein)];
  for (const [x, y, len, angle, fill] of half) {
    leaves.push(leaf(x, y, len, angle, fill, c.edge, c.vein));
    leaves.push(leaf(y, x, len, -90 - angle, fill, c.edge, c.vein));
  }
  // The stems end flush where the stretched edges take over; the tendrils end round.
  const stroke = (d, width, cap = "round") => `<path d="${d}" fill="none" stroke="${c.stem_edge}" stroke-width="${width + 1.6}" stroke-linecap="${cap}" stroke-linejoin="round"/>
    <path d="${d}" fill="none" stroke="${c.stem_fill}" stroke-width="${width}" stroke-linecap="${cap}" stroke-linejoin="round"/>`;
  const meet = `M100,${s} L${s + 14},${s} Q${s},${s} ${s},${s + 14} L${s},100`;
  const inner = s + c.gap;
  const inner_meet = `M100,${inner} L${inner + 10},${inner} Q${inner},${inner} ${inner},${inner + 10} L${inner},100`;
  return `<g>
    ${stroke(inner_meet, c.tendril, "butt")}
    ${stroke(spiral(s + 3, s + 3, 64 * k, 135, 1.5, -1), c.tendril * 1.4)}
    ${stroke(spiral(s + 30 * k, s, 34 * k, 165, 1.4, 1), c.tendril)}
    ${stroke(spiral(s, s + 30 * k, 34 * k, 105, 1.4, -1), c.tendril)}
    ${stroke(meet, c.stem, "butt")}
    ${`<path d="${meet}" fill="none" stroke="${c.stem_light}" stroke-width="${c.stem * 0.3}"/>`}
    ${leaves.join("")}
    ${berry(s + 9 * k, s + 9 * k, 4 * k, c.berry, c.edge)}
    ${berry(s + 17 * k, s + 6 * k, 2.7 * k, c.berry, c.edge)}
    ${berry(s + 6 * k, s + 17 * k, 2.7 * k, c.berry, c.edge)}
  </g>`;
}

// A square frame picture: plain stems along the edges, the ornament in each corner.
function frame(c, off) {
  const size = 324;
  const edge_line = (d, w, colour) => `<path d="${d}" fill="none" stroke="${colour}" stroke-width="${w}"/>`;
  const edges = [
    `M100,${off} L224,${off}`, `M${off},100 L${off},224`,
    `M100,${size - off} L224,${size - off}`, `M${size - off},100 L${size - off},224`,
  ];
  const inner = off + c.gap;
  const inner_edges = [
    `M100,${inner} L224,${inner}`, `M${inner},100 L${inner},224`,
    `M100,${size - inner} L224,${size - inner}`, `M${size - inner},100 L${size - inner},224`,
  ];
  const mirror = ["", `translate(${size} 0) scale(-1 1)`, `translate(0 ${size}) scale(1 -1)`,
    `translate(${size} ${size}) scale(-1 -1)`];
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}" viewBox="0 0 ${size} ${size}">
    <defs>
      <linearGradient id="leaf" x1="0" y1="0" x2="1" y2="1">${c.leaf_stops}</linearGradient>
      <linearGradient id="leaf2" x1="1" y1="0" x2="0" y2="1">${c.leaf_stops}</linearGradient>
      <radialGradient id="berry" cx="0.4" cy="0.35" r="0.7">${c.berry_stops}</radialGradient>
      <filter id="glow" x="-20%" y="-20%" width="140%" height="140%">
        <feGaussianBlur in="SourceAlpha" stdDeviation="${c.glow_blur}" result="blur"/>
        <feFlood flood-color="${c.glow}" flood-opacity="${c.glow_opacity}"/>
        <feComposite in2="blur" operator="in" result="halo"/>
        <feMerge><feMergeNode in="halo"/><feMergeNode in="SourceGraphic"/></feMerge>
      </filter>
    </defs>
    <g filter="url(#glow)">
      ${inner_edges.map((d) => edge_line(d, c.tendril + 1.4, c.stem_edge)).join("")}
      ${inner_edges.map((d) => edge_line(d, c.tendril, c.stem_fill)).join("")}
      ${edges.map((d) => edge_line(d, c.stem + 2, c.stem_edge)).join("")}
      ${edges.map((d) => edge_line(d, c.stem, c.stem_fill)).join("")}
      ${edges.map((d) => edge_line(d, c.stem * 0.3, c.stem_light)).join("")}
      ${mirror.map((t) => `<g transform="${t}">${corner(c, off, c.spread)}</g>`).join("")}
    </g>
  </svg>`;
}

const gold = {
  leaf: "url(#leaf)", leaf2: "url(#leaf2)", berry: "url(#berry)",
  leaf_stops: `<stop offset="0" stop-color="#fff4c8"/><stop offset="0.45" stop-color="#e9c46e"/><stop offset="1" stop-color="#9c6a22"/>`,
  berry_stops: `<stop offset="0" stop-color="#fff8dc"/><stop offset="0.6" stop-color="#f0c25a"/><stop offset="1" stop-color="#a86b1c"/>`,
  edge: "#4a2f0c", vein: "#8a5a1a", stem_edge: "#3e280a", stem_fill: "#d8ad55", stem_light: "#fbe7a6",
  stem: 3.6, tendril: 1.5, gap: 10, spread: 1, glow: "#ffd778", glow_opacity: 0.5, glow_blur: 2.5,
};

const green = {
  leaf: "url(#leaf)", leaf2: "url(#leaf2)", berry: "url(#berry)",
  leaf_stops: `<stop offset="0" stop-color="#b9f0c8"/><stop offset="0.45" stop-color="#4fae74"/><stop offset="1" stop-color="#1c5636"/>`,
  berry_stops: `<stop offset="0" stop-color="#fff3d0"/><stop offset="0.6" stop-color="#e6c675"/><stop offset="1" stop-color="#8c5d1c"/>`,
  edge: "#07200f", vein: "#0f3d22", stem_edge: "#0a2414", stem_fill: "#3f8a58", stem_light: "#9be0b4",
  stem: 7, tendril: 3, gap: 15, spread: 0.95, glow: "#6fcf9c", glow_opacity: 0.45, glow_blur: 4,
};

// The logo lockup: a leaf-and-moon seal and the name, in white, on nothing.
function lockup() {
  const seal = `<g transform="translate(215 215)">
      <circle r="168" fill="none" stroke="white" stroke-width="10"/>
      <circle r="146" fill="none" stroke="white" stroke-width="3" opacity="0.7"/>
      <path d="M-40,-118 A128,128 0 1 0 96,-80 A104,104 0 1 1 -40,-118 Z" fill="white" opacity="0.9"/>
      <path d="M0,120 C-6,60 -4,10 10,-60" fill="none" stroke="white" stroke-width="9" stroke-linecap="round"/>
      ${[[-2, 70, -40, 62], [2, 40, 38, 58], [4, 5, -34, 56], [8, -28, 32, 50], [10, -60, -8, 46]]
        .map(([x, y, a, l]) => leaf(x, y, l, a, "white", "white", "rgba(0,0,0,0.35)")).join("")}
      ${[0, 90, 180, 270].map((a) => `<path transform="rotate(${a})" d="M0,-182 L8,-168 L0,-156 L-8,-168 Z" fill="white"/>`).join("")}
    </g>`;
  return `<html><head><style>
      @font-face { font-family: "Marcellus"; src: url(data:font/woff;base64,${readFileSync(marcellus_woff).toString("base64")}) format("woff"); }
      html, body { margin: 0; background: transparent; }
      .name { position: absolute; left: 470px; top: 22px; font: 300px/1 "Marcellus"; color: white; letter-spacing: 0.06em; }
      .rule { position: absolute; left: 482px; top: 352px; width: 1480px; height: 6px; background: linear-gradient(to right, white, rgba(255,255,255,0.15)); border-radius: 3px; }
      .gem { position: absolute; left: 470px; top: 343px; width: 20px; height: 20px; background: white; transform: rotate(45deg); }
    </style></head><body>
      <svg xmlns="http://www.w3.org/2000/svg" width="430" height="430" style="position:absolute;left:0;top:0">${seal}</svg>
      <div class="name">Torvale</div><div class="rule"></div><div class="gem"></div>
    </body></html>`;
}

// The white glove pointing right, drawn for 29 by 20 pixels: a cuff, a fist with three folded
// fingers and a thumb, and the long index finger.
function glove() {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="29" height="20" viewBox="0 0 29 20">
    <g stroke="#161616" stroke-width="1.1" stroke-linejoin="round" stroke-linecap="round">
      <path d="M0.8,6 L6.2,5.2 L6.2,16.2 L0.8,15.4 Z" fill="#d9d9d9"/>
      <path d="M6.2,5.6 C8.5,4.2 10.5,3.6 13,3.8 L25.8,3.8 C28,3.8 28,8.4 25.8,8.4 L16.5,8.4
               C18.2,8.6 18.2,11.4 16.4,11.4 C18,11.6 18,14.4 16.2,14.4 C17.6,14.6 17.4,17.4 15.6,17.4
               L10,17.4 C8.2,17.4 6.8,16.6 6.2,15.8 Z" fill="#ffffff"/>
      <path d="M16.5,8.4 L12.2,8.4 M16.4,11.4 L12.4,11.4 M16.2,14.4 L12.4,14.4" fill="none" stroke-width="0.8"/>
      <path d="M9.2,9.6 C10.6,10.6 12.4,10.4 13.2,9.2" fill="none" stroke-width="0.8"/>
      <path d="M2.6,8.2 L4.6,8.1 M2.6,10.6 L4.6,10.6 M2.6,13 L4.6,13.1" stroke="#8c8c8c" stroke-width="0.8"/>
    </g>
  </svg>`;
}

// ---- Rendering ---------------------------------------------------------------------------------

async function render(browser, html, width, height, path) {
  const page = await browser.newPage({ viewport: { width, height }, deviceScaleFactor: 1 });
  await page.setContent(html.startsWith("<svg") ? `<html><body style="margin:0;background:transparent">${html}</body></html>` : html);
  await page.evaluate(() => document.fonts.ready);
  const raw = path + ".raw.png";
  await page.screenshot({ path: raw, omitBackground: true, clip: { x: 0, y: 0, width, height } });
  await page.close();
  execFileSync("convert", [raw, "-strip", "-define", "png:compression-level=9", "-define", "png:color-type=6", path]);
  execFileSync("rm", ["-f", raw]);
  console.log(`made ${path}`);
}

async function main() {
  for (const folder of ["fonts", "sprites/ui", "borders", "brand"]) mkdirSync(join(page_folder, folder), { recursive: true });
  copyFileSync(marcellus_woff, join(page_folder, "fonts", "marcellus.woff"));
  copyFileSync(plex_woff2, join(page_folder, "fonts", "plex.woff2"));
  // The font licences live here, not beside the fonts: the launcher carries every file of its page folder.
  mkdirSync(join(here, "licences"), { recursive: true });
  copyFileSync(join(modules, "@fontsource", "marcellus", "LICENSE"), join(here, "licences", "marcellus-OFL.txt"));
  copyFileSync(join(modules, "@fontsource-variable", "ibm-plex-sans", "LICENSE"), join(here, "licences", "ibm-plex-sans-OFL.txt"));

  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update", "--no-first-run"],
  });
  try {
    const only = process.argv[2];
    const jobs = {
      gold: () => render(browser, frame(gold, 22), 324, 324, join(page_folder, "borders", "ivy_gold.png")),
      green: () => render(browser, frame(green, 40), 324, 324, join(page_folder, "borders", "ivy.png")),
      logo: () => render(browser, lockup(), 2000, 430, join(page_folder, "brand", "torvale-lockup-horizontal-white.png")),
      glove: () => render(browser, glove(), 29, 20, join(page_folder, "sprites", "ui", "hand_point.png")),
    };
    for (const [name, job] of Object.entries(jobs)) if (!only || only === name) await job();
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
