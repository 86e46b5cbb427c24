#!/usr/bin/env node
// Pictures of creating a ticket and of the ticket panel in Chromium, for a
// person to look at: quick create, the full editor (each also with files
// held, refused and dragged over), the panel of a seeded ticket, its conflict
// banner and the raw view of a file that does not parse, in both appearances.
// Built, served and scripted as shoot-shell.mjs does; each scene then clicks
// its way to what it shows.
//
//   node dev/shoot-ticket.mjs [out-dir] [scene-name-part]     (default: /tmp/tarnwick-ticket, every scene)

import { mkdtempSync, mkdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { build } from "vite";
import { servePage as serve } from "../bench/built-page.mjs";

const webRoot = fileURLToPath(new URL("..", import.meta.url));
const outDir = process.argv[2] ?? "/tmp/tarnwick-ticket";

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
    read_ticket: ({ ticketKey }) => scene.details[ticketKey],
    edit_ticket: () => {
      throw {
        code: "conflict",
        message: "TW-2 changed on disk. Your version was not written over it.",
        recoverable: true,
        context: { ticketKey: "TW-2", conflictingActorName: "Codex", conflictingActorType: "agent" },
      };
    },
    choose_files_to_attach: () => [
      { token: "tok-1", name: "column-map.csv", size: 48_200 },
      { token: "tok-2", name: "old-tracker-dump.sql", size: 31_400_000 },
    ],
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
  type: { enabled: true, values: { bug: { name: "Bug", color: "red" }, feature: { name: "Feature", color: "blue" } } },
  due: { enabled: true, attentionDays: 3 },
  start: { enabled: false },
  estimate: { enabled: true, system: "tshirt", values: ["s", "m", "l", "xl"], hoursPerDay: 8, daysPerWeek: 5 },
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
    labels: { ui: { name: "UI", color: "blue" }, backend: { name: "Backend", color: "purple" } },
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

const human = { type: "human", name: "Ada" };
const detailOf = (key, fields) => ({
  key,
  relativePath: `.tarnwick/tickets/${key}/ticket.md`,
  contentHash: "1".repeat(64),
  byteLength: 900,
  readOnly: false,
  raw: "---\ntitle: broken\nstatus: [todo\n---\n\nBody text\n",
  rawTruncated: false,
  missingAttachments: [],
  orphanAttachments: [],
  missingReferences: [],
  outsideReferences: [],
  unopenableAttachments: [],
  ...fields,
});
const details = {
  "TW-2": detailOf("TW-2", {
    ticket: {
      id: "id-TW-2",
      key: "TW-2",
      title: "Parse front matter dates",
      status: "in_progress",
      priority: "p1",
      labels: ["backend"],
      type: "bug",
      due: "2026-03-20",
      estimate: "m",
      createdAt: "2026-01-10T08:00:00.000Z",
      updatedAt: "2026-01-12T08:00:00.000Z",
      description:
        "Dates in the front matter come in **three shapes**. Read all of them, keep what was written.\n\n" +
        "- `2026-03-20`\n- `2026-03-20T09:00`\n- hand-written, see [samples.txt](./attachments/att_1-samples.txt)",
      checklist: [
        { id: "c1", text: "ISO days", checked: true },
        { id: "c2", text: "Days with a time", checked: false },
        { id: "c3", text: "Hand-written dates", checked: false },
      ],
      attachments: [
        {
          id: "att_1",
          file: "attachments/att_1-samples.txt",
          name: "samples.txt",
          mediaType: "text/plain",
          size: 2310,
          addedAt: "2026-01-10T09:00:00.000Z",
          addedBy: human,
        },
      ],
      references: [{ id: "ref_1", path: "docs/dates.md", addedAt: "2026-01-10T09:30:00.000Z", addedBy: human }],
      activity: [
        { id: "e1", kind: "create", occurredAt: "2026-01-10T08:00:00.000Z", actor: human, changes: [], body: "" },
        {
          id: "e3",
          kind: "update",
          occurredAt: "2026-01-12T08:00:00.000Z",
          actor: { type: "agent", id: "codex", name: "Codex" },
          changes: [{ field: "status", from: "todo", to: "in_progress" }],
          body: "",
        },
        {
          id: "e2",
          kind: "comment",
          occurredAt: "2026-01-11T08:00:00.000Z",
          actor: human,
          changes: [],
          body: "Start with ISO.",
        },
      ],
      historyIncomplete: false,
      unknownKeys: [],
      recordDiagnostics: [],
    },
  }),
  "TW-6": detailOf("TW-6", {
    raw: "status: in_progress # a line of a long hand-edited file, sixty four\n".repeat(4096),
    rawTruncated: true,
    diagnostic: { code: "parse_failed", message: "Frontmatter is not valid YAML", line: 2000 },
  }),
  "TW-5": detailOf("TW-5", { diagnostic: { code: "parse_failed", message: "Frontmatter is not valid YAML", line: 3 } }),
};

const seeded = [project("atlas", "Atlas", { theme: "clay" })];
const tickets = [
  ticket("TW-1", "Sketch the import flow"),
  ticket("TW-2", "Parse front matter dates", { status: "in_progress", priority: "p1" }),
  ticket("TW-41k", "Write the onboarding note", { status: "done" }),
  {
    state: "degraded",
    key: "TW-5",
    contentHash: "f".repeat(64),
    relativePath: ".tarnwick/tickets/TW-5/ticket.md",
    byteLength: 40,
    readOnly: false,
    diagnostic: { code: "parse_failed", message: "Frontmatter is not valid YAML", line: 3 },
  },
];
tickets.push({ ...tickets[3], key: "TW-6", relativePath: ".tarnwick/tickets/TW-6/ticket.md" });
const update = { state: "upToDate", currentVersion: "0.4.0", available: null, downloaded: false };

async function quick(page) {
  await page.getByRole("button", { name: /^New ticket(?! in )/ }).click();
  await page.getByRole("textbox", { name: "Title" }).fill("Import the old tracker's CSV");
  await page.getByRole("textbox", { name: "Description" }).fill("Agents should map every column.");
}
async function full(page) {
  await quick(page);
  await page.getByRole("button", { name: "Open full editor →" }).click();
  await page.getByRole("textbox", { name: "Add a checklist item" }).fill("Map the columns");
  await page.keyboard.press("Enter");
  await page.getByRole("textbox", { name: "Add a checklist item" }).fill("Keep unknown columns");
  await page.keyboard.press("Enter");
}
/** Hands the field files as a drop (or only drags them over it) would. */
async function handFiles(page, name, files, how) {
  await page.getByRole("textbox", { name: "Description" }).evaluate(
    (element, { files, how }) => {
      const transfer = new DataTransfer();
      for (const { name, size, type } of files) transfer.items.add(new File([new Uint8Array(size)], name, { type }));
      const types = how === "drag" ? ["dragenter", "dragover"] : ["dragenter", "dragover", "drop"];
      for (const type of types) {
        element.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
      }
    },
    { files, how },
  );
}
const DROPPED = [
  { name: "screen-recording.mov", size: 12_000_000, type: "video/quicktime" },
  { name: "sample-export.csv", size: 1_200, type: "text/csv" },
  { name: "mapping.png", size: 84_000, type: "image/png" },
];
async function quickFiles(page) {
  await quick(page);
  await handFiles(page, "Description", DROPPED, "drop");
}
async function quickDragging(page) {
  await quick(page);
  await handFiles(page, "Description", DROPPED, "drag");
}
async function fullFiles(page) {
  await full(page);
  await page.getByRole("button", { name: "Attach files" }).click();
  await page.getByText("Attached when the ticket is created:").waitFor();
  await handFiles(page, "Description", DROPPED, "drop");
}
async function fullDragging(page) {
  await full(page);
  await handFiles(page, "Description", DROPPED, "drag");
}
async function labelForm(page) {
  await quick(page);
  await page.getByRole("button", { name: /^Labels:/ }).click();
  await page.getByRole("button", { name: "New label" }).click();
  await page.getByRole("textbox", { name: "New label name" }).fill("ui");
}
async function panel(page) {
  await page.locator('[data-ticket-key="TW-2"]').click();
  await page.waitForSelector(".panel-title");
}
async function panelFiles(page) {
  await panel(page);
  await page.getByRole("button", { name: /^References/ }).click();
  await page.getByRole("tab", { name: /^Activity/ }).click();
}
async function panelEditor(page) {
  await panel(page);
  await page.getByRole("button", { name: "Edit description" }).click();
  await page.getByRole("textbox", { name: "Comment" }).fill("Dates look **fine** now.");
}
async function conflict(page) {
  await panel(page);
  await page.getByRole("checkbox", { name: "Days with a time" }).click();
  await page.waitForSelector(".conflict-banner");
}
async function bigRaw(page) {
  // Timed inside the page: from the click to the first frame that holds the last line.
  const elapsed = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const started = performance.now();
        document.querySelector('[data-ticket-key="TW-6"]').click();
        const look = () => {
          if (document.querySelectorAll(".raw-line").length >= 4096) resolve(performance.now() - started);
          else requestAnimationFrame(look);
        };
        requestAnimationFrame(look);
      }),
  );
  console.log(`262,144-byte raw file: drawn ${Math.round(elapsed)} ms after the click (the read answered at once)`);
}
async function raw(page) {
  await page.locator('[data-ticket-key="TW-5"]').click();
  await page.waitForSelector(".raw-file");
}

const common = { projects: seeded, tickets, details, update };
const scenes = [
  { name: "quick-create-light", scene: { ...common, preferences: { appearance: "light" } }, act: quick },
  { name: "quick-create-dark", scene: { ...common, preferences: { appearance: "dark" } }, act: quick },
  { name: "quick-create-label-light", scene: { ...common, preferences: { appearance: "light" } }, act: labelForm },
  { name: "quick-create-files-light", scene: { ...common, preferences: { appearance: "light" } }, act: quickFiles },
  { name: "quick-create-files-dark", scene: { ...common, preferences: { appearance: "dark" } }, act: quickFiles },
  {
    name: "quick-create-dragging-light",
    scene: { ...common, preferences: { appearance: "light" } },
    act: quickDragging,
  },
  { name: "create-panel-light", scene: { ...common, preferences: { appearance: "light" } }, act: full },
  { name: "create-panel-dark", scene: { ...common, preferences: { appearance: "dark" } }, act: full },
  { name: "create-panel-files-light", scene: { ...common, preferences: { appearance: "light" } }, act: fullFiles },
  { name: "create-panel-files-dark", scene: { ...common, preferences: { appearance: "dark" } }, act: fullFiles },
  {
    name: "create-panel-dragging-light",
    scene: { ...common, preferences: { appearance: "light" } },
    act: fullDragging,
  },
  { name: "ticket-panel-light", scene: { ...common, preferences: { appearance: "light" } }, act: panel },
  { name: "ticket-panel-dark", scene: { ...common, preferences: { appearance: "dark" } }, act: panel },
  { name: "ticket-files-light", scene: { ...common, preferences: { appearance: "light" } }, act: panelFiles },
  { name: "ticket-editor-light", scene: { ...common, preferences: { appearance: "light" } }, act: panelEditor },
  { name: "ticket-editor-dark", scene: { ...common, preferences: { appearance: "dark" } }, act: panelEditor },
  { name: "ticket-conflict-light", scene: { ...common, preferences: { appearance: "light" } }, act: conflict },
  { name: "raw-file-big-light", scene: { ...common, preferences: { appearance: "light" } }, act: bigRaw },
  { name: "raw-file-light", scene: { ...common, preferences: { appearance: "light" } }, act: raw },
];

const only = process.argv[3];
const chosen = only === undefined ? scenes : scenes.filter(({ name }) => name.includes(only));

const dist = mkdtempSync(join(tmpdir(), "tarnwick-ticket-"));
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
  for (const { name, scene, act } of chosen) {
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
    await page.waitForTimeout(300);
    await act(page);
    await page.waitForTimeout(300);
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
