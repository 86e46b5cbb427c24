// Menus, pickers and the palette as the keyboard drives them, in Chromium on
// the real command layer: every menu, picker and submenu opened from the keys
// on the last row of a long list or a low card of a short window lies inside
// the window, and so does one that grows after it opened; the palette's active row is plain to see in both appearances
// and scrolled into view; and after a pointer was used, the focus the keys
// move (a menu's rows, the card after the palette or a project chord) still
// shows.
//
// The desktop's web view, once a pointer was used, matches :focus-visible on
// no element focused by script, whatever keys came after. Chromium does the
// same when the keys it sees are not its own input: those flows press them as
// events dispatched into the page.
import type { Page } from "playwright-core";
import { harnessPerFile } from "./browser";
import { card, switchToProject } from "./board-steps";
import { cli } from "./cli";
import { WINDOW_MARGIN } from "../../src/components/placement";
import { paintedContrast } from "./colour-steps";
import { framesDrawn, sharedPage, storePreferences } from "./shell-steps";
import type { SeededProject } from "./test-host";

const { harness } = harnessPerFile();
const WAIT = { timeout: 20_000 };
const SHORT_WINDOW = { width: 1100, height: 560 };

let seeded: SeededProject;
beforeAll(async () => {
  // Registry order: Menus is Ctrl+1, Other Ctrl+2.
  seeded = await harness().host.seed({ name: "Menus", key: "MN", tickets: 40 });
  await harness().host.seed({ name: "Other", key: "OT", tickets: 3 });
  await storePreferences(harness().host, { projectWorkspaces: {}, activeProjectId: seeded.project.id });
});
const shared = sharedPage(harness);

let page: Page;
beforeAll(async () => {
  page = shared().page;
  page.setDefaultTimeout(20_000);
  await page.setViewportSize(SHORT_WINDOW);
  await switchToProject(page, "Menus");
});

beforeEach(async () => {
  await page.emulateMedia({ colorScheme: "light" });
  await page.reload();
  await page.locator("[data-ticket-key]").first().waitFor();
});

type View = "board" | "list";

async function showView(view: View): Promise<void> {
  await page
    .getByRole("group", { name: "View" })
    .getByRole("button", { name: view === "board" ? "Board" : "List" })
    .click();
  await page.locator(view === "board" ? ".workspace-view.board-view" : ".workspace-view.list-view").waitFor();
}

const focusedKey = () => page.evaluate(() => document.activeElement?.getAttribute("data-ticket-key") ?? undefined);
const insideMenu = () => page.evaluate(() => document.activeElement?.closest("[role=menu]") !== null);

/**
 * Focuses the ticket lowest in the window: the list's last row, scrolled to
 * the end, or on the board the lowest card drawn whole in its column.
 */
async function focusLowest(view: View): Promise<string> {
  if (view === "list") {
    await page.locator(".issue-list").evaluate((list) => (list.scrollTop = list.scrollHeight));
  }
  const key = await page.waitForFunction(
    (view) => {
      const height = window.innerHeight;
      const cards = [...document.querySelectorAll<HTMLElement>("[data-ticket-key]")].filter((element) => {
        const box = element.getBoundingClientRect();
        return box.height > 0 && box.top >= 0 && box.bottom <= height;
      });
      const lowest = cards.sort((a, b) => b.getBoundingClientRect().bottom - a.getBoundingClientRect().bottom)[0];
      // The list's last row sits on the scroller's bottom; a board card in a short window is low enough.
      if (lowest === undefined || lowest.getBoundingClientRect().bottom < height * (view === "list" ? 0.85 : 0.6)) {
        return undefined;
      }
      return lowest.dataset.ticketKey;
    },
    view,
    WAIT,
  );
  const found = (await key.jsonValue()) as string;
  await card(page, found).focus();
  await expect.poll(focusedKey, WAIT).toBe(found);
  return found;
}

/** The boxes of every open menu that stick out of the window, by the menu's name. */
function menusOutside(): Promise<string[]> {
  return page.evaluate(() =>
    [...document.querySelectorAll<HTMLElement>("[role=menu], .date-picker")].flatMap((menu) => {
      const box = menu.getBoundingClientRect();
      const inside = box.left >= 0 && box.top >= 0 && box.right <= innerWidth && box.bottom <= innerHeight;
      return inside ? [] : [`${menu.getAttribute("aria-label")}: ${JSON.stringify(box)}`];
    }),
  );
}

const openMenus = () => page.locator("[role=menu]").count();

describe("menus opened from the keys low in a short window", () => {
  const OPENERS = (["list", "board"] as const).flatMap((view) =>
    (["p", "s", "Shift+F10"] as const).map((opener) => ({ view, opener })),
  );

  it.each(OPENERS)(
    "$view: $opener on the lowest ticket, and each submenu, lie inside the window",
    async ({ view, opener }) => {
      await showView(view);
      await focusLowest(view);
      await page.keyboard.press(opener);
      await expect.poll(insideMenu, WAIT).toBe(true);
      await framesDrawn(page);
      expect(await menusOutside()).toEqual([]);
      if (opener !== "Shift+F10") return;

      // Down the ticket menu's rows once round, opening each submenu on the way.
      const rows = await page.locator("[role=menu] [role^=menuitem]").count();
      const submenus: string[] = [];
      for (let row = 0; row < rows; row += 1) {
        const focused = await page.evaluate(() => ({
          label: document.activeElement?.querySelector(".menu-label")?.textContent ?? "",
          submenu: document.activeElement?.getAttribute("aria-haspopup") === "menu",
        }));
        if (focused.submenu) {
          submenus.push(focused.label);
          await page.keyboard.press("ArrowRight");
          await expect.poll(openMenus, WAIT).toBe(2);
          await expect.poll(insideMenu, WAIT).toBe(true);
          await framesDrawn(page);
          expect(await menusOutside(), focused.label).toEqual([]);
          await page.keyboard.press("ArrowLeft");
          await expect.poll(openMenus, WAIT).toBe(1);
        }
        await page.keyboard.press("ArrowDown");
      }
      expect(submenus).toEqual(expect.arrayContaining(["Move to", "Priority"]));
    },
  );
});

const palette = () => page.getByRole("dialog", { name: "Command palette" });

async function openPalette(): Promise<void> {
  await page.keyboard.press("Control+k");
  await expect
    .poll(() => page.evaluate(() => document.activeElement?.getAttribute("aria-label")), WAIT)
    .toBe("Command palette input");
}

describe("the palette's active row", () => {
  // Light's own lit row stands 1.14:1 from the palette; dark's must stand out as far.
  it.each(["light", "dark"] as const)("is plain to see against the palette (%s)", async (appearance) => {
    await page.emulateMedia({ colorScheme: appearance, reducedMotion: "reduce" });
    await expect
      .poll(() => page.evaluate(() => document.documentElement.getAttribute("data-theme")), WAIT)
      .toBe(appearance);
    // Colours are read as painted, once the switch of appearance stopped moving.
    await page.waitForFunction(() => !document.documentElement.classList.contains("theme-transition"));
    await openPalette();
    await framesDrawn(page);
    await page.keyboard.press("ArrowDown");
    /** The active row's face and the list's, each over what lies behind it. */
    const layers = () =>
      palette().evaluate((dialog) => {
        const chain = (element: Element | null): string[] => {
          const layers: string[] = [];
          for (let at = element; at !== null; at = at.parentElement) {
            layers.unshift(getComputedStyle(at).backgroundColor);
          }
          return layers;
        };
        const row = dialog.querySelector(".palette-row.active");
        return [chain(row), chain(dialog.querySelector(".palette-list"))] as [string[], string[]];
      });
    // Read until the row the key made active is drawn so.
    await expect.poll(async () => page.evaluate(paintedContrast, await layers()), WAIT).toBeGreaterThanOrEqual(1.12);
  });

  /** Whether the active row lies whole inside the list's scrolled box. */
  const activeRowShown = () =>
    palette().evaluate((dialog) => {
      const list = dialog.querySelector(".palette-list") as HTMLElement;
      const row = dialog.querySelector(".palette-row.active") as HTMLElement;
      const outer = list.getBoundingClientRect();
      const box = row.getBoundingClientRect();
      const rows = [...dialog.querySelectorAll(".palette-row")];
      return { index: rows.indexOf(row), shown: box.top >= outer.top - 0.5 && box.bottom <= outer.bottom + 0.5 };
    });

  it.each([
    { moves: "Up from the first row, to the last", keys: ["ArrowUp"], index: (rows: number) => rows - 1 },
    { moves: "Down to the twelfth row", keys: Array<string>(11).fill("ArrowDown"), index: () => 11 },
    {
      moves: "Down past the last row, back to the first",
      keys: ["ArrowUp", "ArrowDown"],
      index: () => 0,
    },
  ])("scrolls into view: $moves", async ({ keys, index }) => {
    await openPalette();
    const rows = await palette().locator(".palette-row").count();
    // The list is taller than its box in this window, or there is nothing to scroll.
    expect(
      await palette()
        .locator(".palette-list")
        .evaluate((list) => list.scrollHeight > list.clientHeight),
    ).toBe(true);
    for (const key of keys) await page.keyboard.press(key);
    await expect.poll(activeRowShown, WAIT).toEqual({ index: index(rows), shown: true });
  });
});

/** Presses a key as an event dispatched into the focused element: no input of the engine's own. */
async function dispatchKey(key: string, init: { ctrlKey?: boolean; shiftKey?: boolean; code?: string } = {}) {
  await page.evaluate(
    ({ key, init }) => {
      const target = document.activeElement ?? document.body;
      target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init }));
    },
    { key, init },
  );
}

/** The focused element: its ticket or its menu row, whether it shows the keyboard's ring, and whether it is lit. */
function focusShown() {
  return page.evaluate(() => {
    const element = document.activeElement as HTMLElement;
    const style = getComputedStyle(element);
    const menu = element.closest("[role=menu]");
    return {
      key: element.getAttribute("data-ticket-key") ?? undefined,
      menuRow: menu === null ? undefined : element.querySelector(".menu-label")?.textContent,
      // The ring is the keyboard's: drawn on :focus-visible.
      ring: element.matches(":focus-visible") && style.boxShadow !== "none",
      // A menu's row is lit by a fill of its own over the menu's face.
      lit:
        menu !== null &&
        style.backgroundColor !== "rgba(0, 0, 0, 0)" &&
        style.backgroundColor !== getComputedStyle(menu).backgroundColor,
    };
  });
}

describe("the focus the keys move after a pointer was used", () => {
  /** A click on a ticket, Escape back to the view: the pointer was used last. */
  async function clickThenEscape(key: string): Promise<void> {
    await card(page, key).click();
    await page.locator("aside.ticket-panel").waitFor();
    await dispatchKey("Escape");
    await page.locator("aside.ticket-panel").waitFor({ state: "detached" });
    await expect.poll(focusedKey, WAIT).toBe(key);
  }

  it.each([
    { menu: "the ticket menu", keys: [["j"], ["F10", { shiftKey: true }], ["ArrowDown"]], row: "Priority" },
    { menu: "a ticket menu's submenu", keys: [["j"], ["F10", { shiftKey: true }], ["ArrowRight"]], row: "Backlog" },
    { menu: "the status picker", keys: [["j"], ["s"], ["ArrowDown"]], row: "In Progress" },
    { menu: "the priority picker", keys: [["j"], ["p"], ["ArrowUp"]], row: "P4" },
  ] as const)("$menu lights the row the keys focus", async ({ keys, row }) => {
    await showView("list");
    await clickThenEscape(seeded.keys[0]!);
    for (const [key, init] of keys) {
      await dispatchKey(key, init);
      await framesDrawn(page);
    }
    await expect.poll(focusShown, WAIT).toMatchObject({ menuRow: row, lit: true });
  });

  it.each([
    { after: "the palette closes", keys: [["k", { ctrlKey: true }], ["Escape"]], project: "Menus" },
    { after: "a project chord", keys: [["2", { ctrlKey: true, code: "Digit2" }]], project: "Other" },
  ] as const)("the card shows its ring after $after", async ({ keys, project }) => {
    await showView("board");
    await clickThenEscape(seeded.keys[0]!);
    for (const [key, init] of keys) {
      await dispatchKey(key, init);
      await framesDrawn(page);
    }
    // The palette gives the card it came from back; the chord's project focuses its first card.
    const lands = (key: string | undefined) => (project === "Menus" ? key === seeded.keys[0] : /^OT-/.test(key ?? ""));
    await expect.poll(async () => lands((await focusShown()).key), WAIT).toBe(true);
    expect((await focusShown()).ring).toBe(true);
    if (project !== "Menus") await switchToProject(page, "Menus");
  });
});

describe("a menu that grows after it opened", () => {
  it("is placed again inside the window: the full editor's label menu opening its New label form", async () => {
    // With a label defined, the form sits behind its row and opens inside the menu.
    await cli(seeded.project.rootPath, ["label", "add", "--slug", "bug", "--name", "Bug", "--color", "red"]);
    await page.reload();
    await page.locator("[data-ticket-key]").first().waitFor();
    await page.locator("body").press("c");
    await page.getByRole("button", { name: "Open full editor →" }).click();
    const button = page.locator("aside.create-panel").getByRole("button", { name: /^Labels/ });
    const menu = page.getByRole("menu", { name: "Labels" });
    const openLabels = async () => {
      await button.click();
      await menu.waitFor();
      await framesDrawn(page);
      return (await menu.boundingBox())!;
    };
    const grow = async () => {
      await page.getByRole("menuitem", { name: "New label" }).click();
      await page.getByLabel("New label name").waitFor();
      await framesDrawn(page);
      return (await menu.boundingBox())!;
    };
    const close = async () => {
      await page.keyboard.press("Escape");
      await page.keyboard.press("Escape");
      await menu.waitFor({ state: "detached" });
    };
    // How far the form grows it; then a window that holds the menu under its
    // anchor only until it grows.
    const opened = await openLabels();
    const growth = (await grow()).height - opened.height;
    expect(growth).toBeGreaterThan(20);
    await close();
    try {
      const bottom = opened.y + opened.height + WINDOW_MARGIN;
      await page.setViewportSize({ width: SHORT_WINDOW.width, height: Math.round(bottom + growth / 2) });
      const reopened = await openLabels();
      expect(Math.abs(reopened.y - opened.y), "opened under its anchor, as in the taller window").toBeLessThan(2);
      await grow();
      expect(await menusOutside()).toEqual([]);
      await close();
    } finally {
      await page.setViewportSize(SHORT_WINDOW);
    }
  });
});
