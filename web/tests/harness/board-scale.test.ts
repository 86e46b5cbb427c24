// The board and the list on a project of 1,250 tickets (every status, 50
// unreadable files) in a window of 1180 × 780: each view draws only a
// window of its tickets, and a column scrolled to its end shows its last one.
// (The same on 10,000 tickets is in bench/views-host-browser.mjs: seeding
// that many through the library's key claim takes minutes.)
import { harnessPerFile } from "./browser";
import { column, openSeeded } from "./board-steps";

const { harness, open } = harnessPerFile();

const TICKETS = 1250;
const DEGRADED = 50;
const STATUSES = ["backlog", "todo", "in_progress", "in_review", "done", "canceled"];

describe("a project of 1,250 tickets", () => {
  it("draws at most 150 cards on the board and 60 rows in the list, and a column's end shows its last card", async () => {
    const { page, keys } = await openSeeded(harness(), open, {
      name: "Large",
      key: "BIG",
      tickets: TICKETS,
      degraded: DEGRADED,
      statuses: STATUSES,
    });
    await page.setViewportSize({ width: 1180, height: 780 });
    const drawn = () => page.locator("[data-ticket-key]").count();
    await expect.poll(() => column(page, "Unreadable").locator("[data-ticket-key]").count()).toBeGreaterThan(0);
    const heads = await page.locator(".board-column-count").allTextContents();
    const perStatus = (TICKETS - DEGRADED) / STATUSES.length;
    expect(heads).toEqual([...STATUSES.map(() => `· ${perStatus}`), `· ${DEGRADED}`]);
    expect(await drawn()).toBeLessThanOrEqual(150);

    // The last readable ticket seeded as todo ends the Todo column (all share a priority: key order).
    let last = TICKETS - DEGRADED;
    while (STATUSES[(last - 1) % STATUSES.length] !== "todo") last -= 1;
    const lastKey = keys[last - 1]!;
    const stack = column(page, "Todo").locator(".board-stack");
    await stack.evaluate((element) => {
      element.scrollTop = element.scrollHeight;
    });
    await page.locator(`[data-ticket-key="${lastKey}"]`).waitFor();
    const lastShown = await stack.evaluate((element) => {
      const cards = [...element.querySelectorAll<HTMLElement>("[data-ticket-key]")];
      const bottom = cards.reduce((lowest, each) => (each.offsetTop > lowest.offsetTop ? each : lowest));
      const box = bottom.getBoundingClientRect();
      const view = element.getBoundingClientRect();
      return { key: bottom.dataset.ticketKey, inside: box.top >= view.top && box.bottom <= view.bottom + 1 };
    });
    expect(lastShown).toEqual({ key: lastKey, inside: true });
    expect(await drawn()).toBeLessThanOrEqual(150);
    await page.screenshot({ path: "/tmp/flows-board-large.png" });

    await page.getByRole("group", { name: "View" }).getByRole("button", { name: "List" }).click();
    await page.locator(".issue-list [data-ticket-key]").first().waitFor();
    expect(await drawn()).toBeLessThanOrEqual(60);
    await page.locator(".issue-list").evaluate((element) => {
      element.scrollTop = element.scrollHeight / 2;
    });
    await expect.poll(drawn).toBeGreaterThan(0);
    expect(await drawn()).toBeLessThanOrEqual(60);
    await page.screenshot({ path: "/tmp/flows-board-large-list.png" });
  }, 240000);
});
