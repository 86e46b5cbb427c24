// The Updates pane across restarts of the program: each run is a test host
// of its own on one work folder (its data folder keeps the registry, the
// preferences and the update path's record of its last check), with a
// scripted updater and a Chromium page on it. A new start claims the latest
// version only when the last check's answer said so; a verified download
// keeps its restart through a failed check, and is not offered after a start,
// which no longer holds it.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { Harness } from "./browser";
import type { TestHost, UpdaterScript } from "./test-host";
import { callsOf, exactly, projectOnScreen, storePreferences, storedPreferences } from "./sidebar-steps";

const LATEST = "You’re on the latest version.";
let work: string;
let seeded = false;

beforeAll(() => {
  work = mkdtempSync(join(tmpdir(), "tarnwick-updates-restart-"));
});
afterAll(() => rmSync(work, { recursive: true, force: true }));

const settings = (page: Page) => page.getByRole("region", { name: exactly("Project settings") });

/**
 * One run of the program: a host on the work folder with its updater
 * scripted and automatic checks as given, a page on it with the Updates pane
 * open, the steps, and the end of both.
 */
async function run(
  { script, automatic }: { script: UpdaterScript; automatic: boolean },
  steps: (page: Page, host: TestHost) => Promise<void>,
): Promise<void> {
  const harness = await Harness.start({ scriptedUpdater: true, workFolder: work });
  try {
    const host = harness.host;
    if (!seeded) await host.seed({ name: "Restarts", key: "RS", tickets: 1 });
    seeded = true;
    await host.scriptUpdater(script);
    const stored = await storedPreferences(host);
    const updates = (stored.updates ?? {}) as Record<string, unknown>;
    await storePreferences(host, { ...stored, updates: { ...updates, automatic } });
    await host.clearCalls();
    const wired = await harness.open();
    try {
      const { page } = wired;
      page.setDefaultTimeout(20_000);
      await projectOnScreen(page, "Restarts");
      await page.locator("[data-ticket-key]").first().waitFor();
      await page.keyboard.press("Control+Comma");
      await settings(page).getByRole("tab", { name: "Updates" }).click();
      await steps(page, host);
      wired.assertClean();
    } finally {
      await wired.close();
    }
  } finally {
    await harness.stop();
  }
}

// Every test starts the program several times over: a host and a Chromium each.
const RUNS_MS = 300_000;
const checks = async (host: TestHost) => (await callsOf(host, "check_for_update")).map((call) => call.arguments);

it(
  "after a start, claims the latest version only when the last check said so",
  async () => {
    // Run 1 finds 0.5.0.
    await run({ script: { check: { version: "0.5.0" } }, automatic: false }, async (page, host) => {
      const pane = settings(page);
      await pane.getByRole("button", { name: "Check now" }).click();
      await pane.getByRole("heading", { name: "0.5.0 is available" }).waitFor();
      expect(await checks(host)).toEqual([{ force: true }]);
    });

    // Run 2 holds no answer: the last check's time and Check now, no claim and
    // no request; a check then finds nothing newer.
    await run({ script: { check: null }, automatic: false }, async (page, host) => {
      const pane = settings(page);
      await pane.getByText("Last checked just now").waitFor();
      await expect(pane.getByText(LATEST).count()).resolves.toBe(0);
      await expect(pane.getByRole("heading", { name: "0.5.0 is available" }).count()).resolves.toBe(0);
      expect(await checks(host)).toEqual([]);
      await pane.getByRole("button", { name: "Check now" }).click();
      await pane.getByText(LATEST).waitFor();
    });

    // Run 3 takes back that answer: the claim, with no request.
    await run({ script: { check: { version: "0.6.0" } }, automatic: false }, async (page, host) => {
      const pane = settings(page);
      await pane.getByText(LATEST).waitFor();
      await pane.getByText("Last checked just now").waitFor();
      expect(await checks(host)).toEqual([]);
    });
  },
  RUNS_MS,
);

it(
  "keeps the restart of a verified download through a failed check, and checks again at the next start",
  async () => {
    // Run 4: found, downloaded and verified; then a check fails.
    await run(
      { script: { check: { version: "0.5.0" }, download: { chunks: [[1024, 1024]] } }, automatic: false },
      async (page, host) => {
        const pane = settings(page);
        await pane.getByRole("button", { name: "Check now" }).click();
        await pane.getByRole("button", { name: "Update", exact: true }).click();
        await pane.getByText("Downloaded and verified.").waitFor();
        await host.scriptUpdater({ check: "offline" });
        await pane.getByRole("button", { name: "Check now" }).click();
        await pane.getByText("Couldn’t check for updates.").waitFor();
        await pane.getByText("Downloaded and verified.").waitFor();
        await pane.getByRole("button", { name: "Restart to update" }).waitFor();
        expect(await checks(host)).toEqual([{ force: true }, { force: true }]);
      },
    );

    // Run 5 holds neither the archive nor an answer: the automatic check asks at
    // once, though the last successful one is minutes old, and the release is
    // offered for download again.
    await run({ script: { check: { version: "0.5.0" } }, automatic: true }, async (page, host) => {
      const pane = settings(page);
      await page.getByRole("button", { name: "Update to Tarnwick 0.5.0" }).waitFor();
      await pane.getByRole("heading", { name: "0.5.0 is available" }).waitFor();
      await pane.getByRole("button", { name: "Update", exact: true }).waitFor();
      await expect(pane.getByRole("button", { name: "Restart to update" }).count()).resolves.toBe(0);
      await expect(pane.getByText(LATEST).count()).resolves.toBe(0);
      expect(await checks(host)).toEqual([{ force: false }]);
    });
  },
  RUNS_MS,
);
