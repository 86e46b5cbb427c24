// The ticket panel while the conflict banner holds the user's work against a
// change made outside: a text the user did not touch follows the file (shown
// as the file's, and never written back by "Keep mine"); a comment edit or a
// checklist rename saved under the banner stays in its editor, says why it
// was not sent, and goes once saved again; a comment or an item still being
// typed stays through either choice; a rename ended by a click
// elsewhere leaves the focus where the user clicked; and the banner names
// who changed the file only when the change is their recorded event. Files
// are read back with the command line tool.
import { readFileSync, writeFileSync } from "node:fs";
import type { Locator, Page } from "playwright-core";
import { harnessPerFile } from "./browser";
import { cli, showTicket } from "./cli";
import { SCRIBE } from "./live-steps";
import { callsOf, editOf, openOnProject, openTicket, ticketPath, waitForCalls, writeTicketFile } from "./panel-steps";
import type { SeededProject } from "./test-host";

const { harness, open } = harnessPerFile();

interface Event {
  kind: string;
  body?: string;
  actor: { type: string; id?: string };
  changes: Array<{ field: string }>;
}

interface Detail {
  ticket: {
    title: string;
    description: string;
    checklist: Array<{ text: string }>;
    activity: Event[];
  };
}

let seeded: SeededProject;
let root: string;
let serial = 0;

beforeAll(async () => {
  seeded = await harness().host.seed({ name: "Held", key: "HD", tickets: 1 });
  root = seeded.project.rootPath;
});

const show = async (key: string) => (await showTicket<Detail>(root, key)).ticket;

const TITLE = "Their title";
const DESCRIPTION = "First words.";
const ITEM = "Draft the plan";
const COMMENT = "An early note.";

/**
 * A ticket of its own for each flow: a title, a description, two items and
 * one comment of the user's. The one before is archived, so the board
 * keeps the new card in view.
 */
async function freshTicket(): Promise<string> {
  if (serial > 0) await cli(root, ["ticket", "edit", `HD-${serial + 10}a`, "--archive"]);
  serial += 1;
  const key = `HD-${serial + 10}a`;
  writeTicketFile(root, key, { title: TITLE, description: DESCRIPTION, checklist: [ITEM, "Check the plan"] });
  await cli(root, ["ticket", "edit", key, "--comment", COMMENT]);
  return key;
}

async function openPanel(key: string): Promise<{ page: Page; aside: Locator }> {
  const { host } = harness();
  await host.clearCalls();
  const { page } = await openOnProject(host, open, seeded.project.id, key);
  return { page, aside: await openTicket(page, key) };
}

const written = async () => (await callsOf(harness().host, "edit_ticket")).filter((call) => call.status === 200);

const focusedName = (page: Page) =>
  page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.tagName);

type Held = "title draft" | "description draft" | "comment edit" | "checklist rename";
type Outside = "title" | "description" | "checklist" | "comment";
type Choice = "Keep mine" | "Reload file";

const OUTSIDE: Record<Outside, { args: string[]; seen: (ticket: Detail["ticket"]) => boolean }> = {
  title: { args: ["--title", "Agent's title"], seen: (ticket) => ticket.title === "Agent's title" },
  description: {
    args: ["--description", "Agent's words."],
    seen: (ticket) => ticket.description.trim() === "Agent's words.",
  },
  checklist: {
    args: ["--add-checklist", "Agent's item"],
    seen: (ticket) => ticket.checklist.some((item) => item.text === "Agent's item"),
  },
  comment: {
    args: ["--comment", "Agent's note"],
    seen: (ticket) => ticket.activity.some((event) => event.body?.includes("Agent's note") === true),
  },
};

const MY_TITLE = "My title";
const MY_DESCRIPTION = `${DESCRIPTION} My words.`;
const MY_COMMENT = "An early note, reworded.";
const MY_ITEM = "Draft the plan, reworded";
const HALF_COMMENT = "A comment half";
const HALF_ITEM = "An item half";

// Each held field or editor against an outside change to another field.
// A comment edit or a rename needs the banner up first: a title draft holds
// it, or a description draft when the outside change is to the title. The
// title draft is typed with the description editor open and left alone.
const CASES: { held: Held; outside: Outside; choice: Choice }[] = [];
for (const choice of ["Keep mine", "Reload file"] as const) {
  CASES.push({ held: "title draft", outside: "description", choice });
  CASES.push({ held: "description draft", outside: "title", choice });
  for (const outside of ["title", "description", "checklist"] as const)
    CASES.push({ held: "comment edit", outside, choice });
  for (const outside of ["title", "description", "comment"] as const)
    CASES.push({ held: "checklist rename", outside, choice });
}

describe("the user's work held by the banner against a change from outside", () => {
  it.each(CASES)("$held, the $outside changed outside, then $choice", async ({ held, outside, choice }) => {
    const key = await freshTicket();
    const { page, aside } = await openPanel(key);
    const title = aside.getByRole("textbox", { name: "Title" });
    const description = aside.getByRole("textbox", { name: "Description" });
    const banner = aside.locator(".conflict-banner");
    const editor = held === "comment edit" || held === "checklist rename";
    const typesTitle = held === "title draft" || (editor && outside !== "title");
    const typesDescription = !typesTitle;

    // The drafts the banner will hold, the focus left in the last field typed.
    await aside.getByRole("button", { name: "Edit description" }).click();
    if (typesDescription) {
      await description.press("End");
      await page.keyboard.type(" My words.");
    }
    if (typesTitle) await title.fill(MY_TITLE);
    await cli(root, ["ticket", "edit", key, ...OUTSIDE[outside].args], SCRIBE);
    await banner.waitFor();
    // Typed under the banner, with no part in the clash: kept whichever is chosen.
    const composer = aside.getByRole("textbox", { name: "Comment", exact: true });
    const addField = aside.getByRole("textbox", { name: "Add a checklist item" });
    await composer.fill(HALF_COMMENT);
    await addField.fill(HALF_ITEM);

    // While the banner shows, what the user did not touch is the file's.
    const file = await show(key);
    expect(await title.inputValue()).toBe(typesTitle ? MY_TITLE : file.title);
    expect(await description.inputValue()).toBe(typesDescription ? MY_DESCRIPTION : file.description);

    // An editor saved under the banner keeps its text and says why nothing was sent.
    let field: Locator | undefined;
    let saveAgain = async () => {};
    if (held === "comment edit") {
      await aside.getByRole("button", { name: "Edit your comment" }).click();
      field = aside.getByRole("textbox", { name: "Edit your comment" });
      await field.fill(MY_COMMENT);
      const save = async () => {
        if (choice === "Keep mine") await aside.getByRole("button", { name: "Save", exact: true }).click();
        else await field!.press("Control+Enter");
      };
      await save();
      saveAgain = save;
    } else if (held === "checklist rename") {
      await aside.getByRole("button", { name: `Edit ${ITEM}` }).click();
      field = aside.getByRole("textbox", { name: `Edit ${ITEM}` });
      await field.fill(MY_ITEM);
      await field.press("Enter");
      saveAgain = () => field!.press("Enter");
    }
    if (field !== undefined) {
      const note = aside.locator(".unsent-note", { hasText: `Not saved: ${key} changed on disk` });
      await note.waitFor();
      expect(await field.inputValue()).toBe(held === "comment edit" ? MY_COMMENT : MY_ITEM);
      await note.evaluate((element) => element.scrollIntoView({ block: "center" }));
      await aside.screenshot({ path: `/tmp/flows-panel-unsent-${held.replace(" ", "-")}.png` });
    }
    expect(await callsOf(harness().host, "edit_ticket")).toEqual([]);

    await banner.getByRole("button", { name: choice }).click();
    await expect.poll(() => banner.count()).toBe(0);
    const mine = choice === "Keep mine" ? [typesTitle ? { title: MY_TITLE } : { description: MY_DESCRIPTION }] : [];
    await expect.poll(async () => (await written()).map(editOf)).toEqual(mine);
    expect([await composer.inputValue(), await addField.inputValue()]).toEqual([HALF_COMMENT, HALF_ITEM]);

    if (field !== undefined) {
      // Still there, whichever was chosen, and its note no longer asks for a choice; saved again, it goes.
      expect(await field.inputValue()).toBe(held === "comment edit" ? MY_COMMENT : MY_ITEM);
      expect(await aside.locator(".unsent-note").textContent()).toBe("Save this again");
      await saveAgain();
      await expect.poll(() => field.count()).toBe(0);
      await waitForCalls(harness().host, "edit_ticket", mine.length + 1);
      const last = (await written()).at(-1)!;
      expect(Object.keys(editOf(last))).toEqual([held === "comment edit" ? "editComment" : "editChecklistItem"]);
    }

    const ticket = await show(key);
    expect(OUTSIDE[outside].seen(ticket), `the ${outside} written outside stays`).toBe(true);
    const kept = choice === "Keep mine";
    expect(ticket.title).toBe(kept && typesTitle ? MY_TITLE : outside === "title" ? "Agent's title" : TITLE);
    expect(ticket.description.trim()).toBe(
      kept && typesDescription ? MY_DESCRIPTION : outside === "description" ? "Agent's words." : DESCRIPTION,
    );
    if (held === "comment edit") {
      const comments = ticket.activity.filter((event) => event.kind === "comment").map((event) => event.body ?? "");
      expect(comments.some((body) => body.includes(MY_COMMENT))).toBe(true);
    }
    if (held === "checklist rename") expect(ticket.checklist.map((item) => item.text)).toContain(MY_ITEM);
    // The user's updates change only what they changed.
    const updates = ticket.activity.filter((event) => event.actor.type === "human" && event.kind === "update");
    const fields = updates.flatMap((event) => event.changes.map((change) => change.field));
    expect(fields).not.toContain(typesTitle ? "description" : "title");
  });
});

describe("renaming a checklist item", () => {
  it.each([
    { end: "Enter", focus: `Edit ${MY_ITEM}` },
    { end: "Escape", focus: `Edit ${ITEM}` },
    { end: "a click on the title", focus: "Title" },
  ])("ended by $end leaves the focus on $focus", async ({ end, focus }) => {
    const { host } = harness();
    const key = await freshTicket();
    const { page, aside } = await openPanel(key);
    await aside.getByRole("button", { name: `Edit ${ITEM}` }).click();
    const field = aside.getByRole("textbox", { name: `Edit ${ITEM}` });
    await field.fill(MY_ITEM);
    const clicked = end === "a click on the title";
    // The rename stays in flight while the title is typed into.
    if (clicked) await host.answers("edit_ticket", { hold: true });
    if (clicked) await aside.getByRole("textbox", { name: "Title" }).click();
    else await field.press(end);
    await expect.poll(() => field.count()).toBe(0);
    await expect.poll(() => focusedName(page)).toBe(focus);
    if (clicked) {
      // The keys go to the field clicked; a space does not reopen the item's editor.
      const title = aside.getByRole("textbox", { name: "Title" });
      await page.keyboard.press("End");
      await page.keyboard.type(" and more");
      await expect.poll(() => title.inputValue()).toBe(`${TITLE} and more`);
      expect(await aside.locator(".row-edit-form").count()).toBe(0);
      // The rename's read of the file keeps what was typed meanwhile.
      const reads = (await callsOf(host, "read_ticket")).length;
      await host.answers("edit_ticket", { hold: false });
      await waitForCalls(host, "read_ticket", reads + 1);
      await page.waitForTimeout(200);
      expect(await title.inputValue()).toBe(`${TITLE} and more`);
    }
    const renamed = end !== "Escape";
    await expect
      .poll(async () => (await show(key)).checklist.map((item) => item.text)[0])
      .toBe(renamed ? MY_ITEM : ITEM);
  });
});

describe("who the banner says changed the file", () => {
  it.each([
    { by: "an agent with the tool", raised: "a held title draft", named: "Last edited by Scribe (agent)." },
    { by: "an editor, recording nothing", raised: "a held title draft", named: undefined },
    { by: "an agent with the tool", raised: "a refused tick", named: "Last edited by Scribe (agent)." },
    { by: "an editor, recording nothing", raised: "a refused tick", named: undefined },
  ])("by $by, the banner raised by $raised", async ({ raised, named }) => {
    const { host } = harness();
    const key = await freshTicket();
    // Someone's recorded change before the panel opens: the last event the file holds.
    await cli(root, ["ticket", "edit", key, "--status", "in_progress"], SCRIBE);
    const { aside } = await openPanel(key);
    const banner = aside.locator(".conflict-banner");
    const refused = raised === "a refused tick";
    if (refused) await host.events("hold");
    else await aside.getByRole("textbox", { name: "Title" }).fill(MY_TITLE);
    try {
      if (named === undefined) {
        const path = ticketPath(root, key);
        writeFileSync(path, readFileSync(path, "utf8").replace(DESCRIPTION, "Changed by hand."));
      } else {
        await cli(root, ["ticket", "edit", key, "--description", "Changed by the agent."], SCRIBE);
      }
      // Not heard of yet, the change meets the tick's write, which the file refuses.
      if (refused) await aside.getByRole("checkbox", { name: ITEM }).click();
      await banner.waitFor();
    } finally {
      if (refused) await host.events("release");
    }
    if (refused) {
      // The banner's words once the file is read again after the refusal.
      const [conflict] = (await callsOf(host, "edit_ticket")).filter((call) => call.status !== 200);
      expect(conflict, "the tick was refused").toBeDefined();
      await expect
        .poll(async () => (await callsOf(host, "read_ticket")).some((call) => call.startedMs > conflict!.answeredMs))
        .toBe(true);
    }
    const lead = refused
      ? `${key} changed on disk. Your version was not written over it.`
      : `${key} changed on disk while you were editing. Your unsaved edit is preserved either way.`;
    await expect.poll(() => banner.textContent()).toContain(named === undefined ? lead : `${lead} ${named}`);
    await expect.poll(async () => (await banner.textContent())?.includes("Last edited by")).toBe(named !== undefined);
  });
});
