// Ctrl+Z on the real command layer, pressed while the panel's writes are
// still going: the toast's Undo waits for the panel's write in flight and for
// the read that follows it, goes over the hash the panel's own writes left
// the file at, and the toast stays until it is done or the panel says why it
// could not be. Files are read back with the command line tool.
import type { Locator, Page } from "playwright-core";
import { harnessPerFile } from "./browser";
import { cli, showTicket } from "./cli";
import { callsOf, openOnProject, openTicket, toast, waitForCalls, writeTicketFile } from "./panel-steps";
import type { LoggedCall, SeededProject } from "./test-host";

const { harness, open } = harnessPerFile();

interface Detail {
  ticket: { title: string; description: string; activity: Array<{ kind: string; body?: string }> };
}

let seeded: SeededProject;
let root: string;

beforeAll(async () => {
  seeded = await harness().host.seed({ name: "Undo", key: "UN" });
  root = seeded.project.rootPath;
});

const show = (key: string) => showTicket<Detail>(root, key);
const comments = async (key: string) =>
  (await show(key)).ticket.activity.filter((event) => event.kind === "comment").map((event) => event.body);

/** About 200 KB of Markdown. */
const LONG_TEXT = Array.from(
  { length: 2600 },
  (_, n) => `Paragraph ${n}: ${"lorem ipsum dolor sit amet ".repeat(3)}`,
).join("\n\n");

async function openPage(key: string): Promise<{ page: Page; aside: Locator }> {
  const { host } = harness();
  await host.clearCalls();
  const { page } = await openOnProject(host, open, seeded.project.id, key);
  return { page, aside: await openTicket(page, key) };
}

/** Puts the text into the open description editor as one input (typing 200 KB key by key would take minutes). */
async function typeDescription(aside: Locator, text: string): Promise<void> {
  await aside.getByRole("button", { name: /Edit description|Add a description/ }).click();
  await aside.getByRole("textbox", { name: "Description" }).evaluate((element, value) => {
    const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!;
    setter.call(element, value);
    element.dispatchEvent(new Event("input", { bubbles: true }));
  }, text);
}

/** Lets the page run what the last key started, so that any call it made has gone out. */
const settled = (page: Page) => page.evaluate(() => new Promise((done) => setTimeout(done, 50)));

const statuses = (calls: LoggedCall[]) => calls.map((call) => call.status);

/**
 * The undo (the last edit) went once the read that followed the write it
 * undoes (the edit before it) was answered, not beside it, where that older
 * answer could land last and leave the panel on the file as it was before.
 */
async function expectUndoAfterItsRead(host: ReturnType<typeof harness>["host"]): Promise<void> {
  const edits = await callsOf(host, "edit_ticket");
  const [undone, undo] = edits.slice(-2) as [LoggedCall, LoggedCall];
  const read = (await callsOf(host, "read_ticket")).find((call) => call.startedMs > undone.answeredMs);
  expect(read).toBeDefined();
  expect(undo.startedMs).toBeGreaterThan(read!.answeredMs);
}

describe("Ctrl+Z while the panel's writes are still going", () => {
  it("after a 200 KB description save, waits for the save's read, then restores the file and the panel", async () => {
    const { host } = harness();
    const key = "UN-1a";
    writeTicketFile(root, key, { title: "A long text", description: "Short start." });
    const { page, aside } = await openPage(key);
    await typeDescription(aside, LONG_TEXT);
    await host.answers("read_ticket", { hold: true });
    try {
      await page.keyboard.press("Control+Enter");
      const saved = await toast(page, `${key} description updated`);
      await page.keyboard.press("Control+z");
      await settled(page);
      // The toast stays while its Undo waits, and the Undo is not taken twice.
      expect(await saved.getByRole("button", { name: /Undo/ }).isDisabled()).toBe(true);
    } finally {
      await host.answers("read_ticket", { hold: false });
    }
    await toast(page, `${key} description restored`);
    expect(statuses(await waitForCalls(host, "edit_ticket", 2))).toEqual([200, 200]);
    await expectUndoAfterItsRead(host);
    expect((await show(key)).ticket.description).toBe("Short start.");
    await aside.locator(".description-view", { hasText: "Short start." }).waitFor();
    await expect.poll(() => aside.locator(".description-view").textContent()).toBe("Short start.");
  });

  it("undoes a rename pressed while a 200 KB description save is out, over the hash that save gave", async () => {
    const { host } = harness();
    const key = "UN-2a";
    writeTicketFile(root, key, { title: "First title", description: "Short start." });
    const { page, aside } = await openPage(key);
    const title = aside.getByRole("textbox", { name: "Title" });
    await title.fill("Second title");
    await title.press("Enter");
    await toast(page, `${key} renamed · Second title`);
    await typeDescription(aside, `${LONG_TEXT}\n\nThe end.`);
    await host.answers("edit_ticket", { hold: true });
    try {
      await page.keyboard.press("Control+Enter");
      // The rename's toast is still the one on screen: Ctrl+Z undoes the rename.
      await page.keyboard.press("Control+z");
      await settled(page);
    } finally {
      await host.answers("edit_ticket", { hold: false });
    }
    await toast(page, `${key} title restored · First title`);
    const edits = await waitForCalls(host, "edit_ticket", 3);
    expect(statuses(edits)).toEqual([200, 200, 200]);
    const { ticket } = await show(key);
    expect([ticket.title, ticket.description.endsWith("The end.")]).toEqual(["First title", true]);
    await expect.poll(() => title.inputValue()).toBe("First title");
    expect(await aside.getByRole("alert").count()).toBe(0);
  });

  it("restores a comment deleted with its ✕ while the delete's read is held", async () => {
    const { host } = harness();
    const key = "UN-3a";
    writeTicketFile(root, key, { title: "A talk" });
    const { page, aside } = await openPage(key);
    await aside.getByRole("textbox", { name: "Comment" }).fill("Mine to take back");
    await page.keyboard.press("Control+Enter");
    await aside.getByRole("button", { name: "Delete your comment" }).click();
    await host.answers("read_ticket", { hold: true });
    try {
      await toast(page, `${key} comment deleted`);
      await page.keyboard.press("Control+z");
      await settled(page);
    } finally {
      await host.answers("read_ticket", { hold: false });
    }
    await toast(page, `${key} comment restored`);
    expect(await comments(key)).toEqual([expect.stringContaining("Mine to take back")]);
    await aside.locator(".timeline-entry", { hasText: "Mine to take back" }).waitFor();
    expect(statuses(await callsOf(host, "edit_ticket"))).toEqual([200, 200, 200]);
    await expectUndoAfterItsRead(host);
  });

  it("says why when an outside change came after the write it undoes, and the toast goes", async () => {
    const key = "UN-4a";
    writeTicketFile(root, key, { title: "Outside too" });
    const { page, aside } = await openPage(key);
    await aside.getByRole("textbox", { name: "Comment" }).fill("Gone for good");
    await page.keyboard.press("Control+Enter");
    await aside.getByRole("button", { name: "Delete your comment" }).click();
    await toast(page, `${key} comment deleted`);
    await cli(root, ["ticket", "edit", key, "--status", "in_progress"], { agentId: "scribe", agentName: "Scribe" });
    await page.keyboard.press("Control+z");
    await aside.getByRole("alert").filter({ hasText: "changed on disk" }).waitFor();
    await expect.poll(() => page.locator(".toast").count()).toBe(0);
    expect(await comments(key)).toEqual([]);
  });
});
