#!/usr/bin/env node
// Pictures of a ticket's written record in Chromium, for a person to look at:
// the description editor (writing with uploads in the list, the preview, files
// dragged over it), the activity feed as messages and as lines, the
// attachments rail with a row menu open, and the image viewer, in both
// appearances. Attached images are served from one picture made with
// ImageMagick. The run reports any content policy violation.
//
//   node dev/shoot-record.mjs [out-dir]     (default: /tmp/tarnwick-record)

import { execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { build } from "vite";

const webRoot = fileURLToPath(new URL("..", import.meta.url));
const outDir = process.argv[2] ?? "/tmp/tarnwick-record";
const POLICY =
  "default-src 'self'; img-src 'self'; media-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self'";
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2" };

const dist = mkdtempSync(join(tmpdir(), "tarnwick-record-"));
await build({
  root: webRoot,
  configFile: join(webRoot, "vite.config.ts"),
  logLevel: "warn",
  build: { outDir: dist, emptyOutDir: true, rollupOptions: { input: join(webRoot, "dev/record.html") } },
});
const picture = join(dist, "picture.png");
execFileSync("convert", ["-size", "640x400", "gradient:#6a7bd8-#e8a0c0", picture]);

const server = createServer((request, response) => {
  const path = normalize(decodeURIComponent(new URL(request.url ?? "/", "http://x").pathname));
  const file = path.startsWith("/attachments-dev/") ? picture : join(dist, path);
  try {
    if (!file.startsWith(dist) || !statSync(file).isFile()) throw new Error("not found");
    response.writeHead(200, {
      "Content-Type": file === picture ? "image/png" : (TYPES[extname(file)] ?? "application/octet-stream"),
      "Content-Security-Policy": POLICY,
    });
    response.end(readFileSync(file));
  } catch {
    response.writeHead(404).end();
  }
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const base = `http://127.0.0.1:${server.address().port}/dev/record.html`;

/** Pastes two files into the focused field: one that is refused, one that stays pending. */
async function pasteFiles(page) {
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array(10)], "setup.exe", { type: "application/octet-stream" }));
    data.items.add(new File([new Uint8Array(2400)], "screenshot.png", { type: "image/png" }));
    document.activeElement.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true }));
  });
}

async function dragOver(page) {
  const data = await page.evaluateHandle(() => {
    const transfer = new DataTransfer();
    transfer.items.add(new File(["x"], "a.png", { type: "image/png" }));
    return transfer;
  });
  await page.dispatchEvent(".description-editor", "dragover", { dataTransfer: data });
}

const shots = [];
for (const theme of ["light", "dark"]) {
  shots.push(
    { name: `editor-write-${theme}`, query: { scene: "editor", theme }, act: pasteFiles },
    {
      name: `editor-preview-${theme}`,
      query: { scene: "editor", theme },
      act: (page) => page.getByRole("tab", { name: "Preview" }).click(),
    },
    { name: `feed-${theme}`, query: { scene: "feed", theme } },
    { name: `rail-${theme}`, query: { scene: "rail", theme } },
  );
}
shots.push(
  { name: "editor-drop-light", query: { scene: "editor" }, act: dragOver },
  {
    name: "rail-menu-light",
    query: { scene: "rail", preset: "clay" },
    act: (page) => page.getByRole("button", { name: "Actions for login-error.png" }).click(),
  },
  { name: "viewer-dark", query: { scene: "viewer", theme: "dark" } },
);

const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-sync"],
});
mkdirSync(outDir, { recursive: true });
let failed = false;
try {
  const context = await browser.newContext({ viewport: { width: 1200, height: 860 } });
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
    if (shot.act) await shot.act(page);
    await page.waitForTimeout(300);
    await page.screenshot({ path: join(outDir, `${shot.name}.png`), fullPage: true });
  }
  const violations = await page.evaluate(() => window.__violations);
  console.log(`policy violations: ${violations.length === 0 ? "none" : violations.join(", ")}`);
  if (violations.length > 0) failed = true;
  console.log(`pictures in ${outDir}`);
} finally {
  await browser.close();
  server.close();
  rmSync(dist, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
