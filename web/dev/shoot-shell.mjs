#!/usr/bin/env node
// Pictures of the application page in Chromium, for a person to look at: the
// welcome shell and the frame over a seeded project, in both appearances,
// and an unreachable project. The page is built as the application is and
// served under the application's content security policy, with a scripted
// host object in place of the desktop program. The run prints the first
// visible-UI report of each scene and any policy violation or page error.
//
//   node dev/shoot-shell.mjs [out-dir]     (default: /tmp/tarnwick-shell)

import { mkdtempSync, mkdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { build } from "vite";
import { servePage as serve } from "../bench/built-page.mjs";

const webRoot = fileURLToPath(new URL("..", import.meta.url));
const outDir = process.argv[2] ?? "/tmp/tarnwick-shell";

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

const seeded = [
  project("atlas", "Atlas", { theme: "clay" }),
  project("harbor", "Harbor", { order: 1 }),
  project("lantern", "Lantern", { order: 2, reachable: false }),
];
const tickets = [
  ticket("TW-1", "Sketch the import flow"),
  ticket("TW-2", "Parse front matter dates", { status: "in_progress", priority: "p1" }),
  ticket("TW-3", "Write the onboarding note", { status: "done" }),
  ticket("TW-4", "Archive stale drafts", { archivedAt: "2026-02-01T00:00:00.000Z" }),
];
const update = {
  state: "available",
  currentVersion: "0.4.0",
  available: { version: "0.5.0", date: null, notes: null },
  downloaded: false,
};

const scenes = [
  { name: "welcome-light", scene: { projects: [], tickets: [], preferences: { appearance: "light" }, update } },
  { name: "welcome-dark", scene: { projects: [], tickets: [], preferences: { appearance: "dark" }, update } },
  { name: "frame-light", scene: { projects: seeded, tickets, preferences: { appearance: "light" }, update } },
  {
    name: "frame-dark",
    scene: { projects: seeded, tickets, preferences: { appearance: "dark", activeProjectId: "harbor" }, update },
  },
  {
    name: "unreachable-light",
    scene: { projects: seeded, tickets, preferences: { activeProjectId: "harbor" }, refuse: ["harbor"], update },
  },
  { name: "error-light", scene: { projects: seeded, tickets, preferences: {}, listFails: true, update } },
  {
    name: "no-matches-dark",
    scene: {
      projects: seeded,
      tickets,
      preferences: { appearance: "dark", projectWorkspaces: { atlas: { filterQuery: "nothing like it" } } },
      update,
    },
  },
];

const dist = mkdtempSync(join(tmpdir(), "tarnwick-shell-"));
await build({ root: webRoot, configFile: join(webRoot, "vite.config.ts"), logLevel: "warn", build: { outDir: dist } });
const server = await serve(dist);
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking"],
});
mkdirSync(outDir, { recursive: true });
let failed = false;
try {
  for (const { name, scene } of scenes) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.addInitScript(() => {
      window.__violations = [];
      document.addEventListener("securitypolicyviolation", (event) => {
        window.__violations.push(`${event.violatedDirective} ${event.blockedURI}`);
      });
    });
    await context.addInitScript(installHost, scene);
    const page = await context.newPage();
    page.on("pageerror", (error) => {
      failed = true;
      console.error(`${name}: page error: ${error.message}`);
    });
    await page.goto(base);
    await page.waitForFunction(() => document.querySelector(".app-statusbar") !== null);
    await page.evaluate(() => document.fonts.ready);
    await page.waitForTimeout(400);
    await page.screenshot({ path: join(outDir, `${name}.png`) });
    const { reports, violations } = await page.evaluate(() => ({
      reports: window.__shellReports,
      violations: window.__violations,
    }));
    console.log(`${name}: first report ${JSON.stringify(reports[0] ?? null)}; violations ${violations.length}`);
    if (violations.length > 0) {
      failed = true;
      console.error(violations.join("\n"));
    }
    await context.close();
  }
  console.log(`pictures in ${outDir}`);
} finally {
  await browser.close();
  server.close();
  rmSync(dist, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
