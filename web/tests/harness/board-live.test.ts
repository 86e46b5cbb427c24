// A card dragged on the board while an agent writes its ticket from the
// command line: a new mark, new counts and a new place in its priority-sorted
// column arrive during the drag, the pointer comes to rest over another
// element than the one it last moved over, and the drop still moves the
// ticket, written over the newest file, with its toast. The file is read back
// with the command line tool.
import { rmSync } from "node:fs";
import { join } from "node:path";
import { harnessPerFile } from "./browser";
import { card, column, hoverDrag, openSeeded, readBack, sentEdits, toast } from "./board-steps";
import { Agent } from "./live-steps";

const { harness, open } = harnessPerFile();

describe("a drag while the dragged ticket changes", () => {
  it("is neither ended nor voided by the changes, and the drop writes the move over the newest file", async () => {
    const board = await openSeeded(harness(), open, {
      name: "Busy board",
      key: "BB",
      tickets: 60,
      statuses: ["todo", "todo", "in_progress"],
      priorities: ["urgent", "p2", "p3", "p1"],
    });
    const { page, keys } = board;
    // At the top of Todo, which holds forty cards, most of them out of view.
    const key = keys[0]!;
    const dragged = card(page, key);
    // Each change counts once the card shows it: its checklist count, then its new place.
    const edits: string[][] = [
      ["--add-checklist", "Check the hinges"],
      ["--add-checklist", "Oil the hinges"],
      ["--priority", "none"],
      ["--add-checklist", "Hang the door"],
    ];
    const agent = new Agent(
      board.project.rootPath,
      key,
      (n) => edits[n - 1]!,
      async (n) => {
        const fraction = () => dragged.locator(".ticket-fraction").textContent();
        const priority = () => dragged.locator('.card-top [aria-label^="Priority"]').getAttribute("aria-label");
        const [read, expected] = (
          [
            [fraction, "0/1"],
            [fraction, "0/2"],
            [priority, "Priority: None"],
            [fraction, "0/3"],
          ] as const
        )[n - 1]!;
        await expect.poll(read).toBe(expected);
      },
    );
    await harness().host.clearCalls();

    const from = await dragged.boundingBox();
    const landing = column(page, "In Progress").locator("[data-ticket-key]");
    const first = await landing.nth(0).boundingBox();
    const second = await landing.nth(1).boundingBox();
    if (from === null || first === null || second === null) throw new Error("the drag's ends are not drawn");
    const start = { x: from.x + from.width / 2, y: from.y + from.height / 2 };
    const end = { x: first.x + first.width / 2, y: first.y + first.height / 2 };
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(start.x + 8, start.y + 8, { steps: 2 });
    // The drag goes over in steps, an outside change of the card between each.
    for (let step = 1; step <= edits.length; step += 1) {
      await agent.write();
      const at = step / edits.length;
      await page.mouse.move(start.x + (end.x - start.x) * at, start.y + (end.y - start.y) * at, { steps: 3 });
    }
    await page.mouse.move(end.x + 1, end.y);
    await expect.poll(() => column(page, "In Progress").getAttribute("class")).toContain("drop-target");
    // The pointer comes to rest just inside the second card of the column;
    // then the first one, written from outside too, grows by its mark and
    // pushes the second from under the still pointer before the button goes up.
    await page.mouse.move(end.x, second.y + 8, { steps: 2 });
    await page.mouse.move(end.x + 1, second.y + 8);
    const neighbour = (await landing.nth(0).getAttribute("data-ticket-key"))!;
    await new Agent(
      board.project.rootPath,
      neighbour,
      () => ["--add-checklist", "Sweep the floor"],
      () => expect.poll(() => card(page, neighbour).getAttribute("class")).toContain("acknowledged"),
    ).write();
    await page.mouse.up();

    await expect.poll(() => toast(page).locator(".toast-message").textContent()).toBe(`${key} → In Progress`);
    const sent = await sentEdits(harness());
    expect(sent.map((edit) => [edit.ticketKey, edit.edit, edit.status])).toEqual([
      [key, { status: "in_progress" }, 200],
    ]);
    const stored = await readBack(board.project.rootPath, key);
    expect([stored.status, stored.priority]).toEqual(["in_progress", "none"]);
    await expect.poll(() => column(page, "In Progress").locator(`[data-ticket-key="${key}"]`).count()).toBe(1);
  });

  it("says why in a toast when the dragged ticket's file goes away before the drop", async () => {
    const board = await openSeeded(harness(), open, {
      name: "Vanishing",
      key: "VN",
      tickets: 3,
      statuses: ["todo", "in_progress", "done"],
    });
    const { page, keys } = board;
    const key = keys[0]!;
    await harness().host.clearCalls();
    const drag = await hoverDrag(page, card(page, key), column(page, "In Progress").locator(".board-stack"), 40);
    rmSync(join(board.project.rootPath, ".tarnwick/tickets", key), { recursive: true, force: true });
    await expect.poll(() => card(page, key).count()).toBe(0);
    await drag.release();
    await expect
      .poll(() => toast(page).locator(".toast-message").textContent())
      .toBe(`${key} could not be moved. Its file was deleted or renamed on disk during the drag.`);
    expect(await sentEdits(harness())).toEqual([]);
  });
});
