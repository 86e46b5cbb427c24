// How the board and the list sit in the window, in Chromium on the real
// command layer: a new filter shows its results from the top.
import type { Locator, Page } from "playwright-core";
import { harnessPerFile } from "./browser";
import { openOnProject } from "./panel-steps";
import type { SeededProject } from "./test-host";

const { harness, open } = harnessPerFile();

let seeded: SeededProject;

beforeAll(async () => {
  seeded = await harness().host.seed({ name: "Layout", key: "LY", tickets: 120 });
});

async function openPage(): Promise<Page> {
  return (await openOnProject(harness().host, open, seeded.project.id)).page;
}

async function showView(page: Page, view: "Board" | "List"): Promise<void> {
  const button = page.getByRole("group", { name: "View" }).getByRole("button", { name: view });
  if ((await button.getAttribute("aria-pressed")) !== "true") await button.click();
  await page.locator(view === "List" ? ".issue-list" : ".board").waitFor();
}

describe("a new filter", () => {
  // The list scrolls as one; the board's columns scroll each on their own.
  const cases: Array<{ view: "Board" | "List"; scroller: (page: Page) => Locator }> = [
    { view: "List", scroller: (page) => page.locator(".issue-list") },
    { view: "Board", scroller: (page) => page.locator('section.board-column[aria-label="Todo"] .board-stack') },
  ];

  it.each(cases)("starts the $view at the top, however far down the old rows were scrolled", async (each) => {
    const page = await openPage();
    await showView(page, each.view);
    const scroller = each.scroller(page);
    await scroller.evaluate((element) => element.scrollTo({ top: element.scrollHeight }));
    await expect.poll(() => scroller.evaluate((element) => element.scrollTop)).toBeGreaterThan(1000);

    // "Seeded ticket 1" keeps 1, 10-19 and 100-119: still more than a screen.
    await page.getByLabel("Filter tickets").fill("Seeded ticket 1");
    await page.locator(`[data-ticket-key="${seeded.keys[0]}"]`).waitFor();
    await expect.poll(() => page.locator("[data-ticket-key]").count()).toBeLessThan(40);
    expect(await scroller.evaluate((element) => element.scrollHeight - element.clientHeight)).toBeGreaterThan(200);
    await expect.poll(() => scroller.evaluate((element) => element.scrollTop)).toBe(0);
    await page.screenshot({ path: `/tmp/flows-filter-top-${each.view.toLowerCase()}.png` });
  });
});
