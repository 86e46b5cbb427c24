// What the shell does with the window, in Chromium on the real command layer:
// a file dropped outside any drop zone is neither opened nor sent, typing in
// the filter writes the view settings once things are quiet (and at once
// when the page is left before they are), and the window
// coming back refreshes the open project once, and what the page reports
// follows an outside edit.
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { VisibleUiProbe } from "../../src/model/records";
import { harnessPerFile } from "./browser";
import { cli } from "./cli";
import {
  PATIENCE,
  boardShows,
  callsOf,
  command,
  firstProbe,
  framesDrawn,
  sharedPage,
  storePreferences,
} from "./shell-steps";
import type { SeededProject } from "./test-host";

const { harness, open } = harnessPerFile();
const shared = sharedPage(harness);

let seeded: SeededProject;
beforeAll(async () => {
  seeded = await harness().host.seed({ name: "Window", key: "WIN", tickets: 2 });
});
beforeEach(async () => {
  await storePreferences(harness().host, { projectWorkspaces: {}, activeProjectId: seeded.project.id });
});

const TITLES = ["Seeded ticket 1", "Seeded ticket 2"];

/** A page showing the board, its start-up's calls all answered: the shared one loaded again, or one of its own. */
async function openBoard(own = false, titles = TITLES) {
  const host = harness().host;
  await host.clearCalls();
  const wired = own ? await open() : shared();
  if (!own) await wired.page.reload();
  await boardShows(wired.page, titles);
  // The start-up's calls are done: its report of the rows went out, and every call was answered.
  expect((await firstProbe(host)).rowCount).toBe(titles.length);
  await expect.poll(async () => (await host.calls()).every((call) => call.answeredMs > 0), PATIENCE).toBe(true);
  return wired;
}

describe("a file dropped on the window", () => {
  it.each([
    { target: "a card", selector: "[data-ticket-key]" },
    { target: "the header", selector: ".content-header" },
    { target: "the sidebar", selector: ".side-panel" },
  ])("on $target leaves the page where it is and sends nothing", async ({ selector }) => {
    const { page } = await openBoard();
    const url = page.url();
    // Heard on the window after the page's own handlers.
    await page.evaluate(() => {
      const seen: string[] = [];
      (window as unknown as { __drags: string[] }).__drags = seen;
      for (const type of ["dragover", "drop"]) {
        window.addEventListener(type, (event) => {
          const drag = event as DragEvent;
          const files = drag.dataTransfer?.types.includes("Files") ?? false;
          seen.push(`${type} ${files ? "files" : "no files"} ${drag.defaultPrevented ? "refused" : "let through"}`);
        });
      }
    });
    const folder = mkdtempSync(join(tmpdir(), "tarnwick-drop-"));
    const file = join(folder, "notes.txt");
    writeFileSync(file, "dropped from the file manager\n");
    const box = (await page.locator(selector).first().boundingBox())!;
    const at = { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + Math.min(box.height / 2, 20)) };
    await harness().host.clearCalls();

    // A real drag from outside the page, as the system hands it to the view.
    const cdp = await page.context().newCDPSession(page);
    const data = { items: [], files: [file], dragOperationsMask: 1 | 2 | 16 };
    for (const type of ["dragEnter", "dragOver", "drop"] as const) {
      await cdp.send("Input.dispatchDragEvent", { type, ...at, data });
    }
    await cdp.detach();
    await framesDrawn(page);

    // The web view opens a dropped file unless the page refuses the drag over it.
    const drags = await page.evaluate(() => (window as unknown as { __drags: string[] }).__drags);
    expect(drags.length).toBeGreaterThan(0);
    expect(drags.filter((drag) => !drag.endsWith("files refused"))).toEqual([]);
    expect(page.url()).toBe(url);
    await boardShows(page, TITLES);
    expect((await harness().host.calls()).map((call) => call.command)).toEqual([]);
  });
});

describe("the filter field", () => {
  it("writes the view settings once, 150 ms after the last of ten keystrokes", async () => {
    // Its clock stays installed: a page of its own.
    const { page } = await openBoard(true);
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 1000);
    await harness().host.clearCalls();

    const field = page.getByRole("textbox", { name: "Filter tickets" });
    await field.click();
    await field.pressSequentially("Seeded tic");
    await expect(field.inputValue()).resolves.toBe("Seeded tic");
    // The page's timers stand still: only the clock's advance can fire the write.
    expect(await callsOf(harness().host, "write_preferences")).toEqual([]);

    await page.clock.runFor(149);
    expect(await callsOf(harness().host, "write_preferences")).toEqual([]);
    await page.clock.runFor(1);
    await expect.poll(async () => (await callsOf(harness().host, "write_preferences")).length, PATIENCE).toBe(1);
    await page.clock.runFor(1000);
    const writes = await callsOf(harness().host, "write_preferences");
    expect(writes).toHaveLength(1);
    expect(writes[0]!.arguments).toMatchObject({
      document: {
        projectWorkspaces: { [seeded.project.id]: { filterQuery: "Seeded tic" } },
        activeProjectId: seeded.project.id,
      },
    });
    // What the program stores is what the page sent.
    expect(await command(harness().host, "read_preferences")).toMatchObject({
      projectWorkspaces: { [seeded.project.id]: { filterQuery: "Seeded tic" } },
    });
    await storePreferences(harness().host, { projectWorkspaces: {}, activeProjectId: seeded.project.id });
  });
});

describe("a view change just before the page goes", () => {
  it("is written as the page is left, within the pause, and the page comes back on it", async () => {
    const { page } = await openBoard(true);
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 1000);
    await harness().host.clearCalls();
    await page.getByRole("group", { name: "View" }).getByRole("button", { name: "List" }).click();
    // The page's timers stand still: the pause never ends before the page goes.
    expect(await callsOf(harness().host, "write_preferences")).toEqual([]);
    // What a reload or a close tells the page first. Sent here by hand: the
    // driver drops a binding call made while the page unloads, which the
    // page's own pagehide would make.
    await page.evaluate(() => window.dispatchEvent(new PageTransitionEvent("pagehide", { persisted: false })));
    await expect
      .poll(
        async () =>
          (await command<{ projectWorkspaces?: object }>(harness().host, "read_preferences")).projectWorkspaces,
        PATIENCE,
      )
      .toEqual({ [seeded.project.id]: { view: "list" } });
    await page.reload();
    await page.locator(".workspace-view.list-view").waitFor();
  });
});

describe("the window coming back", () => {
  it("refreshes the open project once for focus and visibility together, and again on a later return", async () => {
    const { page } = await openBoard();
    const host = harness().host;
    await host.clearCalls();
    const comeBack = () =>
      page.evaluate(() => {
        window.dispatchEvent(new Event("focus"));
        document.dispatchEvent(new Event("visibilitychange"));
        return document.visibilityState;
      });

    expect(await comeBack()).toBe("visible");
    await expect.poll(async () => (await callsOf(host, "rebuild_index")).length, PATIENCE).toBe(1);
    await expect.poll(async () => (await callsOf(host, "rebuild_index"))[0]!.answeredMs > 0, PATIENCE).toBe(true);
    await framesDrawn(page);
    const first = await callsOf(host, "rebuild_index");
    expect(first.map((call) => [call.arguments, call.status])).toEqual([
      [{ projectId: seeded.project.id, reason: "resume" }, 200],
    ]);
    await boardShows(page, TITLES);

    await comeBack();
    await expect.poll(async () => (await callsOf(host, "rebuild_index")).length, PATIENCE).toBe(2);
    await framesDrawn(page);
    expect(await callsOf(host, "rebuild_index")).toHaveLength(2);
  });
});

describe("what the page reports", () => {
  it("reports the rows again when an outside edit arrives, with the event's number", async () => {
    const { page } = await openBoard();
    const host = harness().host;
    await host.clearCalls();
    await cli(seeded.project.rootPath, ["ticket", "edit", seeded.keys[0]!, "--title", "Renamed from outside"], {
      agentId: "agent-7f3",
      agentName: "Build agent",
    });
    await boardShows(page, ["Renamed from outside", "Seeded ticket 2"]);
    await page
      .getByText(/updated by Build agent/)
      .first()
      .waitFor({ timeout: PATIENCE.timeout });

    let probe: VisibleUiProbe | undefined;
    await expect
      .poll(async () => {
        const reports = await callsOf(host, "report_visible_ui");
        probe = (reports.at(-1)?.arguments as { probe: VisibleUiProbe } | undefined)?.probe;
        return probe?.rowTitles.slice().sort();
      }, PATIENCE)
      .toEqual(["Renamed from outside", "Seeded ticket 2"]);
    expect(probe).toMatchObject({ projectId: seeded.project.id, rowCount: 2 });
    expect(probe!.lastSequence).toBeGreaterThan(0);
  });

  it("still shows outside edits live after the page changed the project's theme", async () => {
    const { page } = await openBoard(false, ["Renamed from outside", "Seeded ticket 2"]);
    await page.keyboard.press("Control+k");
    await page.getByRole("option", { name: /Change project theme/ }).click();
    await page.getByRole("option", { name: /Clay/ }).click();
    await expect
      .poll(() => page.evaluate(() => document.documentElement.getAttribute("data-tw-theme")), PATIENCE)
      .toBe("clay");
    // The page reads the restarted project afresh; the edit comes once that engine is watching.
    await expect
      .poll(async () => {
        const commands = (await harness().host.calls())
          .filter((call) => call.answeredMs > 0)
          .map((call) => call.command);
        const written = commands.indexOf("update_project_theme");
        return written >= 0 && commands.slice(written).includes("open_project");
      }, PATIENCE)
      .toBe(true);

    await cli(seeded.project.rootPath, ["ticket", "edit", seeded.keys[1]!, "--title", "After the new theme"]);
    await boardShows(page, ["Renamed from outside", "After the new theme"]);
    await page
      .getByText(/changed on disk/)
      .first()
      .waitFor({ timeout: PATIENCE.timeout });
  });
});
