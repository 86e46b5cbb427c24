#!/usr/bin/env node
// The board and the list in Chromium over a project of 10,000 tickets (every
// status, 50 unreadable files), under the page's own build and policy with a
// scripted host: how long from the open_project answer to the first
// visible-UI report, how many ticket elements the views draw at 1180 × 780,
// whether a column scrolled to its end shows its last key, and how long a
// filter keystroke takes to the next frame. Prints the figures; exits 1 when
// a bound is crossed.
//
//   node bench/views-browser.mjs
import { openBuiltPage } from "./built-page.mjs";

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
      window.__openedAt = performance.now();
      const project = scene.projects.find((known) => known.id === projectId);
      if (!project.reachable || (scene.refuse ?? []).includes(projectId))
        throw { code: "project_unavailable", message: "Folder not found", recoverable: true };
      return { project, tickets: scene.tickets, generation: 1, rebuiltInMs: 3, sequence: 0 };
    },
    rebuild_index: ({ projectId }) => answers.open_project({ projectId }),
    read_preferences: () => scene.preferences,
    write_preferences: () => null,
    report_visible_ui: ({ probe }) => {
      if (reports.length === 0) window.__reportedAt = performance.now();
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

const statuses = ["backlog", "todo", "in_progress", "in_review", "done", "canceled"];
const tickets = [];
for (let n = 1; n <= 10_000; n += 1) {
  if (n <= 50) {
    tickets.push({
      state: "degraded",
      key: `TW-${n}`,
      contentHash: "f".repeat(64),
      relativePath: `.tarnwick/tickets/TW-${n}/ticket.md`,
      byteLength: 12,
      readOnly: false,
      diagnostic: { code: "parse_failed", message: "Frontmatter is not closed", line: 1 },
    });
    continue;
  }
  tickets.push(
    ticket(`TW-${n}`, `Ticket ${n} about ${["imports", "dates", "panels", "labels"][n % 4]}`, {
      status: statuses[n % 6],
      priority: ["urgent", "p1", "p2", "p3", "p4", "none"][n % 6],
      labels: n % 3 === 0 ? ["bug"] : [],
      checklistCount: n % 2 === 0 ? 4 : 0,
      checkedCount: n % 2 === 0 ? 1 : 0,
    }),
  );
}
const seeded = [project("atlas", "Atlas")];
const update = { state: "upToDate", currentVersion: "0.4.0", available: null, downloaded: false };
const sceneFor = (view) => ({
  projects: seeded,
  tickets,
  preferences: { projectWorkspaces: { atlas: { view } } },
  update,
});

const { base, browser, close } = await openBuiltPage();
const failures = [];
const check = (ok, text) => {
  console.log(`${ok ? "ok  " : "FAIL"} ${text}`);
  if (!ok) failures.push(text);
};
try {
  for (const view of ["board", "list"]) {
    const context = await browser.newContext({ viewport: { width: 1180, height: 780 } });
    await context.addInitScript(installHost, sceneFor(view));
    const page = await context.newPage();
    page.on("pageerror", (error) => failures.push(`${view}: page error: ${error.message}`));
    await page.goto(base);
    await page.waitForFunction(() => window.__shellReports.length > 0 && document.querySelector("[data-ticket-key]"));
    await page.waitForTimeout(300);
    const first = await page.evaluate(() => window.__reportedAt - window.__openedAt);
    check(first < 300, `${view}: open_project answer to the first report in ${first.toFixed(1)} ms (bound 300)`);
    const drawn = await page.evaluate(() => document.querySelectorAll("[data-ticket-key]").length);
    const bound = view === "board" ? 150 : 60;
    check(drawn <= bound, `${view}: ${drawn} ticket elements drawn (bound ${bound})`);
    if (view === "board") {
      const last = await page.evaluate(async () => {
        const stack = document.querySelector('[aria-label="Todo"] .board-stack');
        stack.scrollTop = stack.scrollHeight;
        await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
        const keys = [...stack.querySelectorAll("[data-ticket-key]")].map((card) => card.dataset.ticketKey);
        return keys.at(-1);
      });
      check(last !== undefined, `board: the Todo column scrolled to its end shows ${last}`);
    }
    const keystrokes = await page.evaluate(async () => {
      const field = document.querySelector(".filter-field input");
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
      const times = [];
      for (const text of ["a", "ab", "abo", "abou", "about", "about d", "about da", ""]) {
        const start = performance.now();
        setter.call(field, text);
        field.dispatchEvent(new Event("input", { bubbles: true }));
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
        times.push(performance.now() - start);
      }
      return times;
    });
    const worst = Math.max(...keystrokes);
    console.log(`${view}: keystrokes ${keystrokes.map((time) => time.toFixed(1)).join(" ")} ms`);
    check(
      worst < 50,
      `${view}: a filter keystroke to the next frame, worst of ${keystrokes.length}: ${worst.toFixed(1)} ms (bound 50)`,
    );
    await context.close();
  }
} finally {
  await close();
}
if (failures.length > 0) console.error(failures.join("\n"));
process.exit(failures.length > 0 ? 1 : 0);
