// The ticket panel on the real command layer: a rename and its Undo, a
// draft held while an agent changes the file from the command line (kept
// or dropped), the file deleted under a typed comment, and a file that does
// not parse shown raw, mended on disk and read again; the header's Archive
// button and disk line, and the comment a file came with, highlighted for a
// moment; a comment posted below the fold brought into view. Files are read
// back with the command line tool.
import { rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { harnessPerFile } from "./browser";
import { cli, showTicket } from "./cli";
import {
  callsOf,
  card,
  editOf,
  openOnProject,
  openTicket,
  preferProject,
  ticketFolder,
  toast,
  waitForCalls,
  writeTicketFile,
} from "./panel-steps";
import type { SeededProject } from "./test-host";

const { harness, open } = harnessPerFile();

interface Detail {
  ticket: { title: string; status: string };
}

const BUILDER = { agentId: "builder-1", agentName: "Builder" };

let seeded: SeededProject;
let root: string;
let keys: string[];

beforeAll(async () => {
  seeded = await harness().host.seed({ name: "Panel", key: "PN", tickets: 5, degraded: 1 });
  root = seeded.project.rootPath;
  keys = seeded.keys;
});

const show = (key: string) => showTicket<Detail>(root, key);

async function openPage(key: string) {
  const { host } = harness();
  await host.clearCalls();
  return (await openOnProject(host, open, seeded.project.id, key)).page;
}

describe("writes from the panel", () => {
  it("renames on leaving the title, Undo puts the old title back, and Escape hands the focus to the card", async () => {
    const key = keys[0]!;
    const page = await openPage(key);
    const aside = await openTicket(page, key);
    const title = aside.getByLabel("Title");
    await title.fill("Named in the panel");
    await title.press("Enter");
    const renamed = await toast(page, `${key} renamed · Named in the panel`);
    expect((await show(key)).ticket.title).toBe("Named in the panel");

    await renamed.getByRole("button", { name: /Undo/ }).click();
    await toast(page, `${key} title restored · Seeded ticket 1`);
    expect((await show(key)).ticket.title).toBe("Seeded ticket 1");
    await expect.poll(() => title.inputValue()).toBe("Seeded ticket 1");

    await page.locator("body").click({ position: { x: 5, y: 5 } });
    await aside.getByLabel("Title").focus();
    await page.keyboard.press("Escape");
    await expect.poll(() => aside.count()).toBe(0);
    await expect
      .poll(() => page.evaluate(() => (document.activeElement as HTMLElement | null)?.dataset.ticketKey))
      .toBe(key);
  });

  it("brings a comment posted below the fold into view above the composer", async () => {
    const { host } = harness();
    const key = "PN-20a";
    writeTicketFile(root, key, { title: "A long talk" });
    for (let n = 1; n <= 14; n += 1) await cli(root, ["ticket", "edit", key, "--comment", `Earlier word ${n}`]);
    const page = await openPage(key);
    const aside = await openTicket(page, key);
    await aside.locator(".timeline-entry", { hasText: "Earlier word 14" }).waitFor();
    const body = aside.locator(".panel-body");
    await body.evaluate((element) => element.scrollTo(0, 0));
    await aside.getByRole("textbox", { name: "Comment" }).fill("The last word");
    await host.answers("edit_ticket", { hold: true });
    try {
      await page.keyboard.press("Control+Enter");
      const posting = aside.locator(".timeline-entry.pending");
      await posting.waitFor();
      // Its whole box lies between the top of the panel's body and the composer.
      const inView = () =>
        posting.evaluate((entry) => {
          const box = entry.getBoundingClientRect();
          const view = entry.closest(".panel-body")!.getBoundingClientRect();
          const composer = entry.closest(".panel-main")!.querySelector("form.composer")!.getBoundingClientRect();
          return box.top >= view.top && box.bottom <= composer.top;
        });
      await expect.poll(inView).toBe(true);
    } finally {
      await host.answers("edit_ticket", { hold: false });
    }
    await aside.locator(".timeline-entry", { hasText: "The last word" }).waitFor();
  });
});

describe("a draft held against an agent's edit", () => {
  async function draftThenAgentEdit(key: string) {
    const page = await openPage(key);
    const aside = await openTicket(page, key);
    const title = aside.getByLabel("Title");
    await title.fill("My own wording");
    // The field keeps the focus: the draft is not sent.
    await cli(root, ["ticket", "edit", key, "--status", "in_progress"], BUILDER);
    const banner = aside.locator(".conflict-banner");
    await banner.waitFor();
    expect(await banner.textContent()).toContain(
      `${key} changed on disk while you were editing. Your unsaved edit is preserved either way. Last edited by Builder (agent).`,
    );
    expect(await title.inputValue()).toBe("My own wording");
    return { page, aside, title, banner };
  }

  it("Keep mine writes the draft over the agent's file, which keeps the agent's change", async () => {
    const key = keys[1]!;
    const { aside, banner } = await draftThenAgentEdit(key);
    await banner.getByRole("button", { name: "Keep mine" }).click();
    const [written] = await waitForCalls(harness().host, "edit_ticket", 1);
    expect(editOf(written!)).toEqual({ title: "My own wording" });
    expect(written!.status).toBe(200);
    await expect.poll(() => aside.locator(".conflict-banner").count()).toBe(0);
    const { ticket } = await show(key);
    expect([ticket.title, ticket.status]).toEqual(["My own wording", "in_progress"]);
  });

  it("Reload file drops the draft and shows the file; nothing is written", async () => {
    const key = keys[2]!;
    const { title, banner } = await draftThenAgentEdit(key);
    await banner.getByRole("button", { name: "Reload file" }).click();
    await expect.poll(() => title.inputValue()).toBe("Seeded ticket 3");
    await expect.poll(() => banner.count()).toBe(0);
    expect(await callsOf(harness().host, "edit_ticket")).toEqual([]);
    const { ticket } = await show(key);
    expect([ticket.title, ticket.status]).toEqual(["Seeded ticket 3", "in_progress"]);
  });
});

describe("a file that goes away or does not parse", () => {
  it("keeps the typed comment in the missing panel when the ticket's folder is deleted", async () => {
    const key = keys[3]!;
    const page = await openPage(key);
    const aside = await openTicket(page, key);
    await aside.getByRole("textbox", { name: "Comment" }).fill("Half a thought about this");
    rmSync(ticketFolder(root, key), { recursive: true, force: true });
    const missing = aside.locator(".missing-ticket-panel");
    await missing.waitFor();
    expect(await missing.getByRole("heading").first().textContent()).toBe("Ticket file is no longer available");
    await missing.locator(".missing-draft").getByText("Comment: Half a thought about this").waitFor();
    expect(await missing.getByRole("button", { name: "Try reading again" }).count()).toBe(1);
  });

  it("shows a degraded file raw, and Retry parse reads it again once it is mended on disk", async () => {
    const { host } = harness();
    const key = keys[4]!;
    const page = await openPage(key);
    await page.locator(card(key)).click();
    const raw = page.getByRole("dialog", { name: new RegExp(`^Raw file .*${key}/ticket\\.md$`) });
    await raw.waitFor();
    // Opened before its detail arrived, the view keeps the focus on its close button.
    const close = raw.getByRole("button", { name: "Close raw file" });
    await expect.poll(() => close.evaluate((button) => button === document.activeElement)).toBe(true);
    const retry = raw.getByRole("button", { name: "Retry parse" });
    await retry.waitFor();
    expect(await raw.locator(".raw-line").count()).toBeGreaterThan(0);
    expect(await raw.locator(".raw-file-note").textContent()).toContain("Shown without repair.");

    // The watcher's word on the mended file waits, so that the button is what reads it.
    await host.events("hold");
    try {
      writeTicketFile(root, key, { title: "Mended by hand" });
      await retry.click();
      await toast(page, `${key} parsed`);
    } finally {
      await host.events("release");
    }
    await expect.poll(() => raw.count()).toBe(0);
    await expect
      .poll(() => page.locator(`aside.ticket-panel[aria-label="Ticket ${key}"] .panel-title`).inputValue())
      .toBe("Mended by hand");
    await expect.poll(() => page.locator(card(key)).textContent()).toContain("Mended by hand");
    expect((await callsOf(host, "rebuild_index")).length).toBeGreaterThanOrEqual(1);
  });
});

describe("the header's Archive button", () => {
  let project: SeededProject;
  beforeAll(async () => {
    project = await harness().host.seed({ name: "Shelf", key: "SH", tickets: 3 });
  });

  const archivedAt = async (key: string) =>
    (await showTicket<{ ticket: { archivedAt?: string } }>(project.project.rootPath, key)).ticket.archivedAt;
  const focused = (page: Page) =>
    page.evaluate(() => {
      const active = document.activeElement as HTMLElement | null;
      return (
        active?.dataset.ticketKey ?? (active?.matches(".content-header .primary") ? "New ticket" : active?.tagName)
      );
    });

  it("closes the panel and takes the card off the board at once, hands the focus to the view, and Undo unarchives", async () => {
    const { host } = harness();
    const [key, next] = project.keys as [string, string];
    const page = (await openOnProject(host, open, project.project.id, key)).page;
    const aside = await openTicket(page, key);
    await host.answers("edit_ticket", { hold: true });
    try {
      await aside.getByRole("button", { name: "Archive", exact: true }).click();
      // Before the answer: the panel is gone, the card too, and the focus is on the view.
      await expect.poll(() => aside.count()).toBe(0);
      expect(await page.locator(card(key)).count()).toBe(0);
      await expect.poll(() => focused(page)).toBe(next);
    } finally {
      await host.answers("edit_ticket", { hold: false });
    }
    const archived = await toast(page, `${key} archived`);
    expect(await archivedAt(key)).toBeTruthy();
    await archived.getByRole("button", { name: /Undo/ }).click();
    await toast(page, `${key} unarchived`);
    await page.locator(card(key)).waitFor();
    expect(await archivedAt(key)).toBeFalsy();
  });

  it.each([
    { button: "Archive", word: "archived", other: "unarchived", closes: true },
    { button: "Unarchive", word: "unarchived", other: "archived", closes: false },
  ])(
    "words $button's toasts as the views do, its failure too (closes the panel: $closes)",
    async ({ button, word, other, closes }) => {
      const { host } = harness();
      const key = project.keys[2]!;
      if (button === "Unarchive") await cli(project.project.rootPath, ["ticket", "edit", key, "--archive"]);
      const page = (await openOnProject(host, open, project.project.id)).page;
      // An archived ticket is found in the list's Archived group (the list stays this project's view).
      await page.getByRole("group", { name: "View" }).getByRole("button", { name: "List" }).click();
      if (button === "Unarchive") await page.locator(".list-group-header", { hasText: "Archived" }).click();
      const aside = await openTicket(page, key);
      await host.failNext("edit_ticket", { code: "io", message: "Disk full.", recoverable: true });
      await aside.getByRole("button", { name: button, exact: true }).click();
      await toast(page, `${key} could not be ${word}. Disk full. The file was left as it was.`);
      // Archiving closed the panel before the refusal came; the card is back in its place.
      await expect.poll(() => aside.count()).toBe(closes ? 0 : 1);
      if (closes) await openTicket(page, key);
      await aside.getByRole("button", { name: button, exact: true }).click();
      const done = await toast(page, `${key} ${word}`);
      await done.getByRole("button", { name: /Undo/ }).click();
      await toast(page, `${key} ${other}`);
    },
  );
});

describe("the header's disk line", () => {
  it("says the panel's file is being written, then that it was", async () => {
    const { host } = harness();
    const key = keys[0]!;
    const page = await openPage(key);
    const aside = await openTicket(page, key);
    const line = aside.locator(".panel-header .disk-path");
    await host.answers("edit_ticket", { hold: true });
    try {
      await aside.getByLabel("Title").fill("Named while watched");
      await aside.getByLabel("Title").press("Enter");
      // The spinner joins the line once the write has taken half a second,
      // which a busy machine may pass before the first look.
      await expect.poll(() => line.textContent()).toMatch(new RegExp(`^writing tickets/${key}/ticket\\.md…( ⟳)?$`));
    } finally {
      await host.answers("edit_ticket", { hold: false });
    }
    await expect.poll(() => line.textContent()).toBe(`✓ tickets/${key}/ticket.md`);
    await page.screenshot({ path: "/tmp/flows-panel-disk-line.png" });
  });
});

describe("going to the comment that added a file", () => {
  it("highlights the comment for 2,400 ms of the page's clock", async () => {
    const { host } = harness();
    const key = keys[0]!;
    const note = join(tmpdir(), `note-${process.pid}.txt`);
    writeFileSync(note, "notes\n");
    const { markdown } = await cli<{ markdown: string }>(root, ["ticket", "attach", key, note]);
    await cli(root, ["ticket", "edit", key, "--comment", `Notes: ${markdown}`]);
    await preferProject(host, seeded.project.id);
    const { page } = await open({ waitFor: card(key), beforeLoad: (p) => p.clock.install() });
    const aside = await openTicket(page, key);
    await aside.getByRole("button", { name: /^References/ }).click();
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1_000);
    await aside.getByRole("button", { name: `Go to the comment that added note-${process.pid}.txt` }).click();
    const marked = aside.locator(".timeline-entry.reference-target");
    await expect.poll(() => marked.count()).toBe(1);
    await page.clock.runFor(2_399);
    expect(await marked.count()).toBe(1);
    await page.clock.runFor(1);
    await expect.poll(() => marked.count()).toBe(0);
    await page.clock.resume();
  });
});
