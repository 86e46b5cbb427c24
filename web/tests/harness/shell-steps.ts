// Steps the shell's flows share: calls of the command layer from the test's
// side (to arrange the registry and the stored preferences before a page
// opens), the first report of what the page shows, and folders that go away
// and come back.
import { existsSync, renameSync } from "node:fs";
import type { Page } from "playwright-core";
import type { Harness, HarnessPage } from "./browser";
import type { VisibleUiProbe } from "../../src/model/records";
import type { LoggedCall, TestHost } from "./test-host";

/** How long a flow waits for the page or the program: long enough for a loaded machine. */
export const PATIENCE = { timeout: 30000, interval: 25 };

/** One command on the command layer, as the page would send it; refusals throw. */
export async function command<T = unknown>(host: TestHost, name: string, args: object = {}): Promise<T> {
  const answer = await host.call(name, JSON.stringify(args));
  if (answer.status !== 200) throw new Error(`${name}: ${answer.status} ${answer.body}`);
  return (answer.body === "" ? null : JSON.parse(answer.body)) as T;
}

/** Replaces the stored preferences document, for the next page to read. */
export function storePreferences(host: TestHost, document: object): Promise<unknown> {
  return command(host, "write_preferences", { document });
}

export async function callsOf(host: TestHost, name: string): Promise<LoggedCall[]> {
  return (await host.calls()).filter((call) => call.command === name);
}

/** The first report of what the page shows since the log was last cleared. */
export async function firstProbe(host: TestHost): Promise<VisibleUiProbe> {
  let found: LoggedCall | undefined;
  await expect
    .poll(async () => {
      found = (await callsOf(host, "report_visible_ui"))[0];
      return found !== undefined;
    }, PATIENCE)
    .toBe(true);
  return (found!.arguments as { probe: VisibleUiProbe }).probe;
}

/** Resolves after the page drew two more frames, so that a report due on the next one has been sent. */
export async function framesDrawn(page: Page): Promise<void> {
  await page.evaluate(
    () =>
      new Promise<void>((resolve) => {
        requestAnimationFrame(() => requestAnimationFrame(() => resolve()));
      }),
  );
}

/** Waits until the page shows cards of exactly the given titles, in any order. */
export async function boardShows(page: Page, titles: string[]): Promise<void> {
  await expect
    .poll(
      () =>
        page.evaluate(() =>
          [...document.querySelectorAll("[data-ticket-key]")]
            .map((row) => row.querySelector("strong")?.textContent ?? "")
            .sort(),
        ),
      PATIENCE,
    )
    .toEqual([...titles].sort());
}

/** A project folder moved out of the way, as when its disk is unmounted. */
export function moveAway(folder: string): void {
  if (existsSync(folder)) renameSync(folder, `${folder}.away`);
}

export function moveBack(folder: string): void {
  if (existsSync(`${folder}.away`)) renameSync(`${folder}.away`, folder);
}

/**
 * One page for the cases of a describe, loaded again (`reload`) between
 * them: a fresh context costs several times a reload. Checked clean after
 * each case and closed after the last.
 */
export function sharedPage(harness: () => Harness): () => HarnessPage {
  let wired: HarnessPage | undefined;
  beforeAll(async () => {
    wired = await harness().open();
  });
  afterEach(() => {
    wired?.assertClean();
  });
  afterAll(async () => {
    await wired?.close();
  });
  return () => {
    if (!wired) throw new Error("the shared page opens in beforeAll");
    return wired;
  };
}
