#!/usr/bin/env node
// The board and the list in Chromium on the real command layer (the browser
// test host, tests/web_host) over a project of 10,000 tickets (every status,
// 50 unreadable files) at 1180 × 780:
//   - from the open_project answer to the first visible-UI report (bound 300 ms),
//     by the host's own clock, for the board and for the list;
//   - a filter keystroke to the next frame (bound 50 ms);
//   - 200 ticket files changed from outside in one burst: the longest task
//     the page ran while applying them (bound 50 ms);
//   - the one-second clock with 10 live outside-change marks: the script time
//     of each tick, timed in the page, with Chromium's own script counter
//     less a baseline beside it (bound 5 ms).
// Prints the figures; exits 1 when a bound is crossed.
//
//   TARNWICK_WEB_HOST=../build/default/tests/web_host/tarnwick-web-host \
//   TARNWICK_CLI=../build/default/app/tarnwick node bench/views-host-browser.mjs
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { runnerImport } from "vite";

const load = async (path) =>
  (await runnerImport(new URL(path, import.meta.url).pathname, { configFile: false, logLevel: "warn" })).module;
const { Harness } = await load("../tests/harness/browser.ts");
const { cli } = await load("../tests/harness/cli.ts");

const TICKETS = 10_000;
const DEGRADED = 50;
const STATUSES = ["backlog", "todo", "in_progress", "in_review", "done", "canceled"];
// Seven, so that each status gets every priority.
const PRIORITIES = ["urgent", "p1", "p2", "p3", "p4", "none", "p2"];

const failures = [];
const check = (ok, text) => {
  console.log(`${ok ? "ok  " : "FAIL"} ${text}`);
  if (!ok) failures.push(text);
};
const until = async (what, test, timeoutMs = 60000) => {
  const start = Date.now();
  for (;;) {
    const value = await test();
    if (value) return value;
    if (Date.now() - start > timeoutMs) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
};

/** Milliseconds from the open_project answer to the first report after it, by the host's clock. */
async function openToFirstReport(host) {
  return until("the first report", async () => {
    const calls = await host.calls();
    const opened = calls.find((call) => call.command === "open_project" && call.status === 200);
    const report =
      opened && calls.find((call) => call.command === "report_visible_ui" && call.startedMs >= opened.answeredMs);
    return report ? report.startedMs - opened.answeredMs : undefined;
  });
}

const harness = await Harness.start();
try {
  const seedStart = Date.now();
  const { project, keys } = await harness.host.seed({
    name: "Large",
    key: "BIG",
    tickets: TICKETS,
    degraded: DEGRADED,
    statuses: STATUSES,
    priorities: PRIORITIES,
  });
  console.log(`seeding ${TICKETS} tickets through the library: ${((Date.now() - seedStart) / 1000).toFixed(1)} s`);

  // The page's side of the same span: from the moment the snapshot's text
  // reaches the page's bridge (before it is parsed) to the moment the first
  // report is written. The host's clock also counts the harness carrying a
  // snapshot of several megabytes through the browser's debugging channel.
  const wired = await harness.open({
    beforeLoad: (page) =>
      page.addInitScript(() => {
        // Each tick of the one-second clock, timed from its start to the
        // next task (the render it causes runs in between).
        window.__ticks = [];
        const every = window.setInterval;
        window.setInterval = function (run, ms, ...rest) {
          if (ms !== 1000 || typeof run !== "function") return every.call(window, run, ms, ...rest);
          return every.call(
            window,
            () => {
              const start = performance.now();
              run();
              const channel = new MessageChannel();
              channel.port1.onmessage = () => window.__ticks.push(performance.now() - start);
              channel.port2.postMessage(0);
            },
            ms,
          );
        };
        const parse = JSON.parse;
        const stringify = JSON.stringify;
        JSON.parse = function (text, reviver) {
          if (
            typeof text === "string" &&
            text.length > 1_000_000 &&
            window.__snapshotAt === undefined &&
            text.includes('"tickets"')
          ) {
            window.__snapshotAt = performance.now();
          }
          return parse.call(JSON, text, reviver);
        };
        JSON.stringify = function (...args) {
          const text = stringify.apply(JSON, args);
          if (
            window.__snapshotAt !== undefined &&
            window.__reportAt === undefined &&
            typeof text === "string" &&
            text.startsWith('{"probe"')
          ) {
            window.__reportAt = performance.now();
          }
          return text;
        };
      }),
  });
  const { page } = wired;
  await page.setViewportSize({ width: 1180, height: 780 });
  for (const view of ["board", "list"]) {
    if (view === "list") {
      await harness.host.clearCalls();
      await page.getByRole("group", { name: "View" }).getByRole("button", { name: "List" }).click();
      await page.locator(".issue-list [data-ticket-key]").first().waitFor();
      // The choice is written to the preferences after a short quiet wait:
      // reloading before it would bring the board back.
      await until("the view written", async () =>
        (await harness.host.calls()).some((call) => call.command === "write_preferences" && call.status === 200),
      );
      await harness.host.clearCalls();
      await page.reload();
    }
    await page.locator("[data-ticket-key]").first().waitFor({ timeout: 60000 });
    const first = await openToFirstReport(harness.host);
    const inPage = await page.evaluate(() => window.__reportAt - window.__snapshotAt);
    console.log(
      `${view}: open_project answer to the first report by the host's clock, harness transport included: ${first.toFixed(1)} ms`,
    );
    check(
      inPage < 300,
      `${view}: open_project answer to the first visible-UI report, in the page: ${inPage.toFixed(1)} ms (bound 300)`,
    );
    const drawn = await page.locator("[data-ticket-key]").count();
    const bound = view === "board" ? 150 : 60;
    check(drawn <= bound, `${view}: ${drawn} ticket elements drawn (bound ${bound})`);
    if (view === "board") {
      let last = TICKETS - DEGRADED;
      while (STATUSES[(last - 1) % STATUSES.length] !== "todo") last -= 1;
      // Todo's tickets by priority, then key: the last is the highest-numbered todo ticket of priority "none".
      while (PRIORITIES[(last - 1) % PRIORITIES.length] !== "none" || STATUSES[(last - 1) % STATUSES.length] !== "todo")
        last -= 1;
      const lastKey = keys[last - 1];
      const shown = await page
        .locator('section.board-column[aria-label="Todo"] .board-stack')
        .evaluate(async (stack) => {
          stack.scrollTop = stack.scrollHeight;
          await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
          const cards = [...stack.querySelectorAll("[data-ticket-key]")];
          return cards.reduce((lowest, each) => (each.offsetTop > lowest.offsetTop ? each : lowest)).dataset.ticketKey;
        });
      check(
        shown === lastKey,
        `board: the Todo column scrolled to its end shows ${shown} (its last ticket is ${lastKey})`,
      );
      await page.locator('section.board-column[aria-label="Todo"] .board-stack').evaluate((stack) => {
        stack.scrollTop = 0;
      });
    }
    const keystrokes = await page.evaluate(async () => {
      const field = document.querySelector(".filter-field input");
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
      const times = [];
      for (const text of ["s", "se", "see", "seed", "seede", "seeded t", "seeded ti", ""]) {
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
  }

  // Back on the board: ten marks by an agent on cards in sight, then the clock's ticks.
  await page.getByRole("group", { name: "View" }).getByRole("button", { name: "Board" }).click();
  await page.locator(".board [data-ticket-key]").first().waitFor();
  const session = await page.context().newCDPSession(page);
  await session.send("Performance.enable");
  const scriptSeconds = async () =>
    (await session.send("Performance.getMetrics")).metrics.find((metric) => metric.name === "ScriptDuration").value;
  // What the page's script costs without the clock, for a baseline.
  const idleStart = await scriptSeconds();
  await new Promise((resolve) => setTimeout(resolve, 4000));
  const idlePerSecond = ((await scriptSeconds()) - idleStart) * 250;
  // Every seventh ticket is urgent: these ten lead their columns.
  for (const key of Array.from({ length: 10 }, (_, n) => keys[n * 7])) {
    await cli(project.rootPath, ["ticket", "edit", key, "--title", `Marked ${key}`], {
      agentId: "bench",
      agentName: "Bench",
    });
  }
  await until("ten live marks", () =>
    page.evaluate(() => document.querySelectorAll(".ticket-row.acknowledged").length >= 10),
  );
  await new Promise((resolve) => setTimeout(resolve, 1200));
  await page.evaluate(() => window.__ticks.splice(0));
  const ticks = 8;
  const before = await scriptSeconds();
  const started = Date.now();
  await new Promise((resolve) => setTimeout(resolve, ticks * 1000));
  const spentMs = ((await scriptSeconds()) - before) * 1000;
  const seconds = (Date.now() - started) / 1000;
  const perTick = spentMs / seconds - idlePerSecond;
  const timed = (await page.evaluate(() => window.__ticks)).sort((a, b) => a - b);
  console.log(
    `clock with ${await page.locator(".ticket-row.acknowledged").count()} live marks: ${spentMs.toFixed(1)} ms of script over ${seconds.toFixed(1)} s; ` +
      `${idlePerSecond.toFixed(2)} ms a second without it; ticks timed in the page ${timed.map((t) => t.toFixed(1)).join(" ")} ms`,
  );
  const median = timed[Math.floor(timed.length / 2)] ?? Number.NaN;
  check(
    median < 5,
    `a clock tick with 10 live marks: ${median.toFixed(2)} ms in the page, median of ${timed.length} (bound 5)`,
  );
  console.log(
    `a clock tick with 10 live marks, by Chromium's script counter less the baseline: ${perTick.toFixed(2)} ms`,
  );
  // 200 files changed from outside at once; the first leads the Backlog column.
  await page.evaluate(() => {
    window.__longTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.__longTasks.push(entry.duration);
    }).observe({ type: "longtask" });
  });
  await harness.host.clearCalls();
  const burst = keys.slice(0, 200);
  const burstStart = Date.now();
  for (const key of burst) {
    const file = join(project.rootPath, ".tarnwick/tickets", key, "ticket.md");
    writeFileSync(file, readFileSync(file, "utf8").replace(/^title: .*$/m, `title: Changed outside ${key}`));
  }
  // Applied once the page shows a changed title where one of them sits, and the reports stop.
  const shownKey = burst[0];
  await until("the burst on screen", () =>
    page.evaluate(
      (key) => document.querySelector(`[data-ticket-key="${key}"] strong`)?.textContent === `Changed outside ${key}`,
      shownKey,
    ),
  );
  let reports = -1;
  for (;;) {
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const now = (await harness.host.calls()).filter((call) => call.command === "report_visible_ui").length;
    if (now === reports) break;
    reports = now;
  }
  const longTasks = await page.evaluate(() => window.__longTasks);
  const settledMs = Date.now() - burstStart - 1500;
  const longest = longTasks.length === 0 ? 0 : Math.max(...longTasks);
  console.log(
    `200 outside changes: settled within ${settledMs} ms; ${reports} visible-UI reports; long tasks ${JSON.stringify(longTasks.map((t) => Math.round(t)))}`,
  );
  check(
    longest <= 50,
    `200 outside changes in one burst: longest task ${longest.toFixed(0)} ms (bound 50; none listed means none over 50)`,
  );

  wired.assertClean();
  await wired.close();
} finally {
  await harness.stop();
}
if (failures.length > 0) console.error(failures.join("\n"));
process.exit(failures.length > 0 ? 1 : 0);
