// The views' keys where they meet other doors, in Chromium on the real
// command layer: Enter and Space inside the status and priority pickers and
// the ticket menu (drawn into the page's body, their keys still pass through
// the view) pick the option, close it and give the card its focus back, on
// the board and on the list; a control of the view's own answers Enter
// itself; and after the palette switched the view, the focus is on the same
// ticket, or on the new view's first card, with j, k and Enter working at
// once; an Undo of a status move by Ctrl+Z keeps the focus on the card it
// puts back. One page for the whole file, loaded again for each case; what the page wrote is read back with
// the command line tool.
import type { Page } from "playwright-core";
import { harnessPerFile } from "./browser";
import { cli } from "./cli";
import { card, focusedKey, readBack, switchToProject, toast } from "./board-steps";
import { sharedPage, storePreferences } from "./shell-steps";
import type { SeededProject } from "./test-host";

const { harness } = harnessPerFile();
const WAIT = { timeout: 15000 };

let seeded: SeededProject;
let keys: string[];
beforeAll(async () => {
  // Every ticket starts in Todo with no priority; the last one is archived.
  seeded = await harness().host.seed({ name: "Keys", key: "KY", tickets: 14 });
  keys = seeded.keys;
  await cli(seeded.project.rootPath, ["ticket", "edit", keys[13]!, "--archive"]);
  await storePreferences(harness().host, { projectWorkspaces: {}, activeProjectId: seeded.project.id });
});
const shared = sharedPage(harness);

let page: Page;
beforeAll(async () => {
  page = shared().page;
  await shared().context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: harness().host.origin });
  await switchToProject(page, "Keys");
  page.setDefaultTimeout(20_000);
});

// Each case on a fresh load: one that goes wrong leaves no menu or panel for the next.
beforeEach(async () => {
  await page.reload();
  await page.locator("[data-ticket-key]").first().waitFor();
});

type View = "board" | "list";

async function showView(view: View): Promise<void> {
  const toggle = page
    .getByRole("group", { name: "View" })
    .getByRole("button", { name: view === "board" ? "Board" : "List" });
  await toggle.click();
  await page.locator(view === "board" ? ".workspace-view.board-view" : ".workspace-view.list-view").waitFor();
}

const openPanels = () => page.locator("aside.ticket-panel").count();
const openMenus = () => page.getByRole("menu").count();

/** Presses each key in turn, waiting for the focus to land inside a menu after the opener. */
async function press(sequence: readonly string[]): Promise<void> {
  for (const key of sequence) {
    await page.keyboard.press(key);
    await expect
      .poll(() => page.evaluate(() => document.activeElement?.closest("[role=menu]") !== null), WAIT)
      .toBe(true);
  }
}

interface PickCase {
  view: View;
  name: string;
  /** Opens the picker or menu on the focused card, then moves to the option. */
  keys: readonly string[];
  /** The key that picks. */
  pick: "Enter" | " ";
  /** What the ticket holds afterwards, or the key on the clipboard. */
  outcome: { status: string } | { priority: string } | "key copied";
}

// Each case on a ticket of its own, so that one's outcome cannot stand in for another's.
const PICKS: PickCase[] = (["board", "list"] as const).flatMap((view): PickCase[] => {
  const enter = view === "board" ? "Enter" : " ";
  const space = view === "board" ? " " : "Enter";
  return [
    { view, name: "S, ArrowDown", keys: ["s", "ArrowDown"], pick: enter, outcome: { status: "in_progress" } },
    { view, name: "P, ArrowUp", keys: ["p", "ArrowUp"], pick: space, outcome: { priority: "p4" } },
    {
      view,
      name: "Shift+F10, Copy key",
      keys: ["Shift+F10", "ArrowUp", "ArrowUp"],
      pick: enter,
      outcome: "key copied",
    },
    {
      view,
      // The submenu opens from the keyboard too, on its first status.
      name: "Shift+F10, Move to, In Review",
      keys: ["Shift+F10", enter, "ArrowDown", "ArrowDown", "ArrowDown"],
      pick: space,
      outcome: { status: "in_review" },
    },
  ];
});

describe("Enter and Space in the views' menus and pickers", () => {
  it.each(PICKS.map((each, index) => ({ ...each, index })))(
    "$view: $name, then $pick picks, closes and gives the card the focus",
    async ({ view, keys: sequence, pick, outcome, index }) => {
      const key = keys[index]!;
      await showView(view);
      await card(page, key).focus();
      await press(sequence);
      await page.keyboard.press(pick);

      if (outcome === "key copied") {
        await toast(page)
          .filter({ hasText: `${key} copied` })
          .waitFor();
        expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(key);
      } else {
        const [field, value] = Object.entries(outcome)[0] as [string, string];
        await expect.poll(async () => (await readBack(seeded.project.rootPath, key))[field], WAIT).toBe(value);
      }
      await expect.poll(openMenus, WAIT).toBe(0);
      await expect.poll(() => focusedKey(page), WAIT).toBe(key);
      // The pick did not reach the view: no ticket was selected.
      expect(await openPanels()).toBe(0);
    },
  );

  it.each([
    {
      view: "board" as const,
      control: "a column's “+”",
      find: () => page.getByRole("button", { name: "New ticket in Todo" }),
      answered: async () => {
        const form = page.locator("form.quick-create-modal");
        await form.waitFor();
        await page.keyboard.press("Escape");
        await form.waitFor({ state: "detached" });
      },
    },
    {
      view: "list" as const,
      control: "the archived group's header",
      find: () => page.locator(".list-group-header.archived"),
      answered: async () => {
        await card(page, keys[13]!).waitFor();
        await page.locator(".list-group-header.archived").click();
        await card(page, keys[13]!).waitFor({ state: "detached" });
      },
    },
  ])("$view: Enter on $control is the control's own", async ({ view, find, answered }) => {
    await showView(view);
    await find().focus();
    await page.keyboard.press("Enter");
    await answered();
    expect(await openPanels()).toBe(0);
  });
});

describe("Ctrl+Z of a status move", () => {
  it.each([
    ["board", 8],
    ["list", 9],
  ] as const)("%s: the focus follows the card back to its status, and j moves on from it", async (view, index) => {
    const key = keys[index]!;
    await showView(view);
    await card(page, key).focus();
    await press(["s", "ArrowDown"]);
    await page.keyboard.press(view === "board" ? "Enter" : " ");
    await expect.poll(async () => (await readBack(seeded.project.rootPath, key)).status, WAIT).toBe("in_progress");
    await expect.poll(() => focusedKey(page), WAIT).toBe(key);
    // Its toast, with the Undo the key runs, is on screen once the page has the answer.
    await toast(page).getByRole("button", { name: /Undo/ }).waitFor();

    await page.keyboard.press("Control+z");
    await toast(page)
      .filter({ hasText: `${key} status restored` })
      .waitFor();
    expect((await readBack(seeded.project.rootPath, key)).status).toBe("todo");
    await expect.poll(() => focusedKey(page), WAIT).toBe(key);
    await page.keyboard.press("j");
    await expect.poll(() => focusedKey(page), WAIT).not.toBe(key);
    expect(await focusedKey(page)).toBeDefined();
  });
});

describe("the focus after the palette switched the view", () => {
  const palette = () => page.getByRole("dialog", { name: "Command palette" });

  it.each([
    { from: "board" as View, to: "list" as View, focused: () => keys[8]!, lands: "the same ticket" },
    { from: "list" as View, to: "board" as View, focused: () => keys[9]!, lands: "the same ticket" },
    // The board never shows an archived ticket: its first card takes the focus.
    { from: "list" as View, to: "board" as View, focused: () => keys[13]!, lands: "the first card" },
  ])("$from to $to from a focused ticket: $lands, and j, k and Enter work", async ({ from, to, focused, lands }) => {
    await showView(from);
    const key = focused();
    const archived = page.locator(".list-group-header.archived");
    if (from === "list" && key === keys[13] && (await archived.getAttribute("aria-expanded")) !== "true") {
      await archived.click();
    }
    await card(page, key).focus();
    await page.keyboard.press("Control+k");
    const input = palette().getByLabel("Command palette input");
    await input.fill(`Switch to ${to} view`);
    await input.press("Enter");
    await palette().waitFor({ state: "detached" });
    await page.locator(`.workspace-view.${to}-view`).waitFor();

    const expected =
      lands === "the same ticket"
        ? key
        : await page
            .locator("section.board-column")
            .filter({ has: page.locator("[data-ticket-key]") })
            .first()
            .evaluate(
              (column) =>
                [...column.querySelectorAll<HTMLElement>("[data-ticket-key]")].sort(
                  (a, b) => a.offsetTop - b.offsetTop,
                )[0]?.dataset.ticketKey,
            );
    await expect.poll(() => focusedKey(page), WAIT).toBe(expected);

    await page.keyboard.press("j");
    await expect.poll(async () => [undefined, expected].includes(await focusedKey(page)), WAIT).toBe(false);
    await page.keyboard.press("k");
    await expect.poll(() => focusedKey(page), WAIT).toBe(expected);
    await page.keyboard.press("Enter");
    await page.locator(`aside.ticket-panel[aria-label="Ticket ${expected}"]`).waitFor();
    await page.keyboard.press("Escape");
    await expect.poll(openPanels, WAIT).toBe(0);
    await expect.poll(() => focusedKey(page), WAIT).toBe(expected);
  });
});
