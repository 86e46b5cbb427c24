// The ticket panel while an agent writes the open ticket from the command
// line: the rows and the composer stay where the pointer aims as changes come
// and go; "Keep mine" writes the draft on screen, not the one the banner first
// held; a held comment stays apart from the composer; and the page's own
// writes made elsewhere (the palette, the header's Unarchive, Undo by Ctrl+Z)
// bring the panel to the file, so no false conflict follows. Files are read
// back with the command line tool.
import { rmSync } from "node:fs";
import type { Locator, Page } from "playwright-core";
import { harnessPerFile } from "./browser";
import { cli, showTicket } from "./cli";
import { Agent } from "./live-steps";
import {
  callsOf,
  editOf,
  openOnProject,
  openTicket,
  ticketFolder,
  toast,
  waitForCalls,
  writeTicketFile,
} from "./panel-steps";
import type { SeededProject } from "./test-host";

const { harness, open } = harnessPerFile();

interface Detail {
  ticket: {
    title: string;
    status: string;
    priority: string;
    description: string;
    archivedAt?: string;
    checklist: Array<{ id: string; checked: boolean }>;
    activity: Array<{ kind: string; body?: string }>;
  };
}

let seeded: SeededProject;
let root: string;

beforeAll(async () => {
  seeded = await harness().host.seed({ name: "Live", key: "LV", tickets: 3 });
  root = seeded.project.rootPath;
});

const show = (key: string) => showTicket<Detail>(root, key);

/** A page on the project, once `key`'s card shows (any card when none is named). */
async function openPage(key?: string): Promise<Page> {
  const { host } = harness();
  await host.clearCalls();
  return (await openOnProject(host, open, seeded.project.id, key)).page;
}

/** An agent that comments on the ticket; a comment counts once the panel's feed shows it. */
function commenter(aside: Locator, key: string): Agent {
  return new Agent(
    root,
    key,
    (n) => ["--comment", `Scribe note ${n}`],
    (n) => aside.locator(".timeline-entry", { hasText: `Scribe note ${n}` }).waitFor(),
  );
}

type Box = [number, number, number, number];

/** Waits until the panel has slid in: its boxes are where they stay. */
function slidIn(aside: Locator): Promise<unknown> {
  return aside.evaluate((element) => Promise.all(element.getAnimations().map((animation) => animation.finished)));
}

function boxesOf(locator: Locator): Promise<Box[]> {
  return locator.evaluateAll((elements) =>
    elements.map((element) => {
      const box = element.getBoundingClientRect();
      return [box.x, box.y, box.width, box.height] as Box;
    }),
  );
}

describe("the panel's rows while changes come and go", () => {
  it("keeps the checklist and the composer in place, so each tick lands on the row aimed at", async () => {
    const { host } = harness();
    const key = "LV-10a";
    const texts = ["Read the brief", "Sketch it", "Build it", "Test it", "Ship it", "Tell them"];
    writeTicketFile(root, key, { title: "Rows that stay put", checklist: texts });
    const page = await openPage(key);
    const aside = await openTicket(page, key);
    const rows = aside.locator(".checklist-row");
    const composer = aside.locator("form.composer");
    const strip = aside.locator(".panel-acknowledgement:not(.idle)");
    await rows.nth(texts.length - 1).waitFor();
    await slidIn(aside);
    const rowsAt = await boxesOf(rows);
    const composerAt = await boxesOf(composer);
    // Where the pointer aims: each checkbox as it stood before any change came.
    const aims = await boxesOf(aside.locator(".checklist-row input[type=checkbox]"));
    await aside.screenshot({ path: "/tmp/flows-panel-rows-before.png" });

    const agent = commenter(aside, key);
    for (const item of [2, 3, 4]) {
      await agent.write();
      await strip.waitFor();
      expect(await boxesOf(rows), `rows after outside change ${agent.count}`).toEqual(rowsAt);
      expect(await boxesOf(composer), `composer after outside change ${agent.count}`).toEqual(composerAt);
      if (item === 2) await aside.screenshot({ path: "/tmp/flows-panel-rows-after.png" });

      const [x, y, width, height] = aims[item]!;
      await page.mouse.click(x + width / 2, y + height / 2);
      const calls = await waitForCalls(host, "edit_ticket", item - 1);
      expect(editOf(calls.at(-1)!)).toEqual({ checklist: [{ itemId: `ck_0000000${item + 1}`, checked: true }] });
      expect(calls.at(-1)!.status).toBe(200);
      // The user's own write ends the mark: the strip empties, and nothing moves.
      await aside.locator(".panel-acknowledgement.idle").waitFor();
      await expect.poll(() => aside.getByRole("checkbox", { name: texts[item]! }).isChecked()).toBe(true);
      expect(await boxesOf(rows), `rows after tick ${item}`).toEqual(rowsAt);
      expect(await boxesOf(composer), `composer after tick ${item}`).toEqual(composerAt);
    }
    const { ticket } = await show(key);
    expect(ticket.checklist.map((entry) => entry.checked)).toEqual([false, false, true, true, true, false]);
  });

  it("keeps the composer where it is while comments pile up in a feed scrolled to its end", async () => {
    const key = "LV-11a";
    writeTicketFile(root, key, { title: "A long talk" });
    for (let n = 1; n <= 14; n += 1) await cli(root, ["ticket", "edit", key, "--comment", `Earlier word ${n}`]);
    const page = await openPage(key);
    const aside = await openTicket(page, key);
    await aside.locator(".timeline-entry", { hasText: "Earlier word 14" }).waitFor();
    const body = aside.locator(".panel-body");
    const composer = aside.locator("form.composer");
    await slidIn(aside);
    await body.evaluate((element) => element.scrollTo(0, element.scrollHeight));
    const composerAt = await boxesOf(composer);
    const agent = commenter(aside, key);
    agent.keepWriting();
    try {
      await agent.more(3);
    } finally {
      await agent.stop();
    }
    expect(await boxesOf(composer)).toEqual(composerAt);
    // What the user types goes into the composer, where the pointer found it.
    const [x, y, width, height] = composerAt[0]!;
    await page.mouse.click(x + width / 2, y + Math.min(20, height / 2));
    await page.keyboard.type("Right here");
    expect(await aside.getByRole("textbox", { name: "Comment" }).inputValue()).toBe("Right here");
  });
});

describe("typing while an agent writes", () => {
  it("keeps a space typed at the end of the title and the description as an agent's comment comes", async () => {
    const key = "LV-13a";
    writeTicketFile(root, key, { title: "Plain title", description: "Start." });
    const page = await openPage(key);
    const aside = await openTicket(page, key);
    await aside.getByRole("button", { name: "Edit description" }).click();
    const description = aside.getByRole("textbox", { name: "Description" });
    const title = aside.getByRole("textbox", { name: "Title" });
    for (const [n, field] of [title, description].entries()) {
      await field.press("End");
      await page.keyboard.type(" ");
      await cli(root, ["ticket", "edit", key, "--comment", `Aside ${n}`]);
      await aside.locator(".timeline-entry", { hasText: `Aside ${n}` }).waitFor();
      await page.keyboard.type("more");
    }
    expect([await title.inputValue(), await description.inputValue()]).toEqual(["Plain title more", "Start. more"]);
  });

  // Only outer white space typed: the draft still differs from the file, so
  // the file's own text changing under it is the banner's case.
  it.each([
    { field: "title", typed: " ", outside: ["--title", "Renamed outside"], shown: "Plain title X" },
    { field: "description", typed: "\n ", outside: ["--description", "Rewritten outside."], shown: "Start.\n X" },
  ])("keeps the white space typed at the end of the $field as the file's $field changes", async (c) => {
    const { host } = harness();
    const key = c.field === "title" ? "LV-15a" : "LV-16a";
    writeTicketFile(root, key, { title: "Plain title", description: "Start." });
    const page = await openPage(key);
    const aside = await openTicket(page, key);
    let field = aside.getByRole("textbox", { name: "Title" });
    if (c.field === "description") {
      await aside.getByRole("button", { name: "Edit description" }).click();
      field = aside.getByRole("textbox", { name: "Description" });
    }
    await field.click();
    await field.press("End");
    for (const text of c.typed.split(/(\n)/).filter((piece) => piece !== "")) {
      if (text === "\n") await page.keyboard.press("Enter");
      else await page.keyboard.type(text);
    }
    const events = aside.locator("#tab-activity .panel-tab-count");
    const before = await events.textContent();
    await cli(root, ["ticket", "edit", key, ...c.outside]);
    // The read of the outside change is in once the panel's feed counts its event.
    await expect.poll(() => events.textContent()).not.toBe(before);
    await page.keyboard.type("X");
    expect(await field.inputValue()).toBe(c.shown);
    const banner = aside.locator(".conflict-banner");
    await banner.waitFor();
    if (c.field === "title") await page.keyboard.press("Enter");
    expect(await callsOf(host, "edit_ticket")).toEqual([]);

    await banner.getByRole("button", { name: "Keep mine" }).click();
    await expect.poll(() => banner.count()).toBe(0);
    const { ticket } = await show(key);
    if (c.field === "title") expect(ticket.title).toBe("Plain title X");
    else expect([ticket.title, ticket.description.trim()]).toEqual(["Plain title", "Start.\n X"]);
  });
});

describe("Keep mine while an agent writes", () => {
  it("writes the description as it is on screen over the newest file, and the editor closes after", async () => {
    const key = "LV-12a";
    writeTicketFile(root, key, { title: "Notes in progress", description: "Start." });
    const page = await openPage(key);
    const aside = await openTicket(page, key);
    await aside.getByRole("button", { name: "Edit description" }).click();
    const field = aside.getByRole("textbox", { name: "Description" });
    await field.waitFor();
    const banner = aside.locator(".conflict-banner");
    const parts = [" First the plan.", " Then the build.", " Then the test.", " Last the note."];
    const agent = commenter(aside, key);
    agent.keepWriting();
    try {
      for (const part of parts) {
        await field.press("End");
        await page.keyboard.type(part);
        await agent.more(1);
        await banner.waitFor();
      }
      // Save while the banner shows keeps the editor open with the draft.
      await field.press("Control+Enter");
      await aside.getByRole("button", { name: "Save" }).waitFor();
      expect(await field.inputValue()).toBe(`Start.${parts.join("")}`);
    } finally {
      await agent.stop();
    }
    await field.press("End");
    await page.keyboard.type(" Signed.");
    const draft = `Start.${parts.join("")} Signed.`;

    await banner.getByRole("button", { name: "Keep mine" }).click();
    await expect.poll(() => banner.count()).toBe(0);
    const written = (await callsOf(harness().host, "edit_ticket")).filter((call) => call.status === 200);
    expect(written.map(editOf)).toEqual([{ description: draft }]);
    const { ticket } = await show(key);
    expect(ticket.description.trim()).toBe(draft);
    expect(ticket.activity.filter((event) => event.kind === "comment").length).toBe(agent.count);
    // Written, the editor closes as after a save and shows the text.
    await expect.poll(() => field.count()).toBe(0);
    await aside.locator(".description-view", { hasText: "Last the note. Signed." }).waitFor();
    await expect
      .poll(() => page.evaluate(() => document.activeElement?.getAttribute("aria-label")))
      .toBe("Edit description");
  });

  it("posts the held comment once and leaves the composer what was typed while the banner showed", async () => {
    const { host } = harness();
    const key = "LV-13a";
    writeTicketFile(root, key, { title: "A word held back" });
    const page = await openPage(key);
    const aside = await openTicket(page, key);
    const composer = aside.getByRole("textbox", { name: "Comment" });
    const banner = aside.locator(".conflict-banner");
    const agent = commenter(aside, key);
    await host.events("hold");
    try {
      // Changed from outside; the page has not heard of it when the comment goes.
      await cli(root, ["ticket", "edit", key, "--status", "in_progress"]);
      await composer.fill("My held comment");
      await aside.getByRole("button", { name: "Comment", exact: true }).click();
      await banner.waitFor();
    } finally {
      await host.events("release");
    }
    await aside.locator(".timeline-entry.pending", { hasText: "My held comment" }).waitFor();
    agent.keepWriting();
    try {
      await composer.click();
      await page.keyboard.type("Typed while ");
      await agent.more(1);
      await page.keyboard.type("the banner showed");
      await agent.more(1);
    } finally {
      await agent.stop();
    }
    await banner.getByRole("button", { name: "Keep mine" }).click();
    await expect.poll(() => banner.count()).toBe(0);
    const comments = (await callsOf(host, "edit_ticket")).map((call) => [editOf(call), call.status]);
    expect(comments).toEqual([
      [{ comment: "My held comment" }, 400],
      [{ comment: "My held comment" }, 200],
    ]);
    await aside.locator(".timeline-entry:not(.pending)", { hasText: "My held comment" }).waitFor();
    expect(await composer.inputValue()).toBe("Typed while the banner showed");
    const { ticket } = await show(key);
    const bodies = ticket.activity.filter((event) => event.kind === "comment").map((event) => event.body ?? "");
    expect(bodies.filter((body) => body.includes("My held comment")).length).toBe(1);
  });
});

describe("the page's own writes to the open ticket from elsewhere", () => {
  const priorityShown = (aside: Locator) =>
    aside.getByRole("button", { name: /^Priority: / }).getAttribute("aria-label");

  async function setStatusInPanel(page: Page, aside: Locator, status: string) {
    await aside.getByRole("button", { name: /^Status: / }).click();
    await page.getByRole("menu", { name: "Status" }).getByRole("menuitemradio", { name: status }).click();
  }

  it("the palette's Set priority shows in the panel, and the panel's next edit is written", async () => {
    const { host } = harness();
    const key = seeded.keys[0]!;
    const page = await openPage(key);
    const aside = await openTicket(page, key);
    await page.keyboard.press("Control+k");
    const palette = page.getByRole("dialog", { name: "Command palette" });
    await palette.getByRole("option", { name: /Set priority/ }).click();
    await palette.getByRole("option", { name: /^P1/ }).click();
    await toast(page, `${key} → P1`);
    await expect.poll(() => priorityShown(aside)).toMatch(/P1/);
    await setStatusInPanel(page, aside, "In Review");
    await toast(page, `${key} → In Review`);
    expect(await aside.locator(".conflict-banner").count()).toBe(0);
    expect((await callsOf(host, "edit_ticket")).map((call) => call.status)).toEqual([200, 200]);
    const { ticket } = await show(key);
    expect([ticket.priority, ticket.status]).toEqual(["p1", "in_review"]);
  });

  it("Unarchive in the header and Ctrl+Z of it show in the panel, and the panel's next edit is written", async () => {
    const { host } = harness();
    const key = seeded.keys[1]!;
    await cli(root, ["ticket", "edit", key, "--archive"]);
    const page = await openPage();
    await page.getByRole("group", { name: "View" }).getByRole("button", { name: "List" }).click();
    await page.locator(".list-group-header", { hasText: "Archived" }).click();
    const aside = await openTicket(page, key);
    const activityCount = aside.locator("#tab-activity .panel-tab-count");
    const fileEvents = async () => String((await show(key)).ticket.activity.length);

    await aside.getByRole("button", { name: "Unarchive", exact: true }).click();
    await toast(page, `${key} unarchived`);
    await expect.poll(() => activityCount.textContent()).toBe(await fileEvents());
    await page.locator("body").click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("Control+z");
    await toast(page, `${key} archived`);
    await aside.locator(".archived-chip").waitFor();
    await expect.poll(() => activityCount.textContent()).toBe(await fileEvents());

    await setStatusInPanel(page, aside, "Done");
    await toast(page, `${key} → Done`);
    expect(await aside.locator(".conflict-banner").count()).toBe(0);
    expect((await callsOf(host, "edit_ticket")).map((call) => call.status)).toEqual([200, 200, 200]);
    const { ticket } = await show(key);
    expect([ticket.status, Boolean(ticket.archivedAt)]).toEqual(["done", true]);
  });
});

describe("the panel of a ticket whose file went away", () => {
  it("offers no Archive", async () => {
    const key = "LV-14a";
    writeTicketFile(root, key, { title: "Soon gone" });
    const page = await openPage(key);
    const aside = await openTicket(page, key);
    await aside.getByRole("button", { name: "Archive", exact: true }).waitFor();
    rmSync(ticketFolder(root, key), { recursive: true, force: true });
    await aside.locator(".missing-ticket-panel").waitFor();
    expect(await aside.getByRole("button", { name: "Archive", exact: true }).count()).toBe(0);
    expect(await aside.getByRole("button", { name: "Close ticket" }).count()).toBe(1);
  });
});
