// What the page benchmarks on a scripted host share: the page built by Vite
// into a temporary folder, served on 127.0.0.1 under the page's own content
// security policy, and a headless Chromium to open it in.
import { mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { build } from "vite";

const webRoot = fileURLToPath(new URL("..", import.meta.url));
/** The page's own content security policy, as the desktop program sends it. */
export const POLICY =
  "default-src 'self'; connect-src ipc: http://ipc.localhost; img-src 'self' asset: http://asset.localhost " +
  "tarnwick-attachment: http://tarnwick-attachment.localhost; media-src tarnwick-attachment: " +
  "http://tarnwick-attachment.localhost; style-src 'self' 'unsafe-inline'; script-src 'self'";
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2" };

/** Serves the built page in `dist` on 127.0.0.1 under that policy; resolves with the server. */
export function servePage(dist) {
  const server = createServer((request, response) => {
    let path = normalize(decodeURIComponent(new URL(request.url ?? "/", "http://x").pathname));
    if (path === "/") path = "/index.html";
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

/** Builds and serves the page and starts Chromium: `{ base, browser, close }`. */
export async function openBuiltPage() {
  const dist = mkdtempSync(join(tmpdir(), "tarnwick-bench-"));
  // BENCH_NO_MINIFY=1 keeps the functions' names, for reading a profile.
  const minify = process.env.BENCH_NO_MINIFY ? { minify: false } : {};
  await build({
    root: webRoot,
    configFile: join(webRoot, "vite.config.ts"),
    logLevel: "warn",
    build: { outDir: dist, ...minify },
  });
  const server = await servePage(dist);
  const browser = await chromium.launch({
    executablePath: process.env.TARNWICK_CHROMIUM ?? "/usr/bin/chromium",
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking"],
  });
  return {
    base: `http://127.0.0.1:${server.address().port}/`,
    browser,
    async close() {
      await browser.close();
      server.close();
      rmSync(dist, { recursive: true, force: true });
    },
  };
}
