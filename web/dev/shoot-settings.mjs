#!/usr/bin/env node
// Pictures of project settings in Chromium, for a person to look at: every
// section, the command line pane in each state of the link, the one-time
// sheet, and the updates pane from a release on offer to a refused check.
// The page is built as the application is and served under its content
// security policy, with a scripted host object in place of the program.
//
//   node dev/shoot-settings.mjs [out-dir]     (default: /tmp/tarnwick-settings)

import { mkdtempSync, mkdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { build } from "vite";
import { servePage as serve } from "../bench/built-page.mjs";

const webRoot = fileURLToPath(new URL("..", import.meta.url));
const outDir = process.argv[2] ?? "/tmp/tarnwick-settings";

// ---- The scripted host, run in the page before its bundle ------------------------------

function installHost(scene) {
  const handlers = new Set();
  let listener = 1;
  let project = scene.project;
  const linked = {
    state: "linked",
    sourcePath: "/opt/Tarnwick/bin/tarnwick",
    linkPath: "/usr/local/bin/tarnwick",
    currentTarget: "/opt/Tarnwick/bin/tarnwick",
    manualCommand: null,
  };
  const commandLine = { ...linked, ...scene.commandLine };
  const refusal = (error) => ({ __refusal: error });
  const answers = {
    list_projects: () => [project],
    home_dir: () => "/home/ada",
    open_project: () => ({ project, tickets: scene.tickets, generation: 1, rebuiltInMs: 3, sequence: 0 }),
    rebuild_index: () => answers.open_project(),
    read_preferences: () => scene.preferences,
    write_preferences: () => null,
    report_visible_ui: () => null,
    command_line_status: () => commandLine,
    install_command_line: () => refusal(scene.installRefusal ?? { code: "io", message: "no", recoverable: true }),
    update_status: () => scene.update,
    check_for_update: () => (scene.check?.code ? refusal(scene.check) : (scene.check ?? scene.update)),
    download_update: ({ onProgress }) => {
      const id = onProgress.__channel;
      setTimeout(() => {
        for (const handler of handlers) {
          const payload = { event: "progress", data: { received: 524288, total: 2097152 } };
          handler({ kind: "channel", id, index: 0, payload });
        }
      }, 10);
      return new Promise(() => {});
    },
    star_count: () => 1250,
    remove_project: () => null,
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
      const answer = answers[command];
      if (!answer) return later({ status: 400, contentType: "text/plain", body: `Command ${command} not found` });
      const value = await answer(args);
      if (value && value.__refusal) {
        return later({ status: 400, contentType: "application/json", body: JSON.stringify(value.__refusal) });
      }
      return later({ status: 200, contentType: "application/json", body: JSON.stringify(value ?? null) });
    },
  };
}

// ---- Scenes -------------------------------------------------------------------------------------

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

const project = {
  id: "atlas",
  name: "Atlas",
  rootPath: "/home/ada/code/atlas",
  key: "AT",
  theme: "clay",
  starred: false,
  reachable: true,
  order: 0,
  labels: {
    bug: { name: "Bug", color: "red" },
    "emigre-ui": { name: "Émigré UI", color: "purple" },
    docs: { name: "Docs", color: "cyan" },
  },
  properties: {
    type: {
      enabled: true,
      values: { feature: { name: "Feature", color: "blue" }, chore: { name: "Chore", color: "gray" } },
    },
    due: { enabled: true, attentionDays: 3 },
    start: { enabled: false },
    estimate: { enabled: true, system: "tshirt", values: ["xs", "s", "m", "l", "xl"], hoursPerDay: 8, daysPerWeek: 5 },
  },
};
const durationProject = {
  ...project,
  properties: { ...project.properties, estimate: { ...project.properties.estimate, system: "duration" } },
};
const tickets = [
  ticket("AT-1", "Sketch the import flow", { start: "2026-01-12" }),
  ticket("AT-2", "Parse front matter dates", { status: "in_progress", start: "2026-01-14" }),
];
const notes = [
  "## What's new",
  "",
  "- Settings now live in one panel with **nine sections**.",
  "- The command line tool can be linked from the app.",
  "",
  "## Fixed",
  "",
  "- The board keeps its scroll position after an outside change.",
].join("\n");
const available = {
  state: "available",
  currentVersion: "0.4.0",
  available: { version: "0.5.0", date: "2026-05-01", notes },
  downloaded: false,
};
const manual = "sudo ln -sf /opt/Tarnwick/bin/tarnwick /usr/local/bin/tarnwick";

// A check two hours ago keeps the automatic one from running while the pictures are taken.
const updates = { lastCheckedAt: new Date(Date.now() - 2 * 3_600_000).toISOString() };
const base = {
  project,
  tickets,
  preferences: { appearance: "light", commandLinePrompted: true, updates },
  update: available,
};
const dark = { ...base, preferences: { ...base.preferences, appearance: "dark" } };
const tab = (name) => [["tab", name]];

const scenes = [
  { name: "general-light", scene: base, steps: tab("General") },
  { name: "theme-dark", scene: dark, steps: tab("Theme") },
  { name: "labels-light", scene: base, steps: [...tab("Labels"), ["fill", "New label name", "Bug"]] },
  { name: "labels-dark", scene: dark, steps: [...tab("Labels"), ["fill", "New label name", "Émigré Docs"]] },
  { name: "properties-light", scene: base, steps: tab("Properties") },
  { name: "properties-duration-dark", scene: { ...dark, project: durationProject }, steps: tab("Properties") },
  { name: "status-light", scene: base, steps: tab("Status fields") },
  { name: "shortcuts-dark", scene: dark, steps: tab("Shortcuts") },
  { name: "danger-light", scene: base, steps: tab("Danger zone") },
  { name: "danger-dialog-dark", scene: dark, steps: [...tab("Danger zone"), ["click", "Remove from app"]] },
  { name: "command-line-linked-light", scene: base, steps: tab("Command line") },
  {
    name: "command-line-absent-dark",
    scene: { ...dark, commandLine: { state: "absent", currentTarget: null } },
    steps: tab("Command line"),
  },
  {
    name: "command-line-stale-light",
    scene: { ...base, commandLine: { state: "stale", currentTarget: "/opt/Tarnwick-0.3/bin/tarnwick" } },
    steps: tab("Command line"),
  },
  {
    name: "command-line-occupied-light",
    scene: {
      ...base,
      commandLine: { state: "occupied", currentTarget: "/usr/local/bin/other", manualCommand: manual },
    },
    steps: tab("Command line"),
  },
  {
    name: "command-line-unavailable-dark",
    scene: { ...dark, commandLine: { state: "unavailable", sourcePath: null, currentTarget: null } },
    steps: tab("Command line"),
  },
  {
    name: "command-line-refused-light",
    scene: {
      ...base,
      commandLine: { state: "absent", currentTarget: null },
      installRefusal: {
        code: "permission_denied",
        message: "The link could not be written.",
        recoverable: true,
        context: { command: manual },
      },
    },
    steps: [...tab("Command line"), ["click", "Install"]],
  },
  {
    name: "sheet-absent-light",
    scene: {
      ...base,
      preferences: { appearance: "light", updates },
      commandLine: { state: "absent", currentTarget: null },
    },
    steps: [],
  },
  {
    name: "sheet-stale-dark",
    scene: {
      ...dark,
      preferences: { appearance: "dark", updates },
      commandLine: { state: "stale", currentTarget: "/opt/Tarnwick-0.3/bin/tarnwick" },
    },
    steps: [],
  },
  { name: "updates-available-light", scene: base, steps: tab("Updates") },
  { name: "updates-downloading-dark", scene: dark, steps: [...tab("Updates"), ["click", "Update"]] },
  {
    name: "updates-downloaded-light",
    scene: { ...base, update: { ...available, downloaded: true } },
    steps: tab("Updates"),
  },
  {
    name: "updates-latest-light",
    scene: { ...base, check: { ...available, state: "upToDate", available: null } },
    steps: [...tab("Updates"), ["click", "Check now"]],
  },
  {
    name: "updates-refused-dark",
    scene: { ...dark, check: { code: "io", message: "offline", recoverable: true, context: { reason: "offline" } } },
    steps: [...tab("Updates"), ["click", "Check now"]],
  },
  {
    name: "updates-unavailable-light",
    scene: { ...base, check: { ...available, state: "unavailable", available: null } },
    steps: [...tab("Updates"), ["click", "Check now"]],
  },
];

const dist = mkdtempSync(join(tmpdir(), "tarnwick-settings-"));
await build({ root: webRoot, configFile: join(webRoot, "vite.config.ts"), logLevel: "warn", build: { outDir: dist } });
const server = await serve(dist);
const address = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking"],
});
mkdirSync(outDir, { recursive: true });
let failed = false;
try {
  for (const { name, scene, steps } of scenes) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
    await context.addInitScript(installHost, scene);
    const page = await context.newPage();
    page.on("pageerror", (error) => {
      failed = true;
      console.error(`${name}: page error: ${error.message}`);
    });
    await page.goto(address);
    await page.waitForFunction(() => document.querySelector(".app-statusbar") !== null);
    await page.evaluate(() => document.fonts.ready);
    await page.waitForTimeout(300);
    if (steps.length > 0) await page.getByRole("button", { name: /^Update to Tarnwick/ }).click();
    for (const [kind, label, text] of steps) {
      if (kind === "tab") await page.getByRole("tab", { name: label }).click();
      else if (kind === "click") await page.getByRole("button", { name: label, exact: true }).click();
      else if (kind === "fill") await page.getByRole("textbox", { name: label }).fill(text);
      await page.waitForTimeout(150);
    }
    await page.waitForTimeout(300);
    await page.screenshot({ path: join(outDir, `${name}.png`) });
    await context.close();
  }
  console.log(`pictures in ${outDir}`);
} finally {
  await browser.close();
  server.close();
  rmSync(dist, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
