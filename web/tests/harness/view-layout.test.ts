// How the board and the list sit in the window, in Chromium on the real
// command layer: a new filter shows its results from the top; a narrow list
// row gives its chips up before its title, which is cut at its own end; a
// small window beside settings keeps the folder's names and the filter's
// placeholder whole; far zoomed out a card's chips stay inside it; a long
// failure's toast wraps its text inside itself, before its buttons.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { Locator, Page } from "playwright-core";
import { harnessPerFile } from "./browser";
import { cli } from "./cli";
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

/** A project whose tickets carry long titles, two labels each and a right-to-left title. */
async function labelledProject(folderName: string): Promise<{ id: string; root: string; keys: string[] }> {
  const parent = join(seeded.project.rootPath, "..", `${folderName}-parent`);
  const root = join(parent, folderName);
  mkdirSync(root, { recursive: true });
  const created = await harness().host.call(
    "create_project",
    JSON.stringify({ request: { rootPath: root, name: folderName, key: "LB", theme: "indigo" } }),
  );
  if (created.status !== 200) throw new Error(`create_project answered ${created.status} ${created.body}`);
  const id = (JSON.parse(created.body) as { id: string }).id;
  await cli(root, ["label", "add", "--slug", "infrastructure", "--name", "Infrastructure work"]);
  await cli(root, ["label", "add", "--slug", "customer", "--name", "Customer facing"]);
  const keys: string[] = [];
  for (const title of ["Migrate the build cache to the shared volume", "ترحيل ذاكرة البناء إلى المجلد المشترك"]) {
    const made = await cli<{ ticket: { key: string } }>(root, [
      "ticket",
      "create",
      "--title",
      title,
      "--label",
      "infrastructure",
      "--label",
      "customer",
    ]);
    keys.push(made.ticket.key);
  }
  return { id, root, keys };
}

/** The title element's box, and the box of its first word as drawn. */
function titleBoxes(title: Locator) {
  return title.evaluate((element) => {
    const text = element.firstChild as Text;
    const range = document.createRange();
    range.setStart(text, 0);
    range.setEnd(text, (text.data.indexOf(" ") + 1 || text.data.length + 1) - 1);
    const word = range.getBoundingClientRect();
    const box = element.getBoundingClientRect();
    return { left: box.left, right: box.right, width: box.width, word: { left: word.left, right: word.right } };
  });
}

describe("a narrow list row", () => {
  it("hides its chips before its title gives way, and cuts each title at its own end", async () => {
    const project = await labelledProject("Narrow");
    const page = (await openOnProject(harness().host, open, project.id, project.keys[0])).page;
    await page.setViewportSize({ width: 1280, height: 800 });
    await showView(page, "List");
    await page.keyboard.press("Control+Comma");
    await page.locator(".settings-panel").waitFor();
    const list = page.locator(".issue-list");
    await expect.poll(() => list.evaluate((element) => element.clientWidth)).toBeLessThan(400);

    for (const key of project.keys) {
      const row = page.locator(`[data-ticket-key="${key}"]`);
      const title = row.locator("strong");
      const boxes = await titleBoxes(title);
      const rowBox = (await row.boundingBox())!;
      // The title keeps most of what the key and the marks leave it...
      expect(boxes.width, key).toBeGreaterThan(rowBox.width / 3);
      // ...and its first word shows whole, whichever way it runs.
      expect(boxes.word.left, key).toBeGreaterThanOrEqual(boxes.left - 0.5);
      expect(boxes.word.right, key).toBeLessThanOrEqual(boxes.right + 0.5);
      // A chip shows whole inside the row, or not at all: none is cut at its edge.
      const chips = await row.locator(".label-chip").evaluateAll((all) =>
        all.map((chip) => {
          const box = chip.getBoundingClientRect();
          const trail = (chip.parentElement as HTMLElement).getBoundingClientRect();
          const inside =
            box.left >= trail.left - 0.5 && box.right <= trail.right + 0.5 && box.bottom <= trail.bottom + 0.5;
          const outside = box.top >= trail.bottom || box.width === 0;
          return { inside, outside };
        }),
      );
      for (const chip of chips) expect(chip.inside || chip.outside, key).toBe(true);
    }
    expect(
      await page
        .locator(`[data-ticket-key="${project.keys[1]}"] strong`)
        .evaluate((e) => getComputedStyle(e).direction),
    ).toBe("rtl");
    await page.screenshot({ path: "/tmp/flows-narrow-list.png" });
  });
});

describe("a list row at every width the window allows", () => {
  // The window is at least 760 × 620; settings take nearly half of it. The
  // marks before the title give way, whole, once the title would have less
  // than its first words: the priority mark first, then the key. In the
  // narrowest list the title then has 80px.
  it.each([
    { width: 760, settings: true, marks: [] },
    { width: 920, settings: true, marks: ["key"] },
    { width: 1000, settings: true, marks: ["key"] },
    { width: 1180, settings: true, marks: ["key", "priority"] },
    { width: 760, settings: false, marks: ["key", "priority"] },
  ])("at $width with settings $settings keeps each title in sight, and $marks", async (each) => {
    const project = await labelledProject(`Every${each.width}${each.settings ? "Settings" : ""}`);
    const page = (await openOnProject(harness().host, open, project.id, project.keys[0])).page;
    await page.setViewportSize({ width: each.width, height: 620 });
    await showView(page, "List");
    if (each.settings) {
      await page.keyboard.press("Control+Comma");
      await page.locator(".settings-panel").waitFor();
    }
    for (const key of project.keys) {
      const row = page.locator(`[data-ticket-key="${key}"]`);
      const shown = await row.evaluate((element) => {
        // Drawn where it stands: what the page shows at its middle is it.
        const drawn = (selector: string) => {
          const mark = element.querySelector(selector);
          const box = mark?.getBoundingClientRect();
          if (mark == null || box === undefined) return false;
          const there = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
          return there !== null && mark.contains(there);
        };
        const title = element.querySelector("strong") as HTMLElement;
        return {
          title: title.getBoundingClientRect().width,
          whole: title.scrollWidth,
          marks: [drawn(".list-row-key") && "key", drawn(".priority-chip, .priority-glyph") && "priority"].filter(
            Boolean,
          ),
          // Inside the row, not cut by its edge.
          inside: title.getBoundingClientRect().right <= element.getBoundingClientRect().right,
        };
      });
      expect(shown.title, key).toBeGreaterThanOrEqual(Math.min(shown.whole, 80));
      expect(shown.inside, key).toBe(true);
      expect(shown.marks, key).toEqual(each.marks);
      // The key still names the row for assistive technology.
      expect(await row.textContent(), key).toContain(key);
    }
    await page.screenshot({ path: `/tmp/flows-list-row-${each.width}${each.settings ? "-settings" : ""}.png` });
  });
});

describe("a window beside settings", () => {
  // At 760 the header beside settings takes its narrowest form; at 1280 the
  // filter sits at its least width beside the other actions.
  it.each([
    { width: 760, height: 620, folder: "Internationalisation" },
    { width: 1280, height: 800, folder: "Localisation" },
  ])(
    "at $width × $height wraps the folder only between names and keeps the filter's placeholder whole",
    async (each) => {
      // A folder's name as long as a narrow column.
      const project = await labelledProject(each.folder);
      const page = (await openOnProject(harness().host, open, project.id, project.keys[0])).page;
      await page.setViewportSize({ width: each.width, height: each.height });
      await page.keyboard.press("Control+Comma");
      const folder = page.locator(".settings-folder code");
      await folder.waitFor();
      // Each drawn line of the path ends where a name ends: after a slash or a hyphen.
      const lines = await folder.evaluate((element) => {
        const drawn: string[] = [];
        let top: number | undefined;
        const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
          const text = node as Text;
          for (let index = 0; index < text.data.length; index += 1) {
            const range = document.createRange();
            range.setStart(text, index);
            range.setEnd(text, index + 1);
            const at = range.getBoundingClientRect().top;
            if (top === undefined || Math.abs(at - top) > 2) drawn.push(text.data[index] as string);
            else drawn.push(`${drawn.pop() ?? ""}${text.data[index]}`);
            top = at;
          }
        }
        return drawn;
      });
      expect(lines.join("")).toBe(project.root);
      for (const line of lines.slice(0, -1)) expect(line, JSON.stringify(lines)).toMatch(/[/-]$/);

      const filter = page.getByLabel("Filter tickets");
      const room = await filter.evaluate((element) => {
        const input = element as HTMLInputElement;
        const style = getComputedStyle(input);
        const canvas = document.createElement("canvas").getContext("2d") as CanvasRenderingContext2D;
        canvas.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
        const inner = input.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
        return { inner, needed: canvas.measureText(input.placeholder).width };
      });
      expect(room.inner).toBeGreaterThanOrEqual(room.needed);
      await page.screenshot({ path: `/tmp/flows-settings-beside-${each.width}.png` });
    },
  );
});

describe("far zoomed out", () => {
  it("keeps a card's label chips inside the card", async () => {
    const project = await labelledProject("Zoomed");
    const page = (await openOnProject(harness().host, open, project.id, project.keys[0])).page;
    await showView(page, "Board");
    // The web view keeps text at a least size far zoomed out, so a chip's
    // name stays as wide while the card shrinks around it: the page marks
    // the document, and the text is set as large as that least size draws it.
    await page.evaluate(() => {
      document.documentElement.dataset.zoomedOut = "";
      const style = document.createElement("style");
      style.textContent = ".label-chip.small { font-size: 18px; }";
      document.head.append(style);
    });
    for (const key of project.keys) {
      // Each chip ends inside the card's padding, not cut off by its edge.
      const { inner, chips } = await page.locator(`[data-ticket-key="${key}"]`).evaluate((card) => {
        const box = card.getBoundingClientRect();
        const style = getComputedStyle(card);
        return {
          inner: box.right - parseFloat(style.borderRightWidth) - parseFloat(style.paddingRight),
          // What a chip draws may run past its own box: its name, unless cut.
          chips: [...card.querySelectorAll(".label-chip")].map((chip) => {
            const drawn = chip.getBoundingClientRect();
            return Math.max(drawn.right, drawn.left + chip.scrollWidth);
          }),
        };
      });
      expect(chips.length, key).toBe(2);
      for (const right of chips) expect(right, key).toBeLessThanOrEqual(inner + 0.5);
    }
    await page.screenshot({ path: "/tmp/flows-zoomed-out-cards.png" });
  });
});

describe("a long failure's toast", () => {
  // Spaced words, and a path with no space in it.
  const folder = "a-folder-name-as-long-as-a-sentence-with-no-space-in-it".repeat(3);
  it.each([
    {
      width: 760,
      message: "The folder it is in is read-only, and so is every other folder of the project. ".repeat(3),
    },
    { width: 1180, message: `Saving ticket failed for /home/person/${folder}/.tarnwick/tickets/ticket.md` },
  ])("at $width wide keeps its text inside it, clear of Retry and ✕, and inside the window", async (each) => {
    const page = await openPage();
    await page.setViewportSize({ width: each.width, height: 620 });
    await showView(page, "Board");
    const key = seeded.keys[0]!;
    await harness().host.failNext("edit_ticket", { code: "io", message: each.message, recoverable: true });
    await page.locator(`[data-ticket-key="${key}"]`).focus();
    await page.keyboard.press("S");
    await page.getByRole("menu", { name: "Status" }).getByRole("menuitemradio", { name: "Done" }).click();
    const shown = page.locator(".toast-stack .toast");
    await shown.getByRole("button", { name: "Retry" }).waitFor();

    const boxes = await shown.evaluate((toast) => {
      const box = (element: Element) => element.getBoundingClientRect().toJSON() as DOMRect;
      const message = toast.querySelector(".toast-message") as HTMLElement;
      // The text as drawn: every line of it.
      const range = document.createRange();
      range.selectNodeContents(message);
      return {
        toast: box(toast),
        text: box(range as unknown as Element),
        overflow: message.scrollWidth - message.clientWidth,
        buttons: [...toast.querySelectorAll("button")].map(box),
      };
    });
    expect(boxes.overflow).toBeLessThanOrEqual(0);
    expect(boxes.toast.left).toBeGreaterThanOrEqual(0);
    expect(boxes.toast.right).toBeLessThanOrEqual(each.width);
    expect(boxes.text.left).toBeGreaterThanOrEqual(boxes.toast.left);
    expect(boxes.text.bottom).toBeLessThanOrEqual(boxes.toast.bottom);
    for (const button of boxes.buttons) expect(boxes.text.right).toBeLessThanOrEqual(button.left);
    // Wrapped, not cut: the toast grew to hold its lines.
    expect(boxes.text.height).toBeGreaterThan(30);
    await page.screenshot({ path: `/tmp/flows-long-toast-${each.width}.png` });
  });
});
