// Details of what the window shows, in Chromium on the real command layer:
// ages that keep moving while the panel is open, the raw view of a file
// that does not parse (every character as written, the fault on the line
// that opened it), the colour fields of Settings › Labels, menus as wide as
// what they say, and space between the blocks of rendered Markdown.
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Locator, Page } from "playwright-core";
import { harnessPerFile } from "./browser";
import { cli } from "./cli";
import {
  card,
  openOnProject,
  openTicket,
  panel,
  preferProject,
  ticketFileText,
  ticketPath,
  toast,
} from "./panel-steps";
import type { SeededProject } from "./test-host";

const { harness, open } = harnessPerFile();

let seeded: SeededProject;
let root: string;
let keys: string[];

beforeAll(async () => {
  seeded = await harness().host.seed({ name: "Details", key: "DT", tickets: 4 });
  root = seeded.project.rootPath;
  keys = seeded.keys;
});

async function openPage(key?: string) {
  return (await openOnProject(harness().host, open, seeded.project.id, key)).page;
}

describe("ages", () => {
  it("move on each minute while the panel shows them, with no outside change to tick the clock", async () => {
    const key = keys[0]!;
    await cli(root, ["ticket", "edit", key, "--comment", "Looked into it"]);
    await preferProject(harness().host, seeded.project.id);
    const { page } = await open({ waitFor: card(key), beforeLoad: (p) => p.clock.install() });
    const aside = await openTicket(page, key);
    const meta = aside.locator(".timeline-entry.message .entry-meta").first();
    await meta.waitFor();
    // The comment was written a moment ago.
    expect(await meta.textContent()).toMatch(/^(just now|\d+s)\b/);
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1_000);
    await page.clock.runFor(3 * 60_000);
    await expect.poll(() => meta.textContent()).toMatch(/^3m\b/);
    await page.clock.runFor(7 * 60_000);
    await expect.poll(() => meta.textContent()).toMatch(/^10m\b/);
    await page.clock.resume();
  });
});

describe("the raw view of a file that does not parse", () => {
  it("shows every character as written and names the line of the unclosed bracket", async () => {
    const key = keys[1]!;
    // Line 7 is the priority; the reader stumbles only at line 9, the next key it cannot take into the bracket.
    const text = ticketFileText(key, {
      title: "Half a bracket",
      description: "Kept <!-- a note --> and an arrow -> as typed",
    }).replace("priority: none", "priority: [p2, unclosed");
    writeFileSync(ticketPath(root, key), text);
    const page = await openPage();
    await page.locator(card(key)).click();
    const raw = page.getByRole("dialog", { name: new RegExp(`^Raw file .*${key}/ticket\\.md$`) });
    await raw.locator(".raw-line").first().waitFor();

    expect(await raw.locator(".raw-file-error").textContent()).toMatch(/^ticket\.md:7 — /);
    expect(await raw.locator(".raw-line.offending").textContent()).toContain("priority: [p2, unclosed");
    // An empty line shows as one blank, so that it keeps its height.
    const shown = await raw.locator(".raw-line-text").allTextContents();
    expect(shown.map((line) => (line === " " ? "" : line)).join("\n")).toBe(text);
    // No ligature joins characters of the file, nor of a key chip.
    const ligatures = await page.evaluate(() => {
      const probe = (element: Element | null) =>
        element === null ? "absent" : getComputedStyle(element).fontVariantLigatures;
      const kbd = document.createElement("kbd");
      kbd.className = "kbd-chip";
      const code = document.createElement("code");
      document.body.append(kbd, code);
      return {
        raw: probe(document.querySelector(".raw-line")),
        path: probe(document.querySelector(".raw-file-path")),
        kbd: probe(kbd),
        code: probe(code),
      };
    });
    expect(ligatures).toEqual({ raw: "none", path: "none", kbd: "none", code: "none" });
  });
});

const settings = (page: Page) => page.getByRole("region", { name: /^Project settings$/ });

/** Opens the colour field's swatch menu and picks a colour by keyboard, counting steps to the right. */
async function pickColour(page: Page, field: Locator, colour: string): Promise<void> {
  await field.click();
  const menu = page.getByRole("menu", { name: (await field.getAttribute("aria-label"))!.replace(/: .*$/, "") });
  await menu.waitFor();
  await menu.getByRole("menuitemradio", { name: colour, exact: true }).click();
  await expect.poll(() => menu.count()).toBe(0);
}

describe("Settings › Labels", () => {
  it("picks the colours of the add row and of a label's row from the swatch menu, and saves them", async () => {
    const page = await openPage(keys[0]);
    await page.keyboard.press("Control+Comma");
    await settings(page).waitFor();
    await settings(page).getByRole("tab", { name: "Labels" }).click();
    const yaml = () => readFileSync(join(root, ".tarnwick", "tarnwick.yaml"), "utf8");

    await settings(page).getByRole("textbox", { name: "New label name" }).fill("Needs review");
    const addColour = settings(page).getByRole("button", { name: /^New label color: / });
    expect(await addColour.getAttribute("aria-haspopup")).toBe("menu");
    await pickColour(page, addColour, "pink");
    expect(await addColour.getAttribute("aria-label")).toBe("New label color: pink");
    await settings(page).getByRole("button", { name: "Add label" }).click();
    await toast(page, "Added the needs-review label");
    expect(yaml()).toMatch(/needs-review:\n\s+name: Needs review\n\s+color: pink/);

    const rowColour = settings(page).getByRole("button", { name: "Color of label needs-review: pink" });
    // By keyboard: the menu opens on the current colour, the arrows move, Enter picks.
    await rowColour.focus();
    await page.keyboard.press("Enter");
    const menu = page.getByRole("menu", { name: "Color of label needs-review" });
    await expect
      .poll(() => menu.getByRole("menuitemradio", { name: "pink" }).evaluate((s) => s === document.activeElement))
      .toBe(true);
    await page.keyboard.press("ArrowRight");
    const next = await page.evaluate(() => document.activeElement?.getAttribute("aria-label"));
    expect(next).not.toBe("pink");
    await page.keyboard.press("Enter");
    await toast(page, "Label needs-review updated");
    expect(yaml()).toMatch(new RegExp(`needs-review:\\n\\s+name: Needs review\\n\\s+color: ${next}`));
    await expect.poll(() => rowColour.count()).toBe(0);
    await settings(page)
      .getByRole("button", { name: `Color of label needs-review: ${next}` })
      .waitFor();
    // The focus is back on the field it was picked from.
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe(
      `Color of label needs-review: ${next}`,
    );
  });
});

/** What of the menu on screen does not fit: the menu itself sideways, or a row's label or hint cut. */
function cutInMenu(page: Page) {
  return page.locator(".menu-popover").evaluate((menu) => {
    const cut: string[] = [];
    if (menu.scrollWidth > menu.clientWidth) cut.push(`menu ${menu.scrollWidth} > ${menu.clientWidth}`);
    for (const part of menu.querySelectorAll(".menu-label, .menu-hint")) {
      if (part.scrollWidth > part.clientWidth)
        cut.push(`${part.textContent} ${part.scrollWidth} > ${part.clientWidth}`);
    }
    return cut;
  });
}

describe("menus", () => {
  it("are as wide as their rows and hints, and never scroll sideways", async () => {
    const key = keys[2]!;
    const page = await openPage(key);
    await page.getByRole("button", { name: "Project settings" }).click();
    const menu = page.getByRole("menu", { name: "Project settings" });
    await menu.getByRole("menuitem", { name: /^General/ }).waitFor();
    expect(
      await menu
        .getByRole("menuitem", { name: /^General/ })
        .locator(".menu-hint")
        .textContent(),
    ).toBe("name · key · folder");
    expect(await cutInMenu(page)).toEqual([]);
    await page.keyboard.press("Escape");
    await expect.poll(() => menu.count()).toBe(0);

    const aside = await openTicket(page, key);
    await aside.getByRole("button", { name: /^References/ }).click();
    await aside.getByRole("button", { name: "Add", exact: true }).click();
    await page.getByRole("menuitem", { name: /^Attach a file…/ }).waitFor();
    expect(await cutInMenu(page)).toEqual([]);
  });
});

describe("rendered Markdown", () => {
  const BLOCKS = [
    "A paragraph.",
    "> A quote,\n>\n> of two paragraphs.",
    "- one\n- two",
    "| a | b |\n| - | - |\n| 1 | 2 |",
    "```\ncode\n```",
    "Another paragraph.",
  ].join("\n\n");

  /** The space between each block and the next, in pixels. */
  function gaps(container: Locator) {
    return container.evaluate((markdown) => {
      const spaced = (parent: Element): number[] => {
        const children = [...parent.children];
        return children.slice(1).map((child, index) => {
          const before = children[index]!.getBoundingClientRect();
          return Math.round(child.getBoundingClientRect().top - before.bottom);
        });
      };
      const quote = markdown.querySelector(".markdown-quote");
      return { blocks: spaced(markdown), quote: quote === null ? [] : spaced(quote) };
    });
  }

  it("keeps space between blocks, in the description and in a comment", async () => {
    const key = keys[3]!;
    writeFileSync(ticketPath(root, key), ticketFileText(key, { title: "Blocks", description: BLOCKS }));
    await cli(root, ["ticket", "edit", key, "--comment", BLOCKS]);
    const page = await openPage(key);
    const aside = await openTicket(page, key);
    const description = aside.locator(".description-view .markdown");
    await description.locator(".markdown-table").waitFor();
    const comment = panel(page, key).locator(".timeline-entry.message .entry-body").first();
    await comment.locator(".markdown-table").waitFor();
    for (const shown of [await gaps(description), await gaps(comment)]) {
      expect(shown.blocks).toHaveLength(5);
      for (const gap of [...shown.blocks, ...shown.quote]) expect(gap).toBeGreaterThanOrEqual(6);
    }
  });
});
