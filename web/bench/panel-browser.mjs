#!/usr/bin/env node
// The ticket panel in Chromium, under the page's own build and policy with a
// scripted host: how long from the read_ticket answer to the next frame
// after the panel drew it, for a file of 262,144 bytes that does not parse
// (its raw view, a span per line) and for a ticket of 1,000 activity events
// and 200 checklist items (until it shows, with the first entries of the
// history, and until the whole history is drawn, with the longest task in
// between); and how long one keystroke in a 100 KB description takes to the
// next frame. Prints the figures (medians and
// worst of a few runs); exits 1 when a bound is crossed.
//
//   node bench/panel-browser.mjs
import { openBuiltPage } from "./built-page.mjs";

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
    command_line_status: () => ({
      state: "linked",
      sourcePath: "/opt/t",
      linkPath: "/usr/local/bin/tarnwick",
      currentTarget: "/opt/t",
      manualCommand: null,
    }),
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
const checklist = Array.from({ length: 200 }, (_, n) => ({
  id: `ck_${String(n).padStart(8, "0")}`,
  text: `Item number ${n}`,
  checked: n % 2 === 0,
}));

const paragraph =
  "A paragraph of a long description with *emphasis*, `code` and a [link](https://example.com/page).\n\n";
const longDescription = paragraph.repeat(Math.ceil(100_000 / paragraph.length)).slice(0, 100_000);

const scene = {
  project,
  rows: [
    {
      state: "degraded",
      key: "TW-1",
      contentHash: hash,
      relativePath: ".tarnwick/tickets/TW-1/ticket.md",
      byteLength: 300_000,
      readOnly: false,
      diagnostic: { code: "parse_failed", message: "Frontmatter is not closed", line: 2000 },
    },
    row("TW-2", "A long history", { checklistCount: 200, checkedCount: 100, commentCount: comments }),
    row("TW-3", "A long description"),
  ],
  details: {
    "TW-1": detail("TW-1", undefined, {
      raw,
      rawTruncated: true,
      byteLength: 300_000,
      diagnostic: { code: "parse_failed", message: "Frontmatter is not closed", line: 2000 },
    }),
    "TW-2": detail("TW-2", ticket("TW-2", { title: "A long history", checklist, activity: events })),
    "TW-3": detail("TW-3", ticket("TW-3", { title: "A long description", description: longDescription })),
  },
};

// ---- Measuring ------------------------------------------------------------------------------

/**
 * Starts watching the page until each selector matches at least its count:
 * resolves with the time from the read's answer to the frame after that.
 */
function watchDrawn(page, wanted) {
  return page.evaluate((wanted) => {
    return new Promise((resolve) => {
      const check = () => {
        if (!wanted.every(([selector, count]) => document.querySelectorAll(selector).length >= count)) return false;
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

/** Starts noting the page's long tasks (50 ms and more): their start times and lengths. */
function watchLongTasks(page) {
  return page.evaluate(() => {
    window.__longTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.__longTasks.push({ at: entry.startTime, length: entry.duration });
    }).observe({ type: "longtask" });
  });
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

/**
 * Opens a ticket's panel from its card: the time from the read's answer until
 * the panel shows what `shown` asks, until it holds what `complete` asks (the
 * same by default), and the longest task that ran after the first of them.
 */
async function timeOpening(key, shown, complete = shown) {
  const { context, page } = await freshPage();
  await watchLongTasks(page);
  const drawn = watchDrawn(page, shown);
  const whole = watchDrawn(page, complete);
  await page.click(`[data-ticket-key="${key}"]`);
  const first = await drawn;
  const last = await whole;
  const longest = await page.evaluate(
    (first) =>
      Math.max(
        0,
        ...window.__longTasks
          .filter((task) => task.at + task.length > window.__readAnsweredAt + first)
          .map((task) => task.length),
      ),
    first,
  );
  await context.close();
  return { first, last, longest };
}

try {
  const rawTimes = [];
  const history = [];
  for (let run = 0; run < RUNS; run += 1) {
    rawTimes.push((await timeOpening("TW-1", [[".raw-file .raw-line", rawLines]])).first);
    // Shown: the title, every checklist row and the first entries of the
    // history; the rest of the history is drawn just after, in the background.
    history.push(
      await timeOpening(
        "TW-2",
        [
          [".ticket-panel .checklist-row", 200],
          [".ticket-panel .timeline-entry", 1],
        ],
        [[".ticket-panel .timeline-entry", comments]],
      ),
    );
  }
  console.log(`raw file of 262,144 bytes (${rawLines} lines): ${rawTimes.map(ms).join(", ")}`);
  check(
    median(rawTimes) < 200,
    `raw file drawn, median ${ms(median(rawTimes))}, worst ${ms(Math.max(...rawTimes))} (bound 200 ms)`,
  );
  const firsts = history.map((run) => run.first);
  const lasts = history.map((run) => run.last);
  const longest = history.map((run) => run.longest);
  console.log(`1,000 events and 200 items, shown: ${firsts.map(ms).join(", ")}`);
  console.log(
    `  all ${comments} comments drawn: ${lasts.map(ms).join(", ")}; longest task after it showed: ${longest.map(ms).join(", ")}`,
  );
  check(
    median(firsts) < 150,
    `long ticket shown, median ${ms(median(firsts))}, worst ${ms(Math.max(...firsts))} (bound 150 ms)`,
  );
  check(
    median(longest) < 100,
    `the rest of its history drawn without a task over 100 ms, median ${ms(median(longest))}, worst ${ms(Math.max(...longest))}`,
  );

  const { context, page } = await freshPage();
  await page.click('[data-ticket-key="TW-3"]');
  await page.click('button[aria-label="Edit description"]');
  await page.waitForSelector(".description-editor textarea");
  // Real key presses at the end of the text: each timed from its keydown to the frame after it.
  const length = await page.evaluate(() => {
    const field = document.querySelector(".description-editor textarea");
    field.focus();
    field.setSelectionRange(field.value.length, field.value.length);
    window.__keyTimes = [];
    field.addEventListener("keydown", (event) => {
      requestAnimationFrame(() => setTimeout(() => window.__keyTimes.push(performance.now() - event.timeStamp), 0));
    });
    return field.value.length;
  });
  const typed = "a keystroke or twenty";
  for (let at = 0; at < typed.length; at += 1) {
    await page.keyboard.press(typed[at] === " " ? "Space" : typed[at]);
    await page.waitForFunction((count) => window.__keyTimes.length >= count, at + 1);
  }
  const keystrokes = await page.evaluate(
    (length) => ({
      times: window.__keyTimes,
      length,
      grew: document.querySelector(".description-editor textarea").value.length - length,
    }),
    length,
  );
  if (keystrokes.grew !== typed.length)
    failures.push(`the description took ${keystrokes.grew} of ${typed.length} characters`);
  await context.close();
  const { times } = keystrokes;
  console.log(
    `keystrokes in a ${keystrokes.length}-character description: ${times.map((time) => time.toFixed(1)).join(" ")} ms`,
  );
  check(
    median(times) < 16,
    `a keystroke to the next frame, median ${ms(median(times))}, worst ${ms(Math.max(...times))} (bound 16 ms)`,
  );
} finally {
  await close();
}
if (failures.length > 0) console.error(failures.join("\n"));
process.exit(failures.length > 0 ? 1 : 0);
