// Which project the page opens when it starts, in Chromium on the real
// command layer: the stored project when it can be reached, else the first
// that can, else the first listed shown as unreachable; and a project whose
// folder goes away and comes back while the page is open.
import { harnessPerFile } from "./browser";
import {
  boardShows,
  callsOf,
  firstProbe,
  framesDrawn,
  moveAway,
  moveBack,
  sharedPage,
  storePreferences,
  PATIENCE,
} from "./shell-steps";
import type { SeededProject } from "./test-host";

const { harness } = harnessPerFile();
const shared = sharedPage(harness);

/**
 * Before a test arranges the host: the document the last test left behind
 * may still be starting on a busy machine, and a preference write or a call
 * of its own would land after the arranging.
 */
async function leave() {
  await shared().leave();
}

/** The page loaded again on what the test arranged. */
async function load() {
  const wired = shared();
  await wired.page.reload();
  return wired;
}

describe("with no project registered", () => {
  it("shows the welcome screen and reports nothing", async () => {
    const host = harness().host;
    await leave();
    await storePreferences(host, { projectWorkspaces: {}, activeProjectId: "no-such-project" });
    await host.clearCalls();
    const { page } = await load();
    await page.getByRole("heading", { name: "Plan with your agents." }).waitFor();
    await framesDrawn(page);
    expect(await page.locator("main.welcome-shell").count()).toBe(1);
    // Its status bar carries the star button alone.
    await page.locator(".welcome-shell .app-statusbar .star-button").waitFor();
    expect(await page.locator(".statusbar-version").count()).toBe(0);
    expect(await callsOf(host, "report_visible_ui")).toEqual([]);
    expect(await callsOf(host, "open_project")).toEqual([]);
  });
});

describe("the project opened at start", () => {
  // Listed in this order; Gone's folder is away in every case.
  let alpha: SeededProject;
  let beta: SeededProject;
  let gone: SeededProject;
  beforeAll(async () => {
    const host = harness().host;
    alpha = await host.seed({ name: "Alpha", key: "ALP", tickets: 1 });
    beta = await host.seed({ name: "Beta", key: "BET", tickets: 2 });
    gone = await host.seed({ name: "Gone", key: "GON", tickets: 1 });
    moveAway(gone.project.rootPath);
  });
  afterAll(() => {
    for (const project of [alpha, beta, gone]) moveBack(project.project.rootPath);
  });

  type Name = "alpha" | "beta" | "gone";
  const project = (name: Name) => ({ alpha, beta, gone })[name];
  const cases: Array<{ stored: Name | "unknown" | "none"; reachable: Name[]; shows: Name; opened: boolean }> = [
    { stored: "alpha", reachable: ["alpha"], shows: "alpha", opened: true },
    { stored: "beta", reachable: ["alpha", "beta"], shows: "beta", opened: true },
    { stored: "gone", reachable: [], shows: "alpha", opened: false },
    { stored: "gone", reachable: ["beta"], shows: "beta", opened: true },
    { stored: "gone", reachable: ["alpha", "beta"], shows: "alpha", opened: true },
    { stored: "unknown", reachable: [], shows: "alpha", opened: false },
    { stored: "unknown", reachable: ["beta"], shows: "beta", opened: true },
    { stored: "none", reachable: ["alpha", "beta"], shows: "alpha", opened: true },
  ];

  it.each(cases)("stored $stored, reachable [$reachable]: $shows", async ({ stored, reachable, shows, opened }) => {
    const host = harness().host;
    await leave();
    for (const name of ["alpha", "beta"] as const) {
      if (reachable.includes(name)) moveBack(project(name).project.rootPath);
      else moveAway(project(name).project.rootPath);
    }
    const activeProjectId =
      stored === "none" ? undefined : stored === "unknown" ? "no-such-project" : project(stored).project.id;
    await storePreferences(host, { projectWorkspaces: {}, ...(activeProjectId ? { activeProjectId } : {}) });
    await host.clearCalls();

    const { page } = await load();
    const expected = project(shows);
    const probe = await firstProbe(host);
    expect(probe.projectId).toBe(expected.project.id);
    await expect.poll(() => page.locator("h1.project-heading").textContent(), PATIENCE).toBe(expected.project.name);
    const openings = (await callsOf(host, "open_project")).map((call) => call.arguments);
    if (opened) {
      expect(probe).toMatchObject({ rowCount: expected.keys.length, viewportWidth: 1280, viewportHeight: 800 });
      expect(probe.rowTitles).toHaveLength(expected.keys.length);
      expect(openings).toEqual([{ projectId: expected.project.id }]);
    } else {
      expect(probe).toMatchObject({ rowCount: 0, rowTitles: [] });
      await page.getByRole("heading", { name: "Folder not found" }).waitFor();
      expect(openings).toEqual([]);
    }
  });

  it("shows the folder panel when the folder goes away, and the board again on focus once it is back", async () => {
    const host = harness().host;
    await leave();
    moveBack(alpha.project.rootPath);
    await storePreferences(host, { projectWorkspaces: {}, activeProjectId: alpha.project.id });
    const { page } = await load();
    await boardShows(page, ["Seeded ticket 1"]);

    moveAway(alpha.project.rootPath);
    await host.clearCalls();
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await page.getByRole("heading", { name: "Folder not found" }).waitFor();
    expect(await page.locator(".unreachable-panel code").textContent()).toBe(alpha.project.rootPath);
    expect(await page.locator(".content-header").count()).toBe(0);
    expect(await page.locator(".error-banner, [role=alert]").count()).toBe(0);

    moveBack(alpha.project.rootPath);
    await host.clearCalls();
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await boardShows(page, ["Seeded ticket 1"]);
    expect(await page.getByRole("heading", { name: "Folder not found" }).count()).toBe(0);
    expect((await host.calls()).map((call) => call.command)).toEqual(
      expect.arrayContaining(["list_projects", "open_project"]),
    );
  });
});
