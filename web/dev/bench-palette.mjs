#!/usr/bin/env node
// How fast the command palette answers in Chromium over a project of 10,000
// tickets: from ⌘K until it is drawn and laid out, and from a keystroke that
// names a ticket key until its row is. Each should stay
// inside one frame (16 ms). The page is built and served as for the
// pictures, with a scripted host. The page is built as the application is and
// served under the application's content security policy, with a scripted
// host object in place of the desktop program. The run prints the first
// visible-UI report of each scene and any policy violation or page error.
//
//   node dev/bench-palette.mjs

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { build } from "vite";
import { servePage as serve } from "../bench/built-page.mjs";

const webRoot = fileURLToPath(new URL("..", import.meta.url));

// ---- The scripted host, run in the page before its bundle ------------------------------

function installHost(scene) {
  const reports = [];
  const calls = [];
  window.__shellReports = reports;
  window.__shellCalls = calls;
  const handlers = new Set();
  let listener = 1;
  const answers = {
    list_projects: () => {
      if (scene.listFails)
        throw {
          code: "io",
          message: "The registry could not be read",
          recoverable: true,
          context: { path: "/home/ada/.local/share/io.tarnwick.desktop/project-registry.json" },
        };
      return scene.projects;
    },
    home_dir: () => "/home/ada",
    open_project: ({ projectId }) => {
      const project = scene.projects.find((known) => known.id === projectId);
      if (!project.reachable || (scene.refuse ?? []).includes(projectId))
        throw { code: "project_unavailable", message: "Folder not found", recoverable: true };
      return { project, tickets: scene.tickets, generation: 1, rebuiltInMs: 3, sequence: 0 };
    },
    rebuild_index: ({ projectId }) => answers.open_project({ projectId }),
    folder_holds_project: () => false,
    search_tickets: ({ query }) => ({
      tickets: scene.tickets.filter((row) => row.title.toLowerCase().includes(query.toLowerCase())),
      elapsedMs: 1,
    }),
    "plugin:dialog|open": () => "/home/ada/code/my-cool_app.web",
    read_preferences: () => scene.preferences,
    write_preferences: () => null,
    report_visible_ui: ({ probe }) => {
      reports.push(probe);
      return null;
    },
    command_line_status: () => ({
      state: "linked",
      sourcePath: "/opt/Tarnwick.app/Contents/MacOS/tarnwick",
      linkPath: "/usr/local/bin/tarnwick",
      currentTarget: "/opt/Tarnwick.app/Contents/MacOS/tarnwick",
      manualCommand: null,
    }),
    update_status: () => scene.update,
    star_count: () => 1250,
    open_repository: () => null,
    "plugin:event|listen": () => listener++,
    "plugin:event|unlisten": () => null,
  };
  const later = (value) => new Promise((resolve) => setTimeout(() => resolve(value), 0));
  window.__TARNWICK_HOST__ = {
    attachmentBase: "http://tarnwick-attachment.localhost/",
    onMessage(handler) {
      handlers.add(handler);
      return () => handlers.delete(handler);
    },
    async invoke(command, body) {
      const args = typeof body === "string" && body !== "" ? JSON.parse(body) : {};
      calls.push(command);
      const answer = answers[command];
      if (!answer) return later({ status: 400, contentType: "text/plain", body: `Command ${command} not found` });
      try {
        return later({ status: 200, contentType: "application/json", body: JSON.stringify(answer(args) ?? null) });
      } catch (error) {
        return later({ status: 400, contentType: "application/json", body: JSON.stringify(error) });
      }
    },
  };
}

// ---- Scenes -------------------------------------------------------------------------------------

const properties = {
  type: { enabled: false, values: {} },
  due: { enabled: false, attentionDays: 3 },
  start: { enabled: false },
  estimate: { enabled: false, system: "tshirt", values: [], hoursPerDay: 8, daysPerWeek: 5 },
};

function project(id, name, fields = {}) {
  return {
    id,
    name,
    rootPath: `/home/ada/code/${id}`,
    key: "TW",
    theme: "indigo",
    starred: false,
    reachable: true,
    order: 0,
    labels: { bug: { name: "Bug", color: "red" } },
    properties,
    ...fields,
  };
}

function ticket(key, title, fields = {}) {
  return {
    state: "indexed",
    key,
    id: `id-${key}`,
    title,
    status: "todo",
    priority: "none",
    labels: [],
    createdAt: "2026-01-10T08:00:00.000Z",
    updatedAt: "2026-01-10T08:00:00.000Z",
    checkedCount: 0,
    checklistCount: 0,
    commentCount: 0,
    attachmentCount: 0,
    contentHash: "0".repeat(64),
    relativePath: `.tarnwick/tickets/${key}/ticket.md`,
    ...fields,
  };
}

const COUNT = Number(process.env.TICKETS ?? 10_000);
const scene = {
  projects: [project("atlas", "Atlas"), project("harbor", "Harbor", { order: 1 })],
  tickets: Array.from({ length: COUNT }, (_, index) => ticket(`TW-${index + 1}k`, `Ticket number ${index + 1}`)),
  preferences: { activeProjectId: "atlas", projectWorkspaces: { atlas: { filterQuery: "no ticket is called this" } } },
  update: { state: "upToDate", currentVersion: "0.4.0", available: null, downloaded: false },
};

/** Runs in the page: milliseconds from each press until what it shows is laid out. */
function measure({ runs, count }) {
  // The work of the page, not the wait for the display's next frame: the
  // check runs as soon as the page yields, and the time ends once the
  // browser has laid the result out.
  const turn = () => new Promise((resolve) => setTimeout(resolve, 0));
  async function until(ready) {
    while (!ready()) await turn();
    void document.body.getBoundingClientRect();
  }
  const key = (init) =>
    document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }));
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  return (async () => {
    const open = [];
    const typed = [];
    for (let run = 0; run < runs; run += 1) {
      document.body.focus();
      let start = performance.now();
      key({ key: "k", ctrlKey: true });
      await until(() => document.querySelector(".command-palette") !== null);
      open.push(performance.now() - start);
      const input = document.querySelector(".palette-input");
      const number = String(Math.max(1, count - runs) + run);
      start = performance.now();
      setter.call(input, number);
      input.dispatchEvent(new Event("input", { bubbles: true }));
      await until(() => document.querySelector(".palette-row .palette-mono")?.textContent === `TW-${number}k`);
      typed.push(performance.now() - start);
      key({ key: "Escape" });
      await until(() => document.querySelector(".command-palette") === null);
    }
    return { open, typed };
  })();
}

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (share) => sorted[Math.min(sorted.length - 1, Math.floor(share * sorted.length))].toFixed(1);
  return `median ${at(0.5)} ms, p90 ${at(0.9)} ms, max ${sorted.at(-1).toFixed(1)} ms`;
}

const dist = mkdtempSync(join(tmpdir(), "tarnwick-palette-"));
await build({ root: webRoot, configFile: join(webRoot, "vite.config.ts"), logLevel: "warn", build: { outDir: dist } });
const server = await serve(dist);
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking"],
});
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript(installHost, scene);
  const page = await context.newPage();
  page.on("pageerror", (error) => console.error(`page error: ${error.message}`));
  await page.goto(base);
  await page.waitForFunction(() => document.querySelector(".side-panel") !== null);
  await page.waitForTimeout(500);
  const { open, typed } = await page.evaluate(measure, { runs: 30, count: COUNT });
  console.log(`palette at ${COUNT} tickets, 30 runs`);
  console.log(`  open:      ${summary(open)}`);
  console.log(`  keystroke: ${summary(typed)}`);
} finally {
  await browser.close();
  server.close();
  rmSync(dist, { recursive: true, force: true });
}
