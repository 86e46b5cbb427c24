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
