#!/usr/bin/env node
// The command palette in Chromium over a project of 10,000 tickets, under the
// page's own build and policy with a scripted host: the work of ⌘K until the
// palette is drawn, and of a keystroke in its input (digits that name a
// ticket key, so the lead row looks through every ticket), each measured
// from the key event to the end of the layout of what it changed (the task
// that follows it, with layout forced), and, for context, to the next frame.
// Prints the median and worst of each; exits 1 when the median work crosses
// one frame (16 ms): on a shared machine a single sample can be descheduled.
//
//   node bench/palette-browser.mjs
//   PALETTE_TICKETS=20 node bench/palette-browser.mjs   (the same over a small project)
import { openBuiltPage } from "./built-page.mjs";

const FRAME_MS = 16;
const SAMPLES = 15;
// The scripted host, run in the page before its bundle.
function installHost(scene) {
  let listener = 1;
  const answers = {
    list_projects: () => [scene.project],
    home_dir: () => "/home/ada",
    open_project: () => ({
      project: scene.project,
      tickets: scene.tickets,
      generation: 1,
      rebuiltInMs: 3,
      sequence: 0,
    }),
    rebuild_index: () => answers.open_project(),
    read_preferences: () => ({ commandLinePrompted: true }),
    write_preferences: () => null,
    report_visible_ui: () => null,
    command_line_status: () => ({
      state: "unavailable",
      sourcePath: null,
      linkPath: "/usr/local/bin/tarnwick",
      currentTarget: null,
      manualCommand: null,
    }),
    update_status: () => ({ state: "unavailable", currentVersion: "0.4.0", available: null, downloaded: false }),
    star_count: () => null,
    search_tickets: () => ({ tickets: scene.tickets.slice(0, 100) }),
    "plugin:event|listen": () => listener++,
    "plugin:event|unlisten": () => null,
  };
  const later = (value) => new Promise((resolve) => setTimeout(() => resolve(value), 0));
  window.__TARNWICK_HOST__ = {
    attachmentBase: "http://tarnwick-attachment.localhost/",
    onMessage: () => () => undefined,
    async invoke(command, body) {
      const args = typeof body === "string" && body !== "" ? JSON.parse(body) : {};
      const answer = answers[command];
      if (!answer) return later({ status: 400, contentType: "text/plain", body: `Command ${command} not found` });
      return later({ status: 200, contentType: "application/json", body: JSON.stringify(answer(args) ?? null) });
    },
  };
}

const statuses = ["backlog", "todo", "in_progress", "in_review", "done", "canceled"];
const tickets = Array.from({ length: Number(process.env.PALETTE_TICKETS ?? 10_000) }, (_, index) => {
  const n = index + 1;
  return {
    state: "indexed",
    key: `TW-${n}k`,
    id: `id-${n}`,
    title: `Ticket ${n} about ${["imports", "dates", "panels", "labels"][n % 4]}`,
    status: statuses[n % 6],
    priority: ["urgent", "p1", "p2", "p3", "p4", "none"][n % 6],
    labels: [],
    createdAt: "2026-01-10T08:00:00.000Z",
    updatedAt: "2026-01-10T08:00:00.000Z",
    checkedCount: 0,
    checklistCount: 0,
    commentCount: 0,
    attachmentCount: 0,
    contentHash: "0".repeat(64),
    relativePath: `.tarnwick/tickets/TW-${n}k/ticket.md`,
  };
});
const project = {
  id: "atlas",
  name: "Atlas",
  rootPath: "/home/ada/code/atlas",
  key: "TW",
  theme: "indigo",
  starred: false,
  reachable: true,
  order: 0,
  labels: {},
  properties: {
    type: { enabled: false, values: {} },
    due: { enabled: true, attentionDays: 3 },
    start: { enabled: false },
    estimate: { enabled: false, system: "tshirt", values: ["s", "m", "l"], hoursPerDay: 8, daysPerWeek: 5 },
  },
};

const { base, browser, close } = await openBuiltPage();
const failures = [];
const spread = (times) => {
  const sorted = [...times].sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], worst: sorted.at(-1) };
};
const figures = (name, work, frames) => {
  const done = spread(work);
  const framed = spread(frames);
  const ok = done.median < FRAME_MS;
  console.log(
    `${ok ? "ok  " : "FAIL"} ${name}: work median ${done.median.toFixed(1)} ms, worst ${done.worst.toFixed(1)} ms ` +
      `of ${work.length} (bound ${FRAME_MS}); to the next frame median ${framed.median.toFixed(1)} ms, worst ${framed.worst.toFixed(1)} ms`,
  );
  if (!ok) failures.push(name);
};
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript(installHost, { project, tickets });
  const page = await context.newPage();
  page.on("pageerror", (error) => failures.push(`page error: ${error.message}`));
  await page.goto(base);
  await page.waitForSelector("[data-ticket-key]");

  const measured = await page.evaluate(async (samples) => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    // The next task: what React committed for a discrete event is in the
    // document by then; reading a size forces its style and layout.
    const channel = new MessageChannel();
    const settled = () =>
      new Promise((resolve) => {
        channel.port1.onmessage = () => {
          void document.body.offsetHeight;
          resolve();
        };
        channel.port2.postMessage(null);
      });
    const press = (target, init) =>
      target.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }));
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    const out = { opens: [], openFrames: [], keystrokes: [], keystrokeFrames: [] };
    for (let sample = 0; sample < samples; sample += 1) {
      document.body.focus();
      const start = performance.now();
      press(document.body, { key: "k", code: "KeyK", ctrlKey: true });
      await settled();
      const input = document.querySelector(".palette-input");
      if (input === null) throw new Error("the palette did not open");
      out.opens.push(performance.now() - start);
      await frame();
      out.openFrames.push(performance.now() - start);

      for (const text of [String(9_000 + sample), String(90 + sample)]) {
        const typed = performance.now();
        setter.call(input, text);
        input.dispatchEvent(new Event("input", { bubbles: true }));
        await settled();
        out.keystrokes.push(performance.now() - typed);
        await frame();
        out.keystrokeFrames.push(performance.now() - typed);
      }
      press(input, { key: "Escape", code: "Escape" });
      await frame();
      await frame();
    }
    return out;
  }, SAMPLES);
  const count = tickets.length.toLocaleString("en-US");
  figures(`palette open at ${count} tickets`, measured.opens, measured.openFrames);
  figures(`palette keystroke naming a key at ${count} tickets`, measured.keystrokes, measured.keystrokeFrames);
  await context.close();
} finally {
  await close();
}
if (failures.length > 0) console.error(failures.join("\n"));
process.exit(failures.length > 0 ? 1 : 0);
