// One panel write at a time, on the real command layer: checklist additions
// made while a write is out wait and go together in one edit (one activity
// event in the file), and a second toggle made while the first is out is
// not sent at all.
import { harnessPerFile } from "./browser";
import { showTicket } from "./cli";
import { callsOf, editOf, openOnProject, openTicket, waitForCalls, writeTicketFile } from "./panel-steps";
import type { SeededProject } from "./test-host";

const { harness, open } = harnessPerFile();

interface Detail {
  ticket: {
    checklist: Array<{ id: string; text: string; checked: boolean }>;
    activity: Array<{ id: string; changes: Array<{ field: string; to?: string }> }>;
  };
}

const KEYS = ["PW-1a", "PW-2a"];
let seeded: SeededProject;
let root: string;

beforeAll(async () => {
  seeded = await harness().host.seed({ name: "Writes", key: "PW" });
  root = seeded.project.rootPath;
  for (const key of KEYS)
    writeTicketFile(root, key, { title: `Steps of ${key}`, checklist: ["Read the brief", "Draw the plan"] });
});

const show = (key: string) => showTicket<Detail>(root, key);

async function openPage(key: string) {
  const { host } = harness();
  await host.clearCalls();
  return (await openOnProject(host, open, seeded.project.id, key)).page;
}

describe("one panel write at a time", () => {
  it("queues three checklist additions behind a held write and sends them as one edit, one activity event", async () => {
    const { host } = harness();
    const key = KEYS[0]!;
    const page = await openPage(key);
    const aside = await openTicket(page, key);
    const before = (await show(key)).ticket.activity.length;
    await host.answers("edit_ticket", { hold: true });
    try {
      await aside.getByRole("checkbox", { name: "Read the brief" }).click();
      await expect.poll(async () => (await host.calls()).some((call) => call.command === "edit_ticket")).toBe(false);
      const add = aside.getByLabel("Add a checklist item");
      for (const text of ["Ask around", "Try it", "Write it up"]) {
        await add.fill(text);
        await add.press("Enter");
      }
      expect(await add.inputValue()).toBe("");
    } finally {
      await host.answers("edit_ticket", { hold: false });
    }
    const calls = await waitForCalls(host, "edit_ticket", 2);
    expect(calls.map(editOf)).toEqual([
      { checklist: [{ itemId: "ck_00000001", checked: true }] },
      { addChecklistItems: ["Ask around", "Try it", "Write it up"] },
    ]);
    await expect.poll(() => aside.locator(".checklist-row").count()).toBe(5);
    const { ticket } = await show(key);
    expect(ticket.checklist.map((item) => [item.text, item.checked])).toEqual([
      ["Read the brief", true],
      ["Draw the plan", false],
      ["Ask around", false],
      ["Try it", false],
      ["Write it up", false],
    ]);
    expect(ticket.activity.length).toBe(before + 2);
    const added = ticket.activity.at(-1)!.changes.filter((change) => /^checklist\..*\.added$/.test(change.field));
    expect(added.map((change) => change.to)).toEqual(["Ask around", "Try it", "Write it up"]);
  });

  it("sends only the first of two quick toggles", async () => {
    const { host } = harness();
    const key = KEYS[1]!;
    const page = await openPage(key);
    const aside = await openTicket(page, key);
    await host.answers("edit_ticket", { hold: true });
    try {
      await aside.getByRole("checkbox", { name: "Read the brief" }).click();
      await aside.getByRole("checkbox", { name: "Draw the plan" }).click();
    } finally {
      await host.answers("edit_ticket", { hold: false });
    }
    const [write] = await waitForCalls(host, "edit_ticket", 1);
    // The read after the write is the panel's last word on it.
    await expect
      .poll(async () => (await callsOf(host, "read_ticket")).some((call) => call.startedMs >= write!.answeredMs))
      .toBe(true);
    expect((await callsOf(host, "edit_ticket")).length).toBe(1);
    await expect.poll(() => aside.getByRole("checkbox", { name: "Draw the plan" }).isChecked()).toBe(false);
    expect(await aside.getByRole("checkbox", { name: "Read the brief" }).isChecked()).toBe(true);
    const { ticket } = await show(key);
    expect(ticket.checklist.map((item) => item.checked)).toEqual([true, false]);
  });
});
