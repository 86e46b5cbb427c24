#!/usr/bin/env node
// Pictures of the board and the list in Chromium, for a person to look at:
// a seeded project with properties, labels, checklists and unreadable files,
// in both appearances, wide and narrow, and with the ticket menu open. The page is built as the application is and
// served under the application's content security policy, with a scripted
// host object in place of the desktop program. The run prints the first
// visible-UI report of each scene and any policy violation or page error.
//
//   node dev/shoot-views.mjs [out-dir]     (default: /tmp/tarnwick-views)

import { mkdtempSync, mkdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { build } from "vite";
import { servePage as serve } from "../bench/built-page.mjs";

const webRoot = fileURLToPath(new URL("..", import.meta.url));
const outDir = process.argv[2] ?? "/tmp/tarnwick-views";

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
  type: {
    enabled: true,
    values: { feature: { name: "Feature", color: "blue" }, chore: { name: "Chore", color: "gray" } },
  },
  due: { enabled: true, attentionDays: 3 },
  start: { enabled: true },
  estimate: { enabled: true, system: "tshirt", values: ["xs", "s", "m", "l", "xl"], hoursPerDay: 8, daysPerWeek: 5 },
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
    labels: {
      bug: { name: "Bug", color: "red" },
      ui: { name: "UI", color: "purple" },
      docs: { name: "Docs", color: "cyan" },
    },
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

const day = (offset) => new Date(Date.now() + offset * 86_400_000).toISOString().slice(0, 10);
const seeded = [project("atlas", "Atlas", { theme: "indigo" })];
const statuses = ["backlog", "todo", "in_progress", "in_review", "done", "canceled"];
const priorities = ["urgent", "p1", "p2", "p3", "p4", "none"];
const titles = [
  "Sketch the import flow",
  "Parse front matter dates in every ticket file we read",
  "Write the onboarding note",
  "Keep the panel width per device",
  "Show the checklist fraction on cards",
  "Drop stale drafts after a week",
  "Move the command line sheet behind settings",
];
const tickets = [];
for (let n = 1; n <= 40; n += 1) {
  tickets.push(
    ticket(`TW-${n}`, titles[n % titles.length], {
      status: statuses[n % 5 === 0 ? 4 : n % 4],
      priority: priorities[n % 6],
      labels: n % 3 === 0 ? ["bug", "ui"] : n % 5 === 0 ? ["docs"] : [],
      checklistCount: n % 2 === 0 ? 5 : 0,
      checkedCount: n % 2 === 0 ? n % 6 : 0,
      due: n % 4 === 1 ? day((n % 9) - 3) : undefined,
      estimate: n % 3 === 1 ? ["s", "m", "l", "13"][n % 4] : undefined,
      type: n % 5 === 2 ? "feature" : undefined,
      archivedAt: n > 37 ? "2026-02-01T00:00:00.000Z" : undefined,
    }),
  );
}
tickets.push({
  state: "degraded",
  key: "TW-41",
  contentHash: "f".repeat(64),
  relativePath: ".tarnwick/tickets/TW-41/ticket.md",
  byteLength: 12,
  readOnly: false,
  diagnostic: { code: "parse_failed", message: "Frontmatter is not closed", line: 1 },
});
tickets.push({
  state: "degraded",
  key: "TW-42",
  contentHash: "e".repeat(64),
  relativePath: ".tarnwick/tickets/TW-42/ticket.md",
  byteLength: 12,
  readOnly: true,
  lastKnownStatus: "todo",
  diagnostic: { code: "unsupported_version", message: "Written by a newer version" },
});
const update = { state: "upToDate", currentVersion: "0.4.0", available: null, downloaded: false };
const workspace = (view, ordering = "priority") => ({ projectWorkspaces: { atlas: { view, ordering } } });

const scenes = [
  {
    name: "board-light",
    scene: { projects: seeded, tickets, preferences: { appearance: "light", ...workspace("board") }, update },
  },
  {
    name: "board-dark",
    scene: { projects: seeded, tickets, preferences: { appearance: "dark", ...workspace("board") }, update },
  },
  {
    name: "list-light",
    scene: { projects: seeded, tickets, preferences: { appearance: "light", ...workspace("list") }, update },
  },
  {
    name: "list-dark",
    scene: { projects: seeded, tickets, preferences: { appearance: "dark", ...workspace("list") }, update },
  },
  {
    name: "board-narrow",
    viewport: { width: 760, height: 640 },
    scene: { projects: seeded, tickets, preferences: { appearance: "light", ...workspace("board") }, update },
  },
  {
    name: "list-narrow",
    viewport: { width: 760, height: 640 },
    scene: { projects: seeded, tickets, preferences: { appearance: "dark", ...workspace("list") }, update },
  },
  {
    name: "board-menu",
    menu: true,
    scene: { projects: seeded, tickets, preferences: { appearance: "light", ...workspace("board") }, update },
  },
  {
    name: "list-archived",
    archived: true,
    scene: { projects: seeded, tickets, preferences: { appearance: "light", ...workspace("list") }, update },
  },
  {
    name: "empty-board",
    scene: { projects: seeded, tickets: [], preferences: { appearance: "dark", ...workspace("board") }, update },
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
  for (const { name, scene, viewport, menu, archived } of scenes) {
    const context = await browser.newContext({ viewport: viewport ?? { width: 1280, height: 800 } });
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
    if (menu) {
      await page.click('[data-ticket-key="TW-2"]', { button: "right" });
      await page.waitForTimeout(200);
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("ArrowRight");
      await page.waitForTimeout(200);
    }
    if (archived) {
      await page.evaluate(() => document.querySelector(".issue-list")?.scrollTo(0, 100000));
      await page.waitForTimeout(200);
      await page.click(".list-group-header.archived");
      await page.evaluate(() => document.querySelector(".issue-list")?.scrollTo(0, 100000));
      await page.waitForTimeout(200);
    }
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
