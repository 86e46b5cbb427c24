// The page as an accessibility engine and a keyboard user read it, in
// Chromium on the real command layer, light and dark: axe-core's WCAG A and
// AA rules over every main screen (welcome, board, list, the open ticket, the
// create views, the palette, open menus, settings), and the focused card or
// row showing a ring that its scroller does not cut and that stands out from
// what lies behind it.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import type { Page } from "playwright-core";
import { harnessPerFile, type HarnessPage } from "./browser";
import { cli } from "./cli";
import { paintedContrast } from "./colour-steps";
import { preferProject } from "./panel-steps";
import { PATIENCE, framesDrawn } from "./shell-steps";
import type { SeededProject } from "./test-host";

const { harness, open } = harnessPerFile();

// The page's policy refuses an injected script element, so the engine's
// source is evaluated in the page instead. That runs as a DevTools
// evaluation, outside the policy; the page's own code is not affected.
const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
const WCAG_TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22a", "wcag22aa"];
const FAILING_IMPACTS = new Set(["serious", "critical"]);
// Results the engine leaves for review but that are faults here all the same:
// a name on an element whose role takes none is dropped by assistive
// technology, whether or not the element holds text of its own.
const REVIEWED_AS_FAULTS = ["aria-prohibited-attr"];

const APPEARANCES = ["light", "dark"] as const;
type Appearance = (typeof APPEARANCES)[number];

interface Finding {
  rule: string;
  impact: string;
  help: string;
  /** The element's selector, its own name (aria-label, else its text) and class. */
  target: string;
  name: string;
  className: string;
  summary: string;
}

/**
 * What the product itself prescribes and the engine flags (words that trip
 * the label-in-name rule, a form in a menu): each names its control, the rule
 * it trips and the element it matches.
 */
const KNOWN_EXCEPTIONS = [
  {
    control: "Priority select: named “Priority: P1” while it shows the chip and the label “P1 P1”",
    rule: "label-content-name-mismatch",
    className: /\bmenu-trigger\b/,
    name: /^Priority: P[1-4]$/,
  },
  {
    control: "Labels button: named “Labels: {names}” while it shows “+ add”",
    rule: "label-content-name-mismatch",
    className: /\blabel-chip\b.*\baddable\b|\baddable\b.*\blabel-chip\b/,
    name: /^Labels: /,
  },
  {
    control: "Quick create's “esc” button, named “Close”",
    rule: "label-content-name-mismatch",
    className: /\bquick-create-esc\b/,
    name: /^Close$/,
  },
  {
    // A menu owns menu items only; the label picker places its define form
    // (a field, the colour button, "Add label") in the option menu's footer.
    control: "Labels menu's “New label” form, a form in the menu's footer",
    rule: "aria-required-children",
    className: /\bmenu-popover\b/,
    name: /^Labels$/,
    summary: /\binput\b/,
  },
];

const exceptionOf = (finding: Finding) =>
  KNOWN_EXCEPTIONS.find(
    (known) =>
      known.rule === finding.rule &&
      known.className.test(finding.className) &&
      known.name.test(finding.name) &&
      (known.summary === undefined || known.summary.test(finding.summary)),
  );

/** Runs the engine over the whole document; gives its violations, one per element. */
async function audit(page: Page): Promise<Finding[]> {
  const loaded = await page.evaluate(() => "axe" in window);
  if (!loaded) await page.evaluate(AXE_SOURCE);
  // Nothing may be moving: colours are read as painted.
  await page.waitForFunction(() => !document.documentElement.classList.contains("theme-transition"));
  await framesDrawn(page);
  return page.evaluate(
    async ({ tags, reviewed }) => {
      interface AxeNode {
        target: string[];
        failureSummary?: string;
      }
      interface AxeResult {
        id: string;
        impact: string | null;
        help: string;
        nodes: AxeNode[];
      }
      const engine = (window as unknown as { axe: { run: (context: Document, options: object) => Promise<unknown> } })
        .axe;
      const results = (await engine.run(document, {
        runOnly: { type: "tag", values: tags },
        resultTypes: ["violations", "incomplete"],
      })) as { violations: AxeResult[]; incomplete: AxeResult[] };
      const faults = [...results.violations, ...results.incomplete.filter((result) => reviewed.includes(result.id))];
      return faults.flatMap((violation) =>
        violation.nodes.map((node) => {
          const target = node.target.join(" ");
          const element = document.querySelector(target);
          return {
            rule: violation.id,
            impact: violation.impact ?? "",
            help: violation.help,
            target,
            name: element?.getAttribute("aria-label") ?? element?.textContent?.trim().slice(0, 60) ?? "",
            className: element?.getAttribute("class") ?? "",
            summary: (node.failureSummary ?? "").replace(/\s+/g, " ").slice(0, 240),
          };
        }),
      );
    },
    { tags: WCAG_TAGS, reviewed: REVIEWED_AS_FAULTS },
  );
}

/** What the engine found on each screen, and which known exceptions it met. */
class Audit {
  readonly failures: string[] = [];
  readonly metExceptions = new Set<string>();

  constructor(private readonly appearance: Appearance) {}

  async screen(page: Page, screen: string): Promise<void> {
    for (const finding of await audit(page)) {
      if (!FAILING_IMPACTS.has(finding.impact)) continue;
      const known = exceptionOf(finding);
      if (known !== undefined) {
        this.metExceptions.add(known.control);
        continue;
      }
      this.failures.push(
        `${this.appearance} · ${screen}: ${finding.rule} (${finding.impact}) on ${finding.target} ` +
          `“${finding.name}”: ${finding.summary}`,
      );
    }
  }
}

async function showAppearance(page: Page, appearance: Appearance): Promise<void> {
  // The stored appearance is the system's, which follows the emulated one.
  await page.emulateMedia({ colorScheme: appearance, reducedMotion: "reduce" });
  await expect
    .poll(() => page.evaluate(() => document.documentElement.getAttribute("data-theme")), PATIENCE)
    .toBe(appearance);
}

let seeded: SeededProject;
let checklisted: string;

describe("the engine over every screen", () => {
  // No project is registered before the first seed: the welcome screen.
  it.each(APPEARANCES)("finds nothing serious on the welcome screen (%s)", async (appearance) => {
    const { page } = await open({ waitFor: ".welcome-screen" });
    await showAppearance(page, appearance);
    const found = new Audit(appearance);
    await found.screen(page, "welcome");
    expect(found.failures).toEqual([]);
  });

  describe("on a project", () => {
    beforeAll(async () => {
      seeded = await harness().host.seed({
        name: "Access",
        key: "AX",
        tickets: 4,
        statuses: ["todo", "in_progress", "in_review", "done"],
        priorities: ["p2", "urgent", "none", "p3"],
      });
      const root = seeded.project.rootPath;
      await cli(root, ["label", "add", "--slug", "bug", "--name", "Bug", "--color", "red"]);
      const created = await cli<{ ticket: { key: string } }>(root, [
        "ticket",
        "create",
        "--title",
        "Fix the login form",
        "--label",
        "bug",
        "--priority",
        "p1",
        "--checklist",
        "Write a failing test",
        "--checklist",
        "Mend it",
      ]);
      checklisted = created.ticket.key;
      await preferProject(harness().host, seeded.project.id);
    });

    it.each(APPEARANCES)("finds nothing serious outside the known exceptions (%s)", async (appearance) => {
      const wired = await open({ waitFor: `[data-ticket-key="${checklisted}"]` });
      const { page } = wired;
      page.setDefaultTimeout(20_000);
      await showAppearance(page, appearance);
      const found = new Audit(appearance);
      await walkScreens(wired, found);
      expect(found.failures).toEqual([]);
      // A known exception no screen meets any more has no place in the table.
      expect([...found.metExceptions].sort()).toEqual(KNOWN_EXCEPTIONS.map((known) => known.control).sort());
    });

    // Reached by the keyboard, a card or row shows a ring on every side, not
    // cut off by the column's or the group's scroller, and at least 3:1
    // against what lies behind it.
    const PLACES = APPEARANCES.flatMap((appearance) => [
      { appearance, view: "Board" as const },
      { appearance, view: "List" as const },
    ]);
    it.each(PLACES)("shows the focused card whole and plain ($view, $appearance)", async ({ appearance, view }) => {
      const { page } = await open({ waitFor: `[data-ticket-key="${checklisted}"]` });
      page.setDefaultTimeout(20_000);
      await showAppearance(page, appearance);
      await page.getByRole("group", { name: "View" }).getByRole("button", { name: view }).click();
      const scope = view === "Board" ? ".board" : ".issue-list";
      // The first of two cards in the column or group, on the scroller's top edge,
      // reached by the keyboard from the second.
      const focused = () => page.evaluate(() => document.activeElement?.getAttribute("data-ticket-key"));
      const first = page.locator(`${scope} [data-ticket-key="${checklisted}"]`);
      await first.waitFor();
      await first.focus();
      await page.keyboard.press("j");
      await expect.poll(focused).toBe(seeded.keys[0]);
      await page.keyboard.press("k");
      await expect.poll(focused).toBe(checklisted);
      await framesDrawn(page);
      const ring = await focusRingOf(page);
      expect(ring).toMatchObject({ focusVisible: true, ring: true, clipped: [] });
      expect(ring.contrast).toBeGreaterThanOrEqual(3);
    });
  });
});

interface FocusRing {
  focusVisible: boolean;
  /** A ring drawn by a spread shadow or an outline. */
  ring: boolean;
  /** The sides of the ring that a scrolling or clipping ancestor cuts off. */
  clipped: string[];
  /** The ring's painted colour against what is painted behind it. */
  contrast: number;
}

/** The focused element's ring, read from its computed style and laid against its scrollers' clips. */
async function focusRingOf(page: Page): Promise<FocusRing> {
  const read = await page.evaluate(() => {
    const element = document.activeElement as HTMLElement;
    const style = getComputedStyle(element);
    // The shadows, split at commas outside parentheses: colour, lengths, inset.
    const shadows: Array<{ colour: string; spread: number; blur: number; inset: boolean }> = [];
    if (style.boxShadow !== "none") {
      let depth = 0;
      let start = 0;
      const text = style.boxShadow;
      for (let index = 0; index <= text.length; index += 1) {
        const char = text[index];
        if (char === "(") depth += 1;
        if (char === ")") depth -= 1;
        if (index === text.length || (char === "," && depth === 0)) {
          const part = text.slice(start, index).trim();
          start = index + 1;
          const colour = /[a-z-]+\([^)]*\)|#[0-9a-f]+/i.exec(part)?.[0] ?? "transparent";
          const lengths = [...part.replace(colour, "").matchAll(/-?[\d.]+px/g)].map((m) => parseFloat(m[0]));
          shadows.push({ colour, blur: lengths[2] ?? 0, spread: lengths[3] ?? 0, inset: /\binset\b/.test(part) });
        }
      }
    }
    const widest = shadows.filter((s) => s.blur === 0 && s.spread >= 1).sort((a, b) => b.spread - a.spread)[0];
    const outlineWidth = style.outlineStyle === "none" ? 0 : parseFloat(style.outlineWidth);
    let ring: { colour: string; reach: number; inset: boolean } | undefined;
    if (outlineWidth >= 1) {
      const offset = parseFloat(style.outlineOffset);
      ring = { colour: style.outlineColor, reach: offset + outlineWidth, inset: offset + outlineWidth <= 0 };
    } else if (widest !== undefined) {
      ring = { colour: widest.colour, reach: widest.inset ? 0 : widest.spread, inset: widest.inset };
    }
    if (ring === undefined) return { focusVisible: element.matches(":focus-visible"), clipped: [] };

    const box = element.getBoundingClientRect();
    const reach = Math.max(ring.reach, 0);
    const drawn = {
      left: box.left - reach,
      top: box.top - reach,
      right: box.right + reach,
      bottom: box.bottom + reach,
    };
    const clipped = new Set<string>();
    const chain: HTMLElement[] = [];
    for (let above = element.parentElement; above !== null; above = above.parentElement) {
      chain.unshift(above);
      const own = getComputedStyle(above);
      if (own.overflowX === "visible" && own.overflowY === "visible") continue;
      const outer = above.getBoundingClientRect();
      const left = outer.left + above.clientLeft;
      const top = outer.top + above.clientTop;
      if (drawn.left < left - 0.5) clipped.add("left");
      if (drawn.top < top - 0.5) clipped.add("top");
      if (drawn.right > left + above.clientWidth + 0.5) clipped.add("right");
      if (drawn.bottom > top + above.clientHeight + 0.5) clipped.add("bottom");
    }
    // Behind an inset ring lies the element's own background; behind an outer one, its ancestors'.
    const behind = (ring.inset ? [...chain, element] : chain).map((node) => getComputedStyle(node).backgroundColor);
    return {
      focusVisible: element.matches(":focus-visible"),
      clipped: [...clipped].sort(),
      layers: [[...behind, ring.colour], behind] as [string[], string[]],
    };
  });
  const { layers, ...shown } = read;
  if (layers === undefined) return { ...shown, ring: false, contrast: 0 };
  return { ...shown, ring: true, contrast: await page.evaluate(paintedContrast, layers) };
}

const cardOf = (page: Page, key: string) => page.locator(`[data-ticket-key="${key}"]`);

// The key goes to the layer once the focus is in it: a layer may take the
// focus a frame after it shows, and a key pressed before then is not its.
async function closeWith(page: Page, key: string, gone: string): Promise<void> {
  await expect
    .poll(() => page.locator(gone).evaluate((layer) => layer.contains(document.activeElement)), { timeout: 20_000 })
    .toBe(true);
  await page.keyboard.press(key);
  await page.locator(gone).waitFor({ state: "detached" });
}

async function walkScreens({ page }: HarnessPage, found: Audit): Promise<void> {
  const views = page.getByRole("group", { name: "View" });
  await views.getByRole("button", { name: "Board" }).click();
  const card = cardOf(page, checklisted);
  await card.waitFor();
  await found.screen(page, "board");

  // The ticket menu and the status picker, opened from the keyboard on a card.
  await card.focus();
  await page.keyboard.press("Shift+F10");
  await page.getByRole("menu", { name: `${checklisted} actions` }).waitFor();
  await found.screen(page, "board, ticket menu");
  await closeWith(page, "Escape", ".menu-popover");
  await card.focus();
  await page.keyboard.press("s");
  await page.getByRole("menu", { name: "Status" }).waitFor();
  await found.screen(page, "board, status picker");
  await closeWith(page, "Escape", ".menu-popover");

  // The open ticket beside its selected card, and the panel's menus.
  await card.click();
  const aside = page.locator(`aside.ticket-panel[aria-label="Ticket ${checklisted}"]`);
  await aside.locator(".panel-title").waitFor();
  await aside.locator(".checklist-row").first().waitFor();
  await found.screen(page, "board, selected card and its panel");
  await aside.getByRole("button", { name: "Priority: P1" }).click();
  await page.getByRole("menu", { name: "Priority" }).waitFor();
  await found.screen(page, "panel, priority menu");
  await closeWith(page, "Escape", ".menu-popover");
  await aside.locator(".label-chip.addable").click();
  await page.getByRole("menu", { name: "Labels" }).waitFor();
  await found.screen(page, "panel, labels menu");
  await closeWith(page, "Escape", ".menu-popover");
  await closeWith(page, "Escape", "aside.ticket-panel");

  // Quick create, its labels menu with the new label form, then the full panel.
  await page.locator("body").press("c");
  const quick = page.locator("form.quick-create-modal");
  await quick.waitFor();
  await found.screen(page, "quick create");
  await quick.locator(".label-chip.addable").click();
  await page.getByRole("menu", { name: "Labels" }).waitFor();
  await found.screen(page, "quick create, labels menu");
  await page.getByRole("menu", { name: "Labels" }).getByRole("menuitem", { name: "New label" }).click();
  await page.getByLabel("New label name").waitFor();
  await found.screen(page, "quick create, new label form");
  await closeWith(page, "Escape", ".menu-define");
  await closeWith(page, "Escape", ".menu-popover");
  await quick.getByRole("button", { name: "Open full editor →" }).click();
  const full = page.locator("aside.create-panel");
  await full.waitFor();
  await found.screen(page, "full create panel");
  await closeWith(page, "Escape", "aside.create-panel");

  await page.keyboard.press("Control+k");
  const paletteInput = page.getByRole("dialog", { name: "Command palette" }).getByLabel("Command palette input");
  await paletteInput.waitFor();
  await found.screen(page, "command palette");
  // Pressed in the palette's field: the palette may take the focus a moment after it shows.
  await paletteInput.press("Escape");
  await page.locator(".modal-scrim").waitFor({ state: "detached" });

  // The list, then with a row selected and its panel open.
  await views.getByRole("button", { name: "List" }).click();
  const row = page.locator(`.issue-list [data-ticket-key="${checklisted}"]`);
  await row.waitFor();
  await found.screen(page, "list");
  await row.click();
  await aside.locator(".panel-title").waitFor();
  await expect.poll(() => row.getAttribute("class")).toContain("selected");
  await found.screen(page, "list, selected row and its panel");
  await closeWith(page, "Escape", "aside.ticket-panel");

  const settings = page.getByRole("region", { name: "Project settings" });
  await page.keyboard.press("Control+Comma");
  await settings.waitFor();
  await settings.getByRole("tab", { name: "General" }).click();
  await found.screen(page, "settings, General");
  await settings.getByRole("tab", { name: "Labels" }).click();
  await settings.getByRole("tabpanel").getByText("Bug").first().waitFor();
  await found.screen(page, "settings, Labels");
  await settings.getByRole("button", { name: "Close settings" }).click();
  await settings.waitFor({ state: "detached" });
}
