// The ticket panel scrolled to its comments while an agent writes from the
// command line, in Chromium on the real command layer: checklist items added
// above the feed and the conflict banner coming and going leave the comment
// under the pointer, and the title being edited, where they were.
import type { Locator, Page } from "playwright-core";
import { harnessPerFile } from "./browser";
import { cli } from "./cli";
import { openOnProject, openTicket, writeTicketFile } from "./panel-steps";
import type { SeededProject } from "./test-host";

const { harness, open } = harnessPerFile();

let seeded: SeededProject;
let root: string;

beforeAll(async () => {
  seeded = await harness().host.seed({ name: "Anchor", key: "AN", tickets: 1 });
  root = seeded.project.rootPath;
});

/** Where the element is drawn, to the pixel. */
async function topOf(locator: Locator): Promise<number> {
  const box = await locator.boundingBox();
  if (box === null) throw new Error("not drawn");
  return Math.round(box.y);
}

/** Waits until the panel has slid in: its boxes are where they stay. */
function slidIn(aside: Locator): Promise<unknown> {
  return aside.evaluate((element) => Promise.all(element.getAnimations().map((animation) => animation.finished)));
}

async function pointAt(page: Page, locator: Locator): Promise<void> {
  const box = await locator.boundingBox();
  if (box === null) throw new Error("not drawn");
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
}

describe("the panel scrolled to its comments", () => {
  it("keeps the comment under the pointer in place as items are added above it and the banner comes and goes", async () => {
    const key = "AN-10a";
    writeTicketFile(root, key, {
      title: "Talked over at length",
      description: "What we agreed on.",
      checklist: ["Read the notes", "Write the plan"],
    });
    for (let n = 1; n <= 12; n += 1) await cli(root, ["ticket", "edit", key, "--comment", `Said before ${n}`]);
    const { page } = await openOnProject(harness().host, open, seeded.project.id, key);
    // The desktop's web view anchors no scroller; Chromium would, on its own.
    await page.addStyleTag({ content: "* { overflow-anchor: none !important; }" });
    const aside = await openTicket(page, key);
    await slidIn(aside);
    const comment = aside.locator(".timeline-entry", { hasText: "Said before 6" });
    await comment.waitFor();
    const body = aside.locator(".panel-body");
    // The checklist is above the fold, the comment in the middle of the view.
    await comment.evaluate((element) => element.scrollIntoView({ block: "center" }));
    await expect.poll(() => body.evaluate((element) => element.scrollTop)).toBeGreaterThan(100);
    await pointAt(page, comment);
    const at = await topOf(comment);
    await page.screenshot({ path: "/tmp/flows-panel-anchor-before.png" });

    const rows = aside.locator(".checklist-row");
    for (const [n, item] of ["Agent step one", "Agent step two", "Agent step three"].entries()) {
      await cli(root, ["ticket", "edit", key, "--add-checklist", item], { agentId: "scribe" });
      await expect.poll(() => rows.count()).toBe(3 + n);
      expect(await topOf(comment), `after "${item}"`).toBe(at);
    }

    // A title draft held while the description changes outside: the banner comes.
    const title = aside.getByRole("textbox", { name: "Title" });
    const titleAt = await topOf(title);
    await title.click();
    await page.keyboard.press("End");
    await page.keyboard.type(" (draft)");
    await pointAt(page, comment);
    expect(await topOf(comment)).toBe(at);
    await cli(root, ["ticket", "edit", key, "--description", "Agreed again."], { agentId: "scribe" });
    const banner = aside.locator(".conflict-banner");
    await banner.waitFor();
    expect(await topOf(comment), "with the banner").toBe(at);
    expect(await topOf(title), "the title being edited").toBe(titleAt);
    expect(await title.inputValue()).toBe("Talked over at length (draft)");
    await page.screenshot({ path: "/tmp/flows-panel-anchor-banner.png" });

    await banner.getByRole("button", { name: "Reload file" }).click();
    await expect.poll(() => banner.count()).toBe(0);
    expect(await topOf(comment), "after the banner went").toBe(at);
    expect(await topOf(title)).toBe(titleAt);
    await page.screenshot({ path: "/tmp/flows-panel-anchor-after.png" });
  });
});

interface Box {
  top: number;
  bottom: number;
  left: number;
  right: number;
}

interface Drawn {
  /** The watched elements drawn, by selector. */
  boxes: Record<string, Box>;
  /** The body's part in view, and the banner's box. */
  view: Box;
  banner: Box | null;
  scrollHeight: number;
}

function drawn(aside: Locator, watched: readonly string[]): Promise<Drawn> {
  return aside.evaluate((panel, selectors) => {
    const box = (element: Element | null): Box | null => {
      if (element === null) return null;
      const { top, bottom, left, right } = element.getBoundingClientRect();
      return { top, bottom, left, right };
    };
    const body = panel.querySelector(".panel-body") as HTMLElement;
    const at = body.getBoundingClientRect();
    const boxes: Record<string, Box> = {};
    for (const selector of selectors) {
      const found = box(panel.querySelector(selector));
      if (found !== null) boxes[selector] = found;
    }
    return {
      boxes,
      view: { top: at.top, bottom: at.top + body.clientHeight, left: at.left, right: at.left + body.clientWidth },
      banner: box(panel.querySelector(".conflict-banner")),
      scrollHeight: body.scrollHeight,
    };
  }, watched);
}

const meets = (a: Box, b: Box) => a.top < b.bottom && b.top < a.bottom && a.left < b.right && b.left < a.right;

describe("the conflict banner's room", () => {
  // What the user looks at as the banner comes: the field typed in, the
  // element under the pointer and the text the outside change wrote. Each
  // stays where it was, in view and uncovered, and the body is no longer
  // than before once the banner has gone.
  const CASES: {
    name: string;
    /** Selectors of what must stay. */
    watched: string[];
    /** Types the draft and puts the pointer; gives the outside change's arguments. */
    arrange: (page: Page, aside: Locator) => Promise<string[]>;
    narrow?: boolean;
  }[] = [
    {
      name: "the description being typed in, the pointer on the title",
      watched: [".rail-row", ".editor-tabs", ".editor-field"],
      arrange: async (page, aside) => {
        await aside.getByRole("button", { name: "Edit description" }).click();
        await aside.getByRole("textbox", { name: "Description" }).press("End");
        await page.keyboard.type(" Mine too.");
        await pointAt(page, aside.getByRole("textbox", { name: "Title" }));
        return ["--title", "Renamed outside"];
      },
    },
    {
      name: "a title draft, the pointer on the body's empty space",
      watched: [".rail-row", ".description-block", ".checklist-row"],
      arrange: async (page, aside) => {
        await typeTitle(page, aside);
        const rail = await aside.locator(".panel-rail").boundingBox();
        const body = await aside.locator(".panel-body").boundingBox();
        await page.mouse.move(rail!.x + rail!.width / 2, body!.y + body!.height - 40);
        return ["--description", "Agreed on again."];
      },
    },
    {
      name: "a title draft, the pointer on the title",
      watched: [".rail-row", ".description-block", ".checklist-row"],
      arrange: async (page, aside) => {
        await typeTitle(page, aside);
        await pointAt(page, aside.getByRole("textbox", { name: "Title" }));
        return ["--description", "Agreed on again."];
      },
    },
    {
      name: "a title draft, the pointer on a checklist row",
      watched: [".description-block", ".checklist-row:last-of-type"],
      arrange: async (page, aside) => {
        await typeTitle(page, aside);
        await pointAt(page, aside.locator(".checklist-row").last());
        return ["--description", "Agreed on again."];
      },
    },
    {
      // The rail full: the banner would cover its last rows, which the outside change wrote.
      name: "a title draft in a short window with every property on, the due date changed outside",
      narrow: true,
      watched: [".rail-row", ".description-block", ".rail-row:has(input[aria-label='Due Date'])"],
      arrange: async (page, aside) => {
        await typeTitle(page, aside);
        await pointAt(page, aside.getByRole("textbox", { name: "Title" }));
        return ["--due", "2026-05-01"];
      },
    },
  ];

  async function typeTitle(page: Page, aside: Locator): Promise<void> {
    await aside.getByRole("textbox", { name: "Title" }).click();
    await page.keyboard.press("End");
    await page.keyboard.type(" (draft)");
  }

  it.each(CASES.map((c, n) => ({ ...c, n })))("$name", async (c) => {
    const { host } = harness();
    const key = `AN-${20 + c.n}a`;
    if (c.narrow === true) {
      for (const property of ["type", "estimate", "start", "due"]) {
        const body = JSON.stringify({ projectId: seeded.project.id, property, enabled: true });
        expect((await host.call("set_project_property_enabled", body)).status).toBe(200);
      }
    }
    writeTicketFile(root, key, {
      title: "Talked over at length",
      description: "What we agreed on.",
      checklist: ["Read the notes", "Write the plan"],
    });
    for (let n = 1; n <= 6; n += 1) await cli(root, ["ticket", "edit", key, "--comment", `Said before ${n}`]);
    const { page } = await openOnProject(host, open, seeded.project.id, key);
    if (c.narrow === true) await page.setViewportSize({ width: 760, height: 620 });
    await page.addStyleTag({ content: "* { overflow-anchor: none !important; }" });
    const aside = await openTicket(page, key);
    await slidIn(aside);
    const outside = await c.arrange(page, aside);
    const before = await drawn(aside, c.watched);
    await cli(root, ["ticket", "edit", key, ...outside], { agentId: "scribe" });
    const banner = aside.locator(".conflict-banner");
    await banner.waitFor();
    const during = await drawn(aside, c.watched);
    await page.screenshot({ path: `/tmp/flows-panel-banner-room-${c.n}.png` });
    for (const selector of c.watched) {
      const was = before.boxes[selector]!;
      const is = during.boxes[selector];
      expect(is, `${selector} is drawn`).toBeDefined();
      if (is === undefined) continue;
      expect(Math.round(is.top), `${selector} stays where it was`).toBe(Math.round(was.top));
      expect(is.top >= during.view.top - 0.5 && is.top < during.view.bottom, `${selector} stays in view`).toBe(true);
      expect(meets(is, during.banner!), `${selector} is not under the banner`).toBe(false);
    }
    expect(during.banner!.top >= during.view.top - 0.5 && during.banner!.bottom <= during.view.bottom + 0.5).toBe(true);

    await banner.getByRole("button", { name: "Reload file" }).click();
    await expect.poll(() => banner.count()).toBe(0);
    const after = await drawn(aside, c.watched);
    // No room is left once the banner has gone (Reload file may close the description's editor).
    expect(after.scrollHeight).toBeLessThanOrEqual(before.scrollHeight);
    // Reload file closes the description's editor; the rest stays.
    for (const [selector, box] of Object.entries(after.boxes)) {
      expect(Math.round(box.top), `${selector} after`).toBe(Math.round(before.boxes[selector]!.top));
    }
    if (c.narrow === true) {
      for (const property of ["type", "estimate", "start", "due"]) {
        const body = JSON.stringify({ projectId: seeded.project.id, property, enabled: false });
        expect((await host.call("set_project_property_enabled", body)).status).toBe(200);
      }
    }
  });
});
