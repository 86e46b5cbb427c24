// Moving cards on the board by dragging them, in Chromium on the real
// command layer: in priority order a card changes column and nothing else;
// in manual order a drop writes the ranks of the unranked cards above it
// first, a drop under a filter lands after the card it was dropped under,
// and a move refused half-way is taken back whole. The ranks are read back
// with the command line tool.
import { harnessPerFile } from "./browser";
import { cli } from "./cli";
import {
  card,
  chooseOrdering,
  column,
  columnKeys,
  hoverDrag,
  openSeeded,
  readBack,
  sentEdits,
  toast,
  toastButtons,
  waitForEdits,
  type OpenedBoard,
} from "./board-steps";

const { harness, open } = harnessPerFile();

/** Card slots in a column of plain cards (one line, no mark), as the page lays them out. */
const SLOT = 116;

/** The keys in the order their ranks sort, unranked ones after in the order given. */
async function rankOrder(board: OpenedBoard, keys: string[]): Promise<string[]> {
  const ranks = await Promise.all(
    keys.map(async (key) => [key, (await readBack(board.project.rootPath, key)).rank] as const),
  );
  const ranked = ranks.filter(([, rank]) => rank !== undefined && rank !== null) as Array<readonly [string, string]>;
  ranked.sort((a, b) => (a[1] < b[1] ? -1 : a[1] > b[1] ? 1 : 0));
  return [
    ...ranked.map(([key]) => key),
    ...ranks.filter(([, rank]) => rank === undefined || rank === null).map(([key]) => key),
  ];
}

/** Drops `key` into the named column's stack at `y` pixels below the stack's top. */
async function dropAt(board: OpenedBoard, key: string, title: string, y: number): Promise<void> {
  const drag = await hoverDrag(board.page, card(board.page, key), column(board.page, title).locator(".board-stack"), y);
  await drag.release();
}

describe("in priority order", () => {
  it("does nothing for a card dragged within its column, and writes only the status across", async () => {
    const board = await openSeeded(harness(), open, {
      name: "Dragging",
      key: "DRG",
      tickets: 4,
      statuses: ["todo", "todo", "todo", "in_progress"],
    });
    const { page, keys } = board;
    const [one, two, three, four] = keys as [string, string, string, string];
    await harness().host.clearCalls();

    const within = await hoverDrag(page, card(page, one), column(page, "Todo").locator(".board-stack"), SLOT * 2 + 40);
    expect(await page.locator(".drop-line").count()).toBe(0);
    expect(await column(page, "Todo").getAttribute("class")).not.toContain("drop-open");
    // The other columns take it.
    expect(await column(page, "Done").getAttribute("class")).toContain("drop-open");
    await within.release();
    expect(await columnKeys(page, "Todo")).toEqual([one, two, three]);

    const across = await hoverDrag(page, card(page, one), column(page, "In Progress").locator(".board-stack"), 20);
    await expect.poll(() => column(page, "In Progress").getAttribute("class")).toContain("drop-target");
    expect(await page.locator(".drop-line").count()).toBe(0);
    await across.release();
    await expect.poll(() => toast(page).locator(".toast-message").textContent()).toBe(`${one} → In Progress`);
    const edits = await waitForEdits(harness(), 1);
    expect(edits.map((edit) => [edit.ticketKey, edit.edit])).toEqual([[one, { status: "in_progress" }]]);
    const stored = await readBack(board.project.rootPath, one);
    expect(stored.status).toBe("in_progress");
    expect(stored.rank).toBeUndefined();
    expect(await columnKeys(page, "In Progress")).toEqual(expect.arrayContaining([one, four]));
  });
});

describe("in manual order", () => {
  it("writes the ranks of the unranked cards above the drop first, and the order read back is the order shown", async () => {
    const board = await openSeeded(harness(), open, { name: "Manual", key: "MAN", tickets: 4 });
    const { page, keys } = board;
    const [one, two, three, four] = keys as [string, string, string, string];
    await chooseOrdering(page, "Manual");
    await harness().host.clearCalls();

    // Between the second and the third card.
    const drag = await hoverDrag(page, card(page, four), column(page, "Todo").locator(".board-stack"), SLOT * 2 + 10);
    const line = page.locator(".drop-line");
    await line.waitFor();
    expect(await line.evaluate((element) => (element as HTMLElement).style.top)).toBe(`${SLOT * 2 - 4}px`);
    await page.screenshot({ path: "/tmp/flows-board-drop-line.png" });
    await drag.release();

    await expect.poll(() => toast(page).locator(".toast-message").textContent()).toBe(`${four} moved`);
    const edits = await waitForEdits(harness(), 3);
    expect(edits.map((edit) => edit.ticketKey)).toEqual([one, two, four]);
    expect(edits.every((edit) => Object.keys(edit.edit).join() === "rank")).toBe(true);
    const shown = await columnKeys(page, "Todo");
    expect(shown).toEqual([one, two, four, three]);
    expect(await rankOrder(board, keys)).toEqual(shown);
    expect((await readBack(board.project.rootPath, three)).rank).toBeUndefined();
  });

  it("drops a card under a filter right after the card it was dropped under, hidden cards between", async () => {
    const board = await openSeeded(
      harness(),
      open,
      { name: "Filtered", key: "FLT", tickets: 6, statuses: ["todo", "todo", "todo", "todo", "todo", "in_progress"] },
      async ({ project, keys }) => {
        await cli(project.rootPath, ["ticket", "edit", keys[2]!, "--title", "Pack the shipping crates"]);
        await cli(project.rootPath, ["ticket", "edit", keys[5]!, "--title", "Book the shipping van"]);
      },
    );
    const { page, keys } = board;
    const [one, two, three, four, five, moved] = keys as [string, string, string, string, string, string];
    await chooseOrdering(page, "Manual");
    const filter = page.getByRole("textbox", { name: "Filter tickets" });
    await filter.fill("shipping");
    await expect.poll(() => columnKeys(page, "Todo")).toEqual([three]);
    await harness().host.clearCalls();

    // Under the one card shown: position 1 of the filtered column.
    await dropAt(board, moved, "Todo", SLOT + 30);
    await expect.poll(() => toast(page).locator(".toast-message").textContent()).toBe(`${moved} → Todo`);
    const edits = await waitForEdits(harness(), 4);
    expect(edits.map((edit) => edit.ticketKey)).toEqual([one, two, three, moved]);
    expect(edits[3]!.edit).toEqual({ status: "todo", rank: expect.any(String) });
    await expect.poll(() => columnKeys(page, "Todo")).toEqual([three, moved]);

    await filter.fill("");
    const shown = [one, two, three, moved, four, five];
    await expect.poll(() => columnKeys(page, "Todo")).toEqual(shown);
    expect(await rankOrder(board, shown)).toEqual(shown);
  });

  it("takes back the first write of a move whose second is refused, and offers no Undo", async () => {
    const board = await openSeeded(harness(), open, { name: "Refused", key: "REF", tickets: 3 });
    const { page, keys } = board;
    const [one, two, three] = keys as [string, string, string];
    await chooseOrdering(page, "Manual");
    await harness().host.clearCalls();

    // Between the first and the second card: the first takes a rank, then the third.
    await harness().host.answers("edit_ticket", { hold: true });
    try {
      await dropAt(board, three, "Todo", SLOT + 10);
      await expect
        .poll(async () => (await readBack(board.project.rootPath, one)).rank, { timeout: 10000 })
        .toBeDefined();
      await harness().host.failNext("edit_ticket", { code: "io", message: "The disk is full.", recoverable: true });
    } finally {
      await harness().host.answers("edit_ticket", { hold: false });
    }

    const edits = await waitForEdits(harness(), 3);
    const calls = (await harness().host.calls()).filter((call) => call.command === "edit_ticket");
    const firstHash = (calls[0]!.answer as { ticket: { contentHash: string } }).ticket.contentHash;
    expect(edits.map((edit) => [edit.ticketKey, edit.edit, edit.status === 200])).toEqual([
      [one, { rank: expect.any(String) }, true],
      [three, { rank: expect.any(String) }, false],
      [one, { rank: null }, true],
    ]);
    expect(edits[2]!.expectedHash).toBe(firstHash);

    const shown = toast(page);
    await expect
      .poll(() => shown.locator(".toast-message").textContent())
      .toBe(`${three} could not be moved. The disk is full. The file was left as it was.`);
    expect(await shown.getAttribute("class")).toContain("danger");
    const buttons = await toastButtons(page);
    expect(buttons).toContain("Retry");
    expect(buttons).not.toContain("Undo");
    for (const key of keys) expect((await readBack(board.project.rootPath, key)).rank).toBeUndefined();
    expect(await columnKeys(page, "Todo")).toEqual([one, two, three]);
    expect((await sentEdits(harness())).length).toBe(3);
  });
});
