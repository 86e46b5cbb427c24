#!/usr/bin/env node
// Pictures of the widget kit page in Chromium, for a person to look at: every
// preset in both appearances, and the menus, the dialog and the calendar open.
// The page is built as the application is (fonts as files) and served under
// the application's content security policy; the run reports the font faces
// the page loaded and any policy violation.
//
//   node dev/shoot.mjs [out-dir]     (default: /tmp/tarnwick-kit)

import { mkdtempSync, mkdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { build } from "vite";

const webRoot = fileURLToPath(new URL("..", import.meta.url));
const outDir = process.argv[2] ?? "/tmp/tarnwick-kit";
const POLICY =
  "default-src 'self'; connect-src ipc: http://ipc.localhost; img-src 'self' asset: http://asset.localhost " +
  "tarnwick-attachment: http://tarnwick-attachment.localhost; media-src tarnwick-attachment: " +
  "http://tarnwick-attachment.localhost; style-src 'self' 'unsafe-inline'; script-src 'self'";
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2" };

async function buildKit() {
  const dist = mkdtempSync(join(tmpdir(), "tarnwick-kit-"));
  await build({
    root: webRoot,
    configFile: join(webRoot, "vite.config.ts"),
    logLevel: "warn",
    build: { outDir: dist, emptyOutDir: true, rollupOptions: { input: join(webRoot, "dev/kit.html") } },
  });
  return dist;
}

function serve(dist) {
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url ?? "/", "http://x").pathname));
    const file = join(dist, path);
    try {
      if (!file.startsWith(dist) || !statSync(file).isFile()) throw new Error("not found");
      response.writeHead(200, {
        "Content-Type": TYPES[extname(file)] ?? "application/octet-stream",
        "Content-Security-Policy": POLICY,
      });
      response.end(readFileSync(file));
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

const shots = [];
for (const theme of ["light", "dark"]) {
  for (const preset of ["indigo", "clay", "slate", "plum", "graphite"]) {
    shots.push({ name: `gallery-${theme}-${preset}`, query: { theme, preset }, fullPage: true });
  }
}
shots.push(
  { name: "menu-light-indigo", query: { scene: "menu" }, keys: ["ArrowRight"] },
  {
    name: "menu-dark-plum",
    query: { scene: "menu", theme: "dark", preset: "plum" },
    keys: ["ArrowDown", "ArrowRight"],
  },
  { name: "corner-light-indigo", query: { scene: "corner" }, keys: ["ArrowRight"] },
  { name: "option-dark-slate", query: { scene: "option", theme: "dark", preset: "slate" } },
  { name: "option-light-indigo", query: { scene: "option" } },
  { name: "dialog-light-indigo", query: { scene: "dialog" } },
  { name: "dialog-dark-graphite", query: { scene: "dialog", theme: "dark", preset: "graphite" } },
  { name: "calendar-light-clay", query: { preset: "clay" }, field: "Due Date", keys: ["ArrowDown"] },
  { name: "calendar-dark-indigo", query: { theme: "dark" }, field: "Due Date", keys: ["ArrowDown", "PageDown"] },
  { name: "date-echo-light", query: {}, field: "Start Date", type: "28 sep" },
  { name: "date-note-dark", query: { theme: "dark" }, field: "Start Date", type: "31 feb", keys: ["Enter"] },
);

const dist = await buildKit();
const server = await serve(dist);
const base = `http://127.0.0.1:${server.address().port}/dev/kit.html`;
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: [
    "--headless",
    "--no-sandbox",
    "--disable-gpu",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ],
});
mkdirSync(outDir, { recursive: true });
let failed = false;
try {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  await context.addInitScript(() => {
    window.__violations = [];
    document.addEventListener("securitypolicyviolation", (event) => {
      window.__violations.push(`${event.violatedDirective} ${event.blockedURI}`);
    });
  });
  const page = await context.newPage();
  page.on("pageerror", (error) => {
    failed = true;
    console.error(`page error: ${error.message}`);
  });
  for (const shot of shots) {
    await page.goto(`${base}?${new URLSearchParams(shot.query)}`);
    await page.evaluate(() => document.fonts.ready);
    if (shot.field !== undefined) await page.getByRole("textbox", { name: shot.field, exact: true }).click();
    if (shot.type !== undefined) {
      await page.keyboard.press("Control+A");
      await page.keyboard.type(shot.type);
    }
    for (const key of shot.keys ?? []) await page.keyboard.press(key);
    await page.waitForTimeout(250);
    await page.screenshot({ path: join(outDir, `${shot.name}.png`), fullPage: shot.fullPage === true });
  }

  const fonts = await page.evaluate(() =>
    [...document.fonts].map((face) => `${face.family} ${face.weight} ${face.status}`),
  );
  const violations = await page.evaluate(() => window.__violations);
  console.log(`font faces: ${fonts.join(", ")}`);
  console.log(`policy violations: ${violations.length === 0 ? "none" : violations.join(", ")}`);
  if (violations.length > 0) failed = true;

  await page.goto(base);
  const geometry = await page.evaluate(() => {
    const height = (selector) =>
      [...document.querySelectorAll(selector)].map((element) => element.getBoundingClientRect().height);
    const group = document.querySelector(".list-group");
    return {
      cards: height(".ticket-row"),
      header: height(".list-group-header"),
      rows: height(".list-row"),
      body: height(".list-group-body"),
      groupGap: group === null ? null : getComputedStyle(group).marginBottom,
    };
  });
  console.log(`geometry: ${JSON.stringify(geometry)}`);

  for (const width of [1180, 980, 759]) {
    await page.setViewportSize({ width, height: 700 });
    await page.goto(`${base}?scene=skeleton`);
    await page.screenshot({ path: join(outDir, `skeleton-${width}.png`) });
    const layout = await page.evaluate(() => {
      const box = (selector) => document.querySelector(selector)?.getBoundingClientRect();
      const header = document.querySelector(".content-header");
      return {
        statusbar: box(".app-statusbar")?.height,
        sidebar: box(".side-panel")?.width,
        headerWraps: header === null ? null : getComputedStyle(header).flexWrap,
        headerHeight: box(".content-header")?.height,
      };
    });
    console.log(`layout at ${width}: ${JSON.stringify(layout)}`);
  }
  await page.setViewportSize({ width: 1440, height: 900 });

  await page.emulateMedia({ reducedMotion: "reduce" });
  await page.goto(base);
  const reduced = await page.evaluate(() => {
    const dot = document.querySelector(".pulse-dot.pulsing");
    const style = dot === null ? null : getComputedStyle(dot);
    return {
      panel: getComputedStyle(document.documentElement).getPropertyValue("--tw-motion-panel").trim(),
      duration: style?.animationDuration,
      iterations: style?.animationIterationCount,
    };
  });
  console.log(`reduced motion: ${JSON.stringify(reduced)}`);
  console.log(`pictures in ${outDir}`);
} finally {
  await browser.close();
  server.close();
  rmSync(dist, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
