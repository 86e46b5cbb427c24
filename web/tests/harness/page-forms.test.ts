// Forms of the page where they meet another door, in Chromium on the real
// command layer: the "New label" form of quick create's label menu (drawn
// into the page's body, inside quick create's form in the component tree)
// defines labels without creating the ticket; editing one's own comment
// holds and stores the text as it reads, under the one heading line the file
// keeps; and the sidebar's create form takes a region of its own, the
// project lists and the footer's actions staying in view. One page for the
// whole file; what the page wrote is read back from disk.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { Locator, Page } from "playwright-core";
import { harnessPerFile } from "./browser";
import { showTicket } from "./cli";
import { callsOf, panel, readTicketText, toast } from "./panel-steps";
import { sharedPage, storePreferences } from "./shell-steps";
import type { SeededProject } from "./test-host";

const { harness } = harnessPerFile();
const WAIT = { timeout: 15000 };

let seeded: SeededProject;
let root: string;
beforeAll(async () => {
  seeded = await harness().host.seed({ name: "Forms", key: "FM", tickets: 3 });
  root = seeded.project.rootPath;
  await storePreferences(harness().host, {
    projectWorkspaces: {},
    activeProjectId: seeded.project.id,
    commandLinePrompted: true,
  });
});
const shared = sharedPage(harness);

let page: Page;
beforeAll(async () => {
  page = shared().page;
  page.setDefaultTimeout(20_000);
  await page.locator(`[data-ticket-key="${seeded.keys[0]}"]`).waitFor();
});

const focusedLabel = () => page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? null);

describe("quick create's New label form", () => {
  it("defines each label into the selection once, empties and refocuses its name, and leaves quick create open", async () => {
    const { host } = harness();
    await host.clearCalls();
    await page.locator("body").press("c");
    const form = page.locator("form.quick-create-modal");
    await form.waitFor();
    await page.keyboard.type("Labelled on the way");
    await form.getByRole("button", { name: "Labels: none" }).click();
    // A project without labels shows the form at once; one with labels behind its row.
    const name = page.getByLabel("New label name");
    if ((await name.count()) === 0) await page.getByRole("menuitem", { name: "New label" }).click();

    const defines: Array<{ label: string; slug: string; by: "Enter" | "Add label"; shown: string }> = [
      { label: "Needs design", slug: "needs-design", by: "Enter", shown: "Needs design" },
      { label: "Blocked", slug: "blocked", by: "Add label", shown: "Needs design, Blocked" },
    ];
    for (const { label, slug, by, shown } of defines) {
      await name.fill(label);
      await page.locator(".derived-key-line").filter({ hasText: slug }).waitFor();
      if (by === "Enter") await name.press("Enter");
      else await page.getByRole("button", { name: "Add label" }).click();
      await toast(page, `Added the ${slug} label`);
      await form.getByRole("button", { name: `Labels: ${shown}` }).waitFor();
      await expect.poll(() => name.inputValue(), WAIT).toBe("");
      await expect.poll(focusedLabel, WAIT).toBe("New label name");
      expect(await form.count(), `after ${by}`).toBe(1);
      expect(await callsOf(host, "create_ticket"), `after ${by}`).toEqual([]);
    }

    // Escape closes the form, then the menu; quick create creates with both.
    // The second Escape waits for the form to go: until then it is the form's.
    await page.keyboard.press("Escape");
    await page.locator(".menu-define").waitFor({ state: "detached" });
    await page.keyboard.press("Escape");
    await expect.poll(() => page.getByRole("menu").count(), WAIT).toBe(0);
    await expect.poll(focusedLabel, WAIT).toBe("Labels: Needs design, Blocked");
    await page.keyboard.press("Control+Enter");
    await form.waitFor({ state: "detached" });
    await expect.poll(async () => (await callsOf(host, "create_ticket")).length, WAIT).toBe(1);
    const [created] = await callsOf(host, "create_ticket");
    const key = (created!.answer as { ticket: { key: string } }).ticket.key;
    const { ticket } = await showTicket<{ ticket: { title: string; labels: string[] } }>(root, key);
    expect(ticket).toMatchObject({ title: "Labelled on the way", labels: ["needs-design", "blocked"] });
  });
});

describe("editing one's own comment", () => {
  it("holds the comment as it reads and keeps one heading line in the file, edit after edit", async () => {
    const key = seeded.keys[1]!;
    await page.locator(`[data-ticket-key="${key}"]`).click();
    const aside = panel(page, key);
    await aside.locator(".panel-title").waitFor();
    await aside.getByRole("textbox", { name: "Comment" }).fill("First words");
    await page.keyboard.press("Control+Enter");
    const entry = aside.locator(".timeline-entry.message");
    await entry.locator(".entry-body", { hasText: "First words" }).waitFor();

    // Each edit types on at the end of what the editor holds, as a person does.
    const edits: Array<{ typed: string; by: "Save" | "Control+Enter" }> = [
      { typed: " and more", by: "Save" },
      { typed: "\n\nA second paragraph.", by: "Control+Enter" },
      { typed: " The end.", by: "Save" },
    ];
    const words = (text: string) => text.replace(/\s+/g, " ").trim();
    let shown = "First words";
    for (const [index, { typed, by }] of edits.entries()) {
      const step = `edit ${index + 1}`;
      await aside.getByRole("button", { name: "Edit your comment" }).click();
      const field = aside.getByRole("textbox", { name: "Edit your comment" });
      expect(await field.inputValue(), step).toBe(shown);
      await field.press("Control+End");
      await page.keyboard.type(typed);
      shown += typed;
      if (by === "Save") await aside.locator(".comment-edit-form").getByRole("button", { name: "Save" }).click();
      else await field.press("Control+Enter");
      await expect.poll(async () => words(await entry.locator(".entry-body").innerText()), WAIT).toBe(words(shown));
      expect(await entry.locator(".entry-body :is(h1, h2, h3, h4, h5, h6, strong)").count(), step).toBe(0);
      const file = readTicketText(root, key);
      expect(file.match(/^#+ .*commented$/gm), step).toEqual(["### You commented"]);
      expect(file, step).toContain(shown);
    }
    await page.keyboard.press("Escape");
    await aside.waitFor({ state: "detached" });
  });
});

describe("the sidebar's create form", () => {
  /** The box of each region, top to bottom, and whether each is shown. */
  async function regions(nav: Locator) {
    return nav.evaluate((element) =>
      [".side-panel-lists", ".side-panel-create", ".side-panel-actions"].map((selector) => {
        const region = element.querySelector<HTMLElement>(selector);
        const box = region?.getBoundingClientRect();
        return {
          selector,
          shown: region !== null && region !== undefined && region.checkVisibility() && (box?.height ?? 0) > 0,
          top: box?.top ?? 0,
          bottom: box?.bottom ?? 0,
        };
      }),
    );
  }

  it.each([
    { window: { width: 1280, height: 800 }, folder: false },
    { window: { width: 1280, height: 800 }, folder: true },
    { window: { width: 760, height: 620 }, folder: false },
    { window: { width: 760, height: 620 }, folder: true },
  ])(
    "at $window.width × $window.height, with a folder chosen: $folder, keeps the lists and the footer in view",
    async ({ window, folder }) => {
      await page.setViewportSize(window);
      const nav = page.getByRole("navigation", { name: "Projects" });
      const actions = nav.locator(".side-panel-actions");
      if (folder) {
        const empty = join(harness().host.workFolder, "folders", `empty-${window.width}`);
        mkdirSync(empty, { recursive: true });
        await harness().host.queueDialogAnswers([[empty]]);
        await actions.getByRole("button", { name: "Open folder" }).click();
        await nav.locator(".create-project-path").waitFor();
      } else {
        await actions.getByRole("button", { name: "Create project" }).click();
      }
      const create = nav.locator(".side-panel-create");
      await create.getByLabel("Name", { exact: true }).waitFor();
      await page.screenshot({ path: `/tmp/flows-sidebar-create-${window.width}${folder ? "-folder" : ""}.png` });

      const [lists, region, footer] = await regions(nav);
      expect([lists!.shown, region!.shown, footer!.shown]).toEqual([true, true, true]);
      // Separate regions, one under the other, none over another.
      expect(lists!.bottom).toBeLessThanOrEqual(region!.top);
      expect(region!.bottom).toBeLessThanOrEqual(footer!.top);
      expect(footer!.bottom).toBeLessThanOrEqual(window.height);
      // The open project's row and the Local heading are there to use.
      const row = nav.locator(".project-link[aria-current=page]").last();
      expect(await row.isVisible()).toBe(true);
      const rowBox = await row.boundingBox();
      expect(rowBox!.y).toBeGreaterThanOrEqual(lists!.top);
      expect(rowBox!.y + rowBox!.height).toBeLessThanOrEqual(lists!.bottom + 1);
      expect(await actions.getByRole("button", { name: "Open folder" }).isVisible()).toBe(true);

      await create.getByRole("button", { name: "Cancel" }).click();
      await create.waitFor({ state: "detached" });
    },
  );

  afterAll(async () => {
    await page.setViewportSize({ width: 1280, height: 800 });
  });
});
