#!/usr/bin/env node
// The ticket panel in Chromium, under the page's own build and policy with a
// scripted host: how long from the read_ticket answer to the next frame
// after the panel drew it, for a file of 262,144 bytes that does not parse
// (its raw view, a span per line) and for a ticket of 1,000 activity events
// and 200 checklist items; and how long one keystroke in a 100 KB
// description takes to the next frame. Prints the figures (medians and
// worst of a few runs); exits 1 when a bound is crossed.
//
//   node bench/panel-browser.mjs
import { openBuiltPage } from "./built-page.mjs";
import { writeFileSync } from "node:fs";

const RUNS = 5;

// ---- The scripted host, run in the page before its bundle ------------------------------

function installHost(scene) {
  const answers = {
    list_projects: () => [scene.project],
    home_dir: () => "/home/ada",
    open_project: () => ({ project: scene.project, tickets: scene.rows, generation: 1, rebuiltInMs: 3, sequence: 0 }),
    rebuild_index: () => answers.open_project(),
    read_ticket: ({ ticketKey }) => scene.details[ticketKey],
    read_preferences: () => ({ projectWorkspaces: {}, activeProjectId: scene.project.id, commandLinePrompted: true }),
    write_preferences: () => null,
    report_visible_ui: () => null,
    command_line_status: () => ({ state: "linked", sourcePath: "/opt/t", linkPath: "/usr/local/bin/tarnwick", currentTarget: "/opt/t", manualCommand: null }),
    update_status: () => ({ state: "upToDate", currentVersion: "0.4.0", available: null, downloaded: false }),
    star_count: () => 1250,
    "plugin:event|listen": () => 1,
    "plugin:event|unlisten": () => null,
  };
  window.__TARNWICK_HOST__ = {
    attachmentBase: "http://tarnwick-attachment.localhost/",
    onMessage: () => () => {},
    invoke(command, body) {
      const args = typeof body === "string" && body !== "" ? JSON.parse(body) : {};
      const answer = answers[command];
      const reply = answer
        ? { status: 200, contentType: "application/json", body: JSON.stringify(answer(args) ?? null) }
        : { status: 400, contentType: "text/plain", body: `Command ${command} not found` };
      return new Promise((resolve) =>
        setTimeout(() => {
          // The moment the page gets the read's answer.
          if (command === "read_ticket") window.__readAnsweredAt = performance.now();
          resolve(reply);
        }, 0),
      );
    },
  };
}

// ---- The scene -----------------------------------------------------------------------------

const at = "2026-03-01T10:00:00.000Z";
const hash = "0".repeat(64);
const project = {
  id: "atlas",
  name: "Atlas",
  rootPath: "/home/ada/code/atlas",
  key: "TW",
  theme: "indigo",
  starred: false,
  reachable: true,
  order: 0,
  labels: { bug: { name: "Bug", color: "red" } },
  properties: {
    type: { enabled: false, values: {} },
    due: { enabled: false, attentionDays: 3 },
    start: { enabled: false },
    estimate: { enabled: false, system: "tshirt", values: ["s", "m", "l"], hoursPerDay: 8, daysPerWeek: 5 },
  },
};

function row(key, title, fields = {}) {
  return {
    state: "indexed",
    key,
    id: `id-${key}`,
    title,
    status: "todo",
    priority: "none",
    labels: [],
    createdAt: at,
    updatedAt: at,
    checkedCount: 0,
    checklistCount: 0,
    commentCount: 0,
    attachmentCount: 0,
    contentHash: hash,
    relativePath: `.tarnwick/tickets/${key}/ticket.md`,
    ...fields,
  };
}

function detail(key, ticket, fields = {}) {
  return {
    key,
    relativePath: `.tarnwick/tickets/${key}/ticket.md`,
    contentHash: hash,
    byteLength: 1000,
    readOnly: false,
    ...(ticket === undefined ? {} : { ticket }),
    raw: "",
    rawTruncated: false,
    missingAttachments: [],
    orphanAttachments: [],
    missingReferences: [],
    outsideReferences: [],
    unopenableAttachments: [],
    ...fields,
  };
}

function ticket(key, fields) {
  return {
    id: `id-${key}`,
    key,
    title: `Ticket ${key}`,
    status: "todo",
    priority: "none",
    labels: [],
    createdAt: at,
    updatedAt: at,
    description: "",
    checklist: [],
    attachments: [],
    references: [],
    activity: [],
    historyIncomplete: false,
    unknownKeys: [],
    recordDiagnostics: [],
    ...fields,
  };
}

// A hand-edited file cut at the desktop program's limit.
const line = "status: in_progress # a line of a long hand-edited file, sixty four\n";
const raw = line.repeat(Math.ceil(262_144 / line.length)).slice(0, 262_144);
const rawLines = raw.split("\n").length;

const events = Array.from({ length: 1000 }, (_, n) => ({
  id: `evt_${String(n).padStart(8, "0")}`,
  kind: n === 0 ? "create" : n % 3 === 0 ? "comment" : "update",
  occurredAt: new Date(Date.parse(at) + n * 60_000).toISOString(),
  actor: n % 2 === 0 ? { type: "human", id: "local" } : { type: "agent", id: "builder", name: "Builder" },
  changes: n % 3 === 0 ? [] : [{ field: "status", from: "todo", to: "in_progress" }],
  body: n % 3 === 0 ? `A comment with **some** Markdown, number ${n}, and a [link](https://example.com/${n}).` : "",
}));
const comments = events.filter((event) => event.kind === "comment").length;
const checklist = Array.from({ length: 200 }, (_, n) => ({ id: `ck_${String(n).padStart(8, "0")}`, text: `Item number ${n}`, checked: n % 2 === 0 }));

const paragraph = "A paragraph of a long description with *emphasis*, `code` and a [link](https://example.com/page).\n\n";
const longDescription = paragraph.repeat(Math.ceil(100_000 / paragraph.length)).slice(0, 100_000);

const scene = {
  project,
  rows: [
    { state: "degraded", key: "TW-1", contentHash: hash, relativePath: ".tarnwick/tickets/TW-1/ticket.md", byteLength: 300_000, readOnly: false, diagnostic: { code: "parse_failed", message: "Frontmatter is not closed", line: 2000 } },
    row("TW-2", "A long history", { checklistCount: 200, checkedCount: 100, commentCount: comments }),
    row("TW-3", "A long description"),
  ],
  details: {
    "TW-1": detail("TW-1", undefined, { raw, rawTruncated: true, byteLength: 300_000, diagnostic: { code: "parse_failed", message: "Frontmatter is not closed", line: 2000 } }),
    "TW-2": detail("TW-2", ticket("TW-2", { title: "A long history", checklist, activity: events })),
    "TW-3": detail("TW-3", ticket("TW-3", { title: "A long description", description: longDescription })),
  },
};

// ---- Measuring ------------------------------------------------------------------------------

/**
 * Starts watching the page until each selector matches its count: resolves
 * with the time from the read's answer to the frame after that.
 */
function watchDrawn(page, wanted) {
  return page.evaluate((wanted) => {
    return new Promise((resolve) => {
      const check = () => {
        if (!wanted.every(([selector, count]) => document.querySelectorAll(selector).length === count)) return false;
        requestAnimationFrame(() => resolve(performance.now() - window.__readAnsweredAt));
        return true;
      };
      const observer = new MutationObserver(() => {
        if (check()) observer.disconnect();
      });
      observer.observe(document.body, { childList: true, subtree: true, characterData: true });
    });
  }, wanted);
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(1)} ms`;

const { base, browser, close } = await openBuiltPage();
const failures = [];
const check = (ok, text) => {
  console.log(`${ok ? "ok  " : "FAIL"} ${text}`);
  if (!ok) failures.push(text);
};

async function freshPage() {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript(installHost, scene);
  const page = await context.newPage();
  page.on("pageerror", (error) => failures.push(`page error: ${error.message}`));
  await page.goto(base);
  await page.waitForSelector('[data-ticket-key="TW-3"]');
  return { context, page };
}

/** Opens a ticket's panel from its card, timed from the read's answer until it shows what is wanted. */
async function timeOpening(key, wanted) {
  const { context, page } = await freshPage();
  const drawn = watchDrawn(page, wanted);
  await page.click(`[data-ticket-key="${key}"]`);
  const spent = await drawn;
  await context.close();
  return spent;
}


async function profiled(key, wanted, name) {
  const { context, page } = await freshPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 100 });
  await browser.startTracing(page, { categories: ["devtools.timeline", "disabled-by-default-devtools.timeline"] });
  await cdp.send("Profiler.start");
  const drawn = watchDrawn(page, wanted);
  await page.click(`[data-ticket-key="${key}"]`);
  const spent = await drawn;
  const { profile } = await cdp.send("Profiler.stop");
  const trace = JSON.parse((await browser.stopTracing()).toString());
  await context.close();
  // self time per function
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const self = new Map();
  const dt = profile.timeDeltas;
  profile.samples.forEach((id, i) => {
    const n = byId.get(id);
    const f = n.callFrame;
    const k = `${f.functionName || "(anon)"} ${f.url.split("/").pop()}:${f.lineNumber}`;
    self.set(k, (self.get(k) ?? 0) + (dt[i + 1] ?? 0) / 1000);
  });
  console.log(`== ${name}: ${spent.toFixed(1)} ms`);
  [...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, 25).forEach(([k, v]) => console.log(`  ${v.toFixed(1).padStart(7)} ${k}`));
  const totals = new Map();
  for (const e of trace.traceEvents) {
    if (e.ph !== "X" || e.dur === undefined) continue;
    totals.set(e.name, (totals.get(e.name) ?? 0) + e.dur / 1000);
  }
  for (const e of trace.traceEvents) if (e.name === "Layout" && e.dur > 5000) console.log("  layout", (e.dur/1000).toFixed(1), JSON.stringify(e.args?.beginData ?? {}).slice(0,200), JSON.stringify(e.args?.endData ?? {}).slice(0, 100));
  for (const e of trace.traceEvents) if (e.name === "UpdateLayoutTree" && e.dur > 5000) console.log("  style", (e.dur/1000).toFixed(1), JSON.stringify(e.args ?? {}).slice(0,200));
  {
    const main = trace.traceEvents.filter((e) => e.name === "RunTask" && e.dur > 8000);
    const t0 = main.length ? main[0].ts : 0;
    const tid = new Map(); for (const e of main) tid.set(e.tid, (tid.get(e.tid) ?? 0) + 1);
    for (const e of main) {
      const kids = trace.traceEvents.filter((k) => k.tid === e.tid && k.ph === "X" && k.ts >= e.ts && k.ts + (k.dur ?? 0) <= e.ts + e.dur && k !== e && k.dur > 3000).map((k) => `${k.name}:${(k.dur/1000).toFixed(0)}${k.args?.data?.functionName ? "("+k.args.data.functionName+")" : ""}${k.args?.data?.url ? "("+k.args.data.url.split("/").pop()+")" : ""}`).slice(0, 10);
      console.log(`  task tid=${e.tid} +${((e.ts - t0)/1000).toFixed(0)} ${(e.dur/1000).toFixed(1)}ms ${kids.join(" ")}`);
    }
  }
  console.log("  trace:");
  [...totals.entries()].sort((a, b) => b[1] - a[1]).slice(0, 20).forEach(([k, v]) => console.log(`  ${v.toFixed(1).padStart(7)} ${k}`));
}
try {
  for (let r = 0; r < 2; r++) {
  await profiled("TW-2", [[".ticket-panel .checklist-row", 200], [".ticket-panel .timeline-entry", 40]], "long ticket");
  await profiled("TW-1", [[".raw-file .raw-line", rawLines]], "raw");
  }
} finally { await close(); }
