// The Updates pane in Chromium on the real update commands, with a scripted
// updater behind them (the test host is no app bundle): a forced check, a
// download reporting on its channel, the restart while a save is in flight,
// and the automatic check under a fake clock.
import type { Page } from "playwright-core";
import { harnessPerFile, type Harness } from "./browser";
import { callsOf, exactly, projectOnScreen, storePreferences, storedPreferences } from "./sidebar-steps";

const { harness: current, open: openPage } = harnessPerFile({ scriptedUpdater: true });
let harness: Harness;
// A step that waits in vain fails on its own line, well before the test's time-out.
const open: typeof openPage = async (options) => {
  const wired = await openPage(options);
  wired.page.setDefaultTimeout(20_000);
  return wired;
};
beforeAll(async () => {
  harness = current();
  await harness.host.seed({ name: "Updates", key: "UP", tickets: 1 });
});

const settings = (page: Page) => page.getByRole("region", { name: exactly("Project settings") });
const DAY_MS = 86_400_000;

async function openUpdates(page: Page) {
  await projectOnScreen(page, "Updates");
  await page.locator("[data-ticket-key]").first().waitFor();
  await page.keyboard.press("Control+Comma");
  await settings(page).getByRole("tab", { name: "Updates" }).click();
}

describe("checking, downloading and restarting", () => {
  it("finds a release, downloads it with progress, and offers the restart", async () => {
    await harness.host.scriptUpdater({
      check: { version: "0.5.0", date: "2026-03-01", notes: "## Fixes\n\nFaster boards." },
      download: { chunks: [[524_288, 2_097_152]] },
    });
    const { page } = await open();
    await openUpdates(page);
    const pane = settings(page);
    // Nothing was ever checked, so the page's first idle moment checks on its own.
    const checks = async () => (await callsOf(harness.host, "check_for_update")).map((call) => call.arguments);
    await expect.poll(checks).toEqual([{ force: false }]);
    await pane.getByRole("button", { name: "Check now" }).click();
    await expect.poll(checks).toEqual([{ force: false }, { force: true }]);
    await pane.getByRole("heading", { name: "0.5.0 is available" }).waitFor();
    await expect(pane.getByText("Released 2026-03-01").count()).resolves.toBe(1);

    // The answer waits while the frames already sent show the progress.
    await harness.host.answers("download_update", { hold: true });
    await pane.getByRole("button", { name: "Update" }).click();
    await pane.getByText("Downloading… 512 KB of 2.0 MB").waitFor();
    await expect(pane.getByRole("progressbar", { name: "Download progress" }).getAttribute("value")).resolves.toBe(
      "0.25",
    );
    await harness.host.answers("download_update", { hold: false });
    await pane.getByText("Downloaded and verified.").waitFor();
    await pane.getByRole("button", { name: "Restart to update" }).waitFor();
    expect(await harness.host.scriptUpdater()).toMatchObject({ downloads: 1 });
  });

  it("still asks to restart during a save, and waits when the back end says a save is in flight", async () => {
    const { page } = await open();
    await openUpdates(page);
    const pane = settings(page);
    // The status of the last page lives on in the back end.
    await pane.getByText("Downloaded and verified.").waitFor();

    await harness.host.answers("update_project_theme", { hold: true });
    await pane.getByRole("tab", { name: "Theme" }).click();
    await pane.locator(".theme-choice", { hasText: "Slate" }).click();
    await pane.getByRole("tab", { name: "Updates" }).click();
    const restart = pane.getByRole("button", { name: "Restart to update" });
    await pane.getByText("Waiting for a save to finish.").waitFor();
    await expect(restart.getAttribute("aria-disabled")).resolves.toBe("true");

    await harness.host.failNext("install_update", {
      code: "conflict",
      message: "Tarnwick is still saving. The restart will wait for it.",
      recoverable: true,
      context: { reason: "writeInFlight", writesInFlight: "1" },
    });
    // Marked unavailable, not disabled: a press still goes out.
    await restart.focus();
    await page.keyboard.press("Enter");
    await expect.poll(async () => (await callsOf(harness.host, "install_update")).length).toBe(1);
    await pane.getByText("Restart is waiting for a save to finish.").waitFor();
    await harness.host.answers("update_project_theme", { hold: false });
  });
});

describe("the automatic check", () => {
  const NOW = Date.parse("2026-12-16T09:00:00.000Z");

  it.each([
    { age: "23 h", ageMs: DAY_MS - 3_600_000, checks: [] as unknown[], sends: "no check" },
    { age: "24 h", ageMs: DAY_MS, checks: [{ force: false }], sends: "one unforced check" },
  ])("with a last check $age old sends $sends", async ({ ageMs, checks }) => {
    await harness.host.scriptUpdater({ check: null });
    const stored = await storedPreferences(harness.host);
    await storePreferences(harness.host, {
      ...stored,
      updates: { lastCheckedAt: new Date(NOW - ageMs).toISOString() },
    });
    await harness.host.clearCalls();
    const { page } = await open({ beforeLoad: (p) => p.clock.install({ time: NOW }) });
    await projectOnScreen(page, "Updates");
    await expect.poll(async () => (await callsOf(harness.host, "update_status")).length).toBe(1);
    // Past the idle callback's time-out: the first run is over.
    await page.clock.runFor(6_000);
    if (checks.length > 0)
      await expect.poll(async () => (await callsOf(harness.host, "check_for_update")).length).toBe(1);
    expect((await callsOf(harness.host, "check_for_update")).map((call) => call.arguments)).toEqual(checks);
  });
});
