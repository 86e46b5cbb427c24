// The board in Chromium on the real command layer: its columns and counts,
// the keys, the status and priority pickers, the ticket menu, Undo by the
// keyboard, and a write refused because the file changed on disk. What the
// page wrote is read back with the command line tool.
import { cli } from "./cli";
import { harnessPerFile } from "./browser";
import {
  card,
  column,
  columnHeads,
  columnKeys,
  focusedKey,
  openSeeded,
  readBack,
  sentEdits,
  toast,
  toastButtons,
  waitForEdits,
} from "./board-steps";

const { harness, open } = harnessPerFile();

describe("the board's columns", () => {
  it("draws a column per status with its count, the unreadable files last, and walks them by key", async () => {
    // Tickets 7 and 8 cannot be read.
    const { page, keys } = await openSeeded(harness(), open, {
      name: "Columns",
      key: "COL",
      tickets: 8,
      degraded: 2,
      statuses: ["backlog", "todo", "todo", "todo", "in_progress", "done", "todo", "todo"],
    });
    const [backlog, todo1, todo2, todo3, progress, done, broken1, broken2] = keys as [string, ...string[]];
    await card(page, broken2!).waitFor();

    expect(await columnHeads(page)).toEqual([
      ["Backlog", "· 1"],
      ["Todo", "· 3"],
      ["In Progress", "· 1"],
      ["In Review", "· 0"],
      ["Done", "· 1"],
      ["Canceled", "· 0"],
      ["Unreadable", "· 2"],
    ]);
    expect(await columnKeys(page, "Todo")).toEqual([todo1, todo2, todo3]);
    expect(await columnKeys(page, "Unreadable")).toEqual([broken1, broken2]);
    // A degraded card is titled with its file and says what it needs.
    await expect
      .poll(() => card(page, broken1!).locator("strong").textContent())
      .toBe(`.tarnwick/tickets/${broken1}/ticket.md`);
    expect(await card(page, broken1!).locator(".ticket-meta").textContent()).toBe("needs repair");
    expect(await column(page, "Unreadable").locator(".column-add").count()).toBe(0);
    expect(await column(page, "Todo").locator(".column-add").getAttribute("title")).toBe("New ticket in Todo");
    await page.screenshot({ path: "/tmp/flows-board-columns.png" });

    // One tab stop: the first card of the first column with cards.
    const tabbable = await page
      .locator("[data-ticket-key][tabindex='0']")
      .evaluateAll((cards) => cards.map((element) => (element as HTMLElement).dataset.ticketKey));
    expect(tabbable).toEqual([backlog]);

    await card(page, todo1!).focus();
    const steps: Array<[string, string | undefined]> = [
      ["ArrowUp", todo1], // nothing past the top of a column
      ["j", todo2],
      ["ArrowDown", todo3],
      ["J", todo3], // nor past its end
      ["k", todo2],
      ["ArrowDown", todo3],
      ["l", progress], // the third card into a column of one: its last card
      ["ArrowRight", done], // In Review is empty: skipped
      ["L", broken1], // Canceled too, into the unreadable column
      ["ArrowRight", broken1], // nothing further right
      ["h", done],
      ["H", progress],
      ["ArrowLeft", todo1],
      ["ArrowLeft", backlog],
    ];
    for (const [key, expected] of steps) {
      await page.keyboard.press(key);
      await expect.poll(() => focusedKey(page), { message: `after ${key}` }).toBe(expected);
    }
    // The focus moved; the selection did not.
    expect(await page.locator("[data-ticket-key].selected").count()).toBe(0);
    expect(await page.locator("[data-ticket-key][tabindex='0']").count()).toBe(1);

    // S and P on an unreadable file open nothing.
    await card(page, broken1!).focus();
    await page.keyboard.press("s");
    await page.keyboard.press("P");
    expect(await page.getByRole("menu").count()).toBe(0);
    expect(await focusedKey(page)).toBe(broken1);

    // Enter and Space select the ticket: its panel opens.
    await card(page, todo2!).focus();
    await page.keyboard.press("Enter");
    await page.locator(`.ticket-panel[aria-label="Ticket ${todo2}"]`).waitFor();
    expect(await card(page, todo2!).getAttribute("class")).toContain("selected");
    await card(page, done!).focus();
    await page.keyboard.press(" ");
    await page.locator(`.ticket-panel[aria-label="Ticket ${done}"]`).waitFor();
    expect(await card(page, done!).getAttribute("class")).toContain("selected");
    expect(await sentEdits(harness())).toEqual([]);
  });
});

describe("writes from the board", () => {
  it("sets a status with S, says so, keeps the focus on the card, and Ctrl+Z takes it back", async () => {
    const { page, project, keys } = await openSeeded(harness(), open, { name: "Picker", key: "PCK", tickets: 3 });
    const key = keys[1]!;
    await harness().host.clearCalls();
    await card(page, key).focus();
    await page.keyboard.press("S");
    const picker = page.getByRole("menu", { name: "Status" });
    await picker.waitFor();
    expect(await picker.getByRole("menuitemradio", { checked: true }).textContent()).toContain("Todo");
    await picker.getByRole("menuitemradio", { name: "Done" }).click();

    await expect.poll(() => toast(page).locator(".toast-message").textContent()).toBe(`${key} → Done`);
    expect(await toastButtons(page)).toEqual(["Undo"]);
    expect((await readBack(project.rootPath, key)).status).toBe("done");
    const [sent] = await waitForEdits(harness(), 1);
    expect(sent).toMatchObject({ ticketKey: key, edit: { status: "done" }, status: 200 });
    expect(await columnKeys(page, "Done")).toEqual([key]);
    await expect.poll(() => focusedKey(page)).toBe(key);
    await page.screenshot({ path: "/tmp/flows-board-status.png" });

    await page.keyboard.press("Control+z");
    await expect.poll(() => toast(page).locator(".toast-message").textContent()).toBe(`${key} status restored`);
    expect((await readBack(project.rootPath, key)).status).toBe("todo");
    const edits = await waitForEdits(harness(), 2);
    expect(edits[1]).toMatchObject({ ticketKey: key, edit: { status: "todo" }, status: 200 });
    // The undo names the hash the first write gave the file.
    const calls = (await harness().host.calls()).filter((call) => call.command === "edit_ticket");
    const firstHash = (calls[0]!.answer as { ticket: { contentHash: string } }).ticket.contentHash;
    expect(edits[1]!.expectedHash).toBe(firstHash);
    expect(await columnKeys(page, "Todo")).toContain(key);
    // An undo offers no undo of its own.
    expect(await toastButtons(page)).not.toContain("Undo");
  });

  it("opens the ticket menu and the priority picker from the keys, and each returns the focus", async () => {
    const { page, project, keys } = await openSeeded(harness(), open, {
      name: "Menus",
      key: "MNU",
      tickets: 3,
      degraded: 1,
    });
    const [first, second, broken] = keys as [string, string, string];
    await harness().host.clearCalls();

    await card(page, first).focus();
    await page.keyboard.press("Shift+F10");
    const menu = page.getByRole("menu", { name: `${first} actions` });
    await menu.waitFor();
    const entries = await menu
      .locator("[role^=menuitem]")
      .evaluateAll((items) =>
        items.map((item) => item.querySelector(".menu-label")?.textContent ?? item.textContent?.trim()),
      );
    expect(entries.join(" | ")).toMatch(/Move to.*Priority.*Archive ticket.*Copy key.*Copy file path/);
    await menu.getByRole("menuitem", { name: /Move to/ }).click();
    await page.getByRole("menuitemradio", { name: "In Review" }).click();
    await expect.poll(async () => (await readBack(project.rootPath, first)).status).toBe("in_review");
    await expect.poll(() => toast(page).locator(".toast-message").textContent()).toBe(`${first} → In Review`);
    await expect.poll(() => focusedKey(page)).toBe(first);
    expect(await page.getByRole("menu").count()).toBe(0);

    await card(page, second).focus();
    await page.keyboard.press("p");
    const picker = page.getByRole("menu", { name: "Priority" });
    await picker.waitFor();
    await picker.getByRole("menuitemradio", { name: "P1" }).click();
    await expect.poll(async () => (await readBack(project.rootPath, second)).priority).toBe("p1");
    await expect.poll(() => toast(page).locator(".toast-message").textContent()).toBe(`${second} → P1`);
    await expect.poll(() => focusedKey(page)).toBe(second);

    // A picker closed with Escape changes nothing and gives the focus back.
    await page.keyboard.press("p");
    await page.getByRole("menu", { name: "Priority" }).waitFor();
    await page.keyboard.press("Escape");
    await expect.poll(() => page.getByRole("menu").count()).toBe(0);
    expect(await focusedKey(page)).toBe(second);

    // An unreadable file's menu, opened by a right click at the pointer.
    await card(page, broken).click({ button: "right" });
    const brokenMenu = page.getByRole("menu", { name: `${broken} actions` });
    await brokenMenu.waitFor();
    const brokenEntries = await brokenMenu
      .locator("[role^=menuitem]")
      .evaluateAll((items) => items.map((item) => item.textContent?.trim()));
    expect(brokenEntries).toEqual(["Open file", "Copy file path"]);
    await page.screenshot({ path: "/tmp/flows-board-menu.png" });
    // Opening it selects the ticket, whose panel shows the file as it is on disk.
    await brokenMenu.getByRole("menuitem", { name: "Open file" }).click();
    await page.getByRole("button", { name: "Retry parse" }).waitFor();
    expect(await card(page, broken).getAttribute("class")).toContain("selected");

    const edits = await sentEdits(harness());
    expect(edits.map((edit) => [edit.ticketKey, edit.edit])).toEqual([
      [first, { status: "in_review" }],
      [second, { priority: "p1" }],
    ]);
  });

  it("shows a change refused because the file changed on disk as a conflict to open, not to retry", async () => {
    const { page, project, keys } = await openSeeded(harness(), open, { name: "Conflict", key: "CON", tickets: 2 });
    const key = keys[0]!;
    await harness().host.clearCalls();
    await harness().host.events("hold");
    try {
      await cli(project.rootPath, ["ticket", "edit", key, "--title", "Changed in a terminal"], {
        agentId: "terminal",
        agentName: "Terminal",
      });
      // The page has not heard of it: the card still shows the old title.
      expect(await card(page, key).locator("strong").textContent()).toBe("Seeded ticket 1");
      await card(page, key).focus();
      await page.keyboard.press("s");
      await page.getByRole("menu", { name: "Status" }).getByRole("menuitemradio", { name: "Done" }).click();

      const shown = toast(page);
      await expect.poll(() => shown.getAttribute("class")).toContain("danger");
      const message = await shown.locator(".toast-message").textContent();
      expect(message).toContain("Your change is held — open the ticket to keep it or take theirs.");
      const buttons = await toastButtons(page);
      expect(buttons).toContain("Open ticket");
      expect(buttons).not.toContain("Retry");
      expect(buttons).not.toContain("Undo");
      // The card went back; the terminal's edit stands.
      expect(await columnKeys(page, "Todo")).toContain(key);
      const stored = await readBack(project.rootPath, key);
      expect(stored).toMatchObject({ title: "Changed in a terminal", status: "todo" });
      const [sent] = await waitForEdits(harness(), 1);
      expect(sent?.status).not.toBe(200);
      await page.screenshot({ path: "/tmp/flows-board-conflict.png" });

      await shown.getByRole("button", { name: "Open ticket" }).click();
      await page.locator(`.ticket-panel[aria-label="Ticket ${key}"]`).waitFor();
    } finally {
      await harness().host.events("release");
    }
  });
});
