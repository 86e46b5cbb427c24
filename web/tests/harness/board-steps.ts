// Steps the board and list flows share: opening a seeded project on its
// board, reading a column as drawn, the ordering menu, the toast, the
// ticket edits the page sent, dragging a card with the browser's own drag
// and drop, and reading a ticket file back with the command line tool.
import type { Locator, Page } from "playwright-core";
import type { Harness, HarnessPage, OpenOptions } from "./browser";
import { showTicket } from "./cli";
import type { SeededProject, SeedOrder } from "./test-host";

export interface OpenedBoard {
  wired: HarnessPage;
  page: Page;
  project: SeededProject["project"];
  keys: string[];
}

/**
 * Seeds a project, opens the page and makes that project the open one (the
 * page opens the project it last had open, so another may come first).
 */
export async function openSeeded(
  harness: Harness,
  open: (options?: OpenOptions) => Promise<HarnessPage>,
  order: SeedOrder & { name: string },
  /** Runs on the seeded project before the page opens. */
  prepare?: (seeded: SeededProject) => Promise<unknown>,
): Promise<OpenedBoard> {
  const seeded = await harness.host.seed(order);
  await prepare?.(seeded);
  const wired = await open();
  const { page } = wired;
  await switchToProject(page, order.name);
  return { wired, page, project: seeded.project, keys: seeded.keys };
}

/** Opens the named project from the sidebar and waits for its first card. */
export async function switchToProject(page: Page, name: string): Promise<void> {
  const link = page.locator(".project-link", {
    has: page.locator(".project-name", { hasText: new RegExp(`^${name}$`) }),
  });
  await link.waitFor();
  if ((await link.getAttribute("aria-current")) !== "page") await link.click();
  await page.locator(".project-link[aria-current=page] .project-name", { hasText: new RegExp(`^${name}$`) }).waitFor();
  await page.locator("[data-ticket-key]").first().waitFor();
}

export function column(page: Page, title: string): Locator {
  return page.locator(`section.board-column[aria-label="${title}"]`);
}

export function card(page: Page, key: string): Locator {
  return page.locator(`[data-ticket-key="${key}"]`);
}

/** The keys a column draws, top to bottom. */
export function columnKeys(page: Page, title: string): Promise<string[]> {
  return column(page, title).evaluate((section) =>
    [...section.querySelectorAll<HTMLElement>("[data-ticket-key]")]
      .sort((a, b) => a.offsetTop - b.offsetTop)
      .map((element) => element.dataset.ticketKey as string),
  );
}

/** Each column's title and the count its head shows. */
export function columnHeads(page: Page): Promise<Array<[string, string]>> {
  return page
    .locator("section.board-column")
    .evaluateAll((sections) =>
      sections.map((section) => [
        section.querySelector(".board-column-title")?.textContent ?? "",
        section.querySelector(".board-column-count")?.textContent ?? "",
      ]),
    );
}

export function focusedKey(page: Page): Promise<string | undefined> {
  return page.evaluate(() => (document.activeElement as HTMLElement | null)?.dataset?.ticketKey);
}

export async function chooseOrdering(page: Page, label: "Priority" | "Due" | "Manual"): Promise<void> {
  await page.locator(".order-control .menu-trigger").click();
  await page.getByRole("menuitemradio", { name: label, exact: true }).click();
  await page.locator(`.order-control .menu-trigger[aria-label="Order: ${label}"]`).waitFor();
}

export function toast(page: Page): Locator {
  return page.locator(".toast-stack .toast");
}

/** The buttons of the toast on screen, by label. */
export async function toastButtons(page: Page): Promise<string[]> {
  return toast(page)
    .locator("button")
    .evaluateAll((buttons) =>
      buttons.map((button) => button.getAttribute("aria-label") ?? button.firstChild?.textContent ?? ""),
    );
}

export interface SentEdit {
  ticketKey: string;
  expectedHash: string;
  edit: Record<string, unknown>;
  status: number;
}

/** The edit_ticket calls the page made since the log was last cleared, in the order answered. */
export async function sentEdits(harness: Harness): Promise<SentEdit[]> {
  return (await harness.host.calls())
    .filter((call) => call.command === "edit_ticket")
    .map((call) => {
      const request = (call.arguments as { request: Omit<SentEdit, "status"> }).request;
      return {
        ticketKey: request.ticketKey,
        expectedHash: request.expectedHash,
        edit: request.edit,
        status: call.status,
      };
    });
}

/** Waits until the page has made `count` edit_ticket calls and hands them back. */
export async function waitForEdits(harness: Harness, count: number): Promise<SentEdit[]> {
  await expect.poll(async () => (await sentEdits(harness)).length, { timeout: 10000 }).toBeGreaterThanOrEqual(count);
  return sentEdits(harness);
}

export interface ShownTicket {
  key: string;
  title: string;
  status: string;
  priority: string;
  rank?: string;
  [field: string]: unknown;
}

/** The ticket as `ticket show` prints it. */
export async function readBack(folder: string, key: string): Promise<ShownTicket> {
  return (await showTicket<{ ticket: ShownTicket }>(folder, key)).ticket;
}

/** The drag of `from` held over `to` at `y` below its top, not dropped; `release` ends it with a drop. */
export async function hoverDrag(
  page: Page,
  from: Locator,
  to: Locator,
  y: number,
): Promise<{ release: () => Promise<void> }> {
  const source = await from.boundingBox();
  const target = await to.boundingBox();
  if (source === null || target === null) throw new Error("the drag's ends are not drawn");
  await page.mouse.move(source.x + source.width / 2, source.y + source.height / 2);
  await page.mouse.down();
  await page.mouse.move(source.x + source.width / 2 + 8, source.y + source.height / 2 + 8, { steps: 2 });
  await page.mouse.move(target.x + target.width / 2, target.y + y, { steps: 4 });
  // The driver's drag delivers the dragover of a spot only on a move that
  // starts there: one more pixel, so the page sees the pointer settled.
  await page.mouse.move(target.x + target.width / 2 + 1, target.y + y);
  return { release: () => page.mouse.up() };
}
