// The list in Chromium on the real command layer: the unreadable files
// first, the archived tickets behind their header, the keys running on
// across groups, and a row dragged into a status group that shows only
// while a drag is under way. What the page wrote is read back with the
// command line tool.
import { harnessPerFile } from "./browser";
import { cli } from "./cli";
import { card, focusedKey, openSeeded, readBack, toast, waitForEdits } from "./board-steps";

const { harness, open } = harnessPerFile();

describe("the list", () => {
  it("groups, walks and moves its rows", async () => {
    // Ticket 4 is archived from a terminal, ticket 5 cannot be read.
    const { page, project, keys } = await openSeeded(
      harness(),
      open,
      {
        name: "Listing",
        key: "LST",
        tickets: 5,
        degraded: 1,
        statuses: ["todo", "todo", "in_progress", "todo", "todo"],
      },
      ({ project, keys }) => cli(project.rootPath, ["ticket", "edit", keys[3]!, "--archive"]),
    );
    const [one, two, three, archived, broken] = keys as [string, string, string, string, string];
    await page.getByRole("group", { name: "View" }).getByRole("button", { name: "List" }).click();
    const list = page.locator(".issue-list");
    await list.locator(`[data-ticket-key="${broken}"]`).waitFor();
    const groups = () =>
      list.locator("section.list-group").evaluateAll((sections) => sections.map((s) => s.getAttribute("aria-label")));
    expect(await groups()).toEqual(["Unreadable", "Todo", "In Progress", "Archived"]);
    expect(await card(page, broken).locator(".list-row-raw").textContent()).toBe("View raw file");

    // The archived group counts its ticket while closed; opening it lists it.
    const header = list.locator(".list-group-header.archived");
    expect(await header.getAttribute("aria-expanded")).toBe("false");
    expect(await header.locator(".list-group-count").textContent()).toBe("1");
    expect(await header.locator(".list-group-toggle").textContent()).toBe("Show");
    expect(await card(page, archived).count()).toBe(0);
    await header.click();
    await card(page, archived).waitFor();
    expect(await header.locator(".list-group-toggle").textContent()).toBe("Hide");
    expect(await card(page, archived).getAttribute("draggable")).toBe("false");
    await page.screenshot({ path: "/tmp/flows-board-list.png" });

    // Up and down run on into the neighbouring groups.
    await card(page, one).focus();
    for (const [key, expected] of [
      ["ArrowDown", two],
      ["j", three],
      ["ArrowUp", two],
      ["k", one],
      ["K", broken],
      ["ArrowUp", broken],
    ] as const) {
      await page.keyboard.press(key);
      await expect.poll(() => focusedKey(page), { message: `after ${key}` }).toBe(expected);
    }

    // While a row is dragged every status has a group to take it.
    await harness().host.clearCalls();
    const row = await card(page, one).boundingBox();
    if (row === null) throw new Error("the row is not drawn");
    await page.mouse.move(row.x + 40, row.y + row.height / 2);
    await page.mouse.down();
    await page.mouse.move(row.x + 48, row.y + row.height / 2 + 6, { steps: 2 });
    await expect
      .poll(groups)
      .toEqual(["Unreadable", "Backlog", "Todo", "In Progress", "In Review", "Done", "Canceled", "Archived"]);
    const done = await list.locator('section.list-group[aria-label="Done"] .list-group-header').boundingBox();
    if (done === null) throw new Error("the Done group is not drawn");
    await page.mouse.move(done.x + 60, done.y + done.height / 2, { steps: 4 });
    await page.mouse.move(done.x + 61, done.y + done.height / 2);
    await page.mouse.up();

    await expect.poll(() => toast(page).locator(".toast-message").textContent()).toBe(`${one} → Done`);
    const edits = await waitForEdits(harness(), 1);
    expect(edits.map((edit) => [edit.ticketKey, edit.edit])).toEqual([[one, { status: "done" }]]);
    expect((await readBack(project.rootPath, one)).status).toBe("done");
    await expect.poll(groups).toEqual(["Unreadable", "Todo", "In Progress", "Done", "Archived"]);
  });
});
