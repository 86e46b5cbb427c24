// The panel's state over its reads: what an outside change marks, when drafts
// take the file's values and when they are held against it.
import type { ChecklistItem, TicketEdit } from "../../model/records";
import { INITIAL_PANEL, keptEdit, panelReducer, unsavedLines, type PanelState, type ReadReason } from "./panel-state";
import { agentEdit, detail } from "./test-details";

const items = (...states: [string, boolean][]): ChecklistItem[] =>
  states.map(([id, checked]) => ({ id, text: id, checked }));
const attachment = (id: string) => ({
  id,
  file: `attachments/${id}`,
  name: id,
  mediaType: "text/plain",
  size: 1,
  addedAt: "2026-03-01T10:00:00.000Z",
  addedBy: { type: "human" as const },
});

function opened(fields: Parameters<typeof detail>[2] = {}): PanelState {
  return panelReducer(INITIAL_PANEL, { type: "read", detail: detail("TW-1a", "h1", fields), reason: "open" });
}

describe("a read", () => {
  it.each<{ reason: ReadReason; newly: string[] }>([
    { reason: "external", newly: ["b"] },
    { reason: "local", newly: [] },
    { reason: "attached", newly: [] },
  ])("marks the items an outside change checked only for $reason", ({ reason, newly }) => {
    const before = opened({ checklist: items(["a", true], ["b", false], ["c", false]) });
    const after = panelReducer(before, {
      type: "read",
      detail: detail("TW-1a", "h2", { checklist: items(["a", true], ["b", true], ["c", false], ["d", true]) }),
      reason,
    });
    expect(after.newlyChecked).toEqual(newly);
  });

  it("acknowledges attachments an outside change added, opens the section and lands them; a local read keeps only those that remain", () => {
    const before = opened({ attachments: [attachment("x")] });
    const external = panelReducer(before, {
      type: "read",
      detail: detail("TW-1a", "h2", { attachments: [attachment("x"), attachment("y")] }),
      reason: "external",
    });
    expect(external).toMatchObject({ acknowledged: ["y"], landed: ["y"], referencesOpen: true });
    const local = panelReducer(external, {
      type: "read",
      detail: detail("TW-1a", "h3", { attachments: [attachment("x")] }),
      reason: "local",
    });
    expect(local.acknowledged).toEqual([]);
  });

  // Typed: title "Typing", description "new text" in an open editor; the file then reads New / e.
  it.each<{ name: string; reason: ReadReason; sent?: TicketEdit; drafts: [string, string] }>([
    {
      name: "the panel's write saved both",
      reason: "local",
      sent: { title: "Typing", description: "new text" },
      drafts: ["New", "e"],
    },
    {
      name: "the panel's write saved neither (a checklist rename)",
      reason: "local",
      sent: { editChecklistItem: { itemId: "a", text: "x" } },
      drafts: ["Typing", "new text"],
    },
    {
      name: "more was typed in the title after the write that saved it",
      reason: "local",
      sent: { title: "Typ", description: "new text" },
      drafts: ["Typing", "e"],
    },
    { name: "another write of the panel's (a re-attach)", reason: "local", drafts: ["Typing", "new text"] },
    { name: "an upload", reason: "attached", drafts: ["Typing", "new text"] },
    { name: "the panel opened again", reason: "open", drafts: ["New", "e"] },
  ])("after $name, the drafts read $drafts", ({ reason, sent, drafts }) => {
    const typed = panelReducer(opened({ title: "Old", description: "d" }), {
      type: "fields",
      fields: { titleDraft: "Typing", editing: true, descriptionDraft: "new text" },
    });
    const read = panelReducer(typed, {
      type: "read",
      detail: detail("TW-1a", "h2", { title: "New", description: "e" }),
      reason,
      sent,
    });
    expect([read.titleDraft, read.descriptionDraft]).toEqual(drafts);
    expect([read.loadedTitle, read.loadedDescription]).toEqual(["New", "e"]);
  });

  it("holds an unsaved draft against an outside change with context from the last activity event", () => {
    const typed = panelReducer(opened({ title: "Old" }), { type: "fields", fields: { titleDraft: "  Mine  " } });
    const changed = detail("TW-1a", "h2", { title: "Theirs", activity: [agentEdit("2026-03-02T09:00:00.000Z")] });
    const state = panelReducer(typed, { type: "read", detail: changed, reason: "external" });
    expect(state.titleDraft).toBe("  Mine  ");
    expect(state.loadedTitle).toBe("Theirs");
    expect(state.conflict).toEqual({
      edit: { title: "Mine" },
      error: {
        code: "conflict",
        message: "TW-1a changed on disk while you were editing. Your unsaved edit is preserved either way.",
        recoverable: true,
        context: {
          ticketKey: "TW-1a",
          actualHash: "h2",
          conflictingActorType: "agent",
          conflictingAt: "2026-03-02T09:00:00.000Z",
          conflictingActorName: "Codex",
        },
      },
    });
    // A second outside change keeps the first conflict's held edit.
    const again = panelReducer(state, {
      type: "read",
      detail: detail("TW-1a", "h3", { title: "Theirs 2" }),
      reason: "external",
    });
    expect(again.conflict).toBe(state.conflict);
  });

  // A draft that differs from the file only in spaces is no edit to send, but
  // it is the user's: the file's own text changing under it raises the banner.
  it.each<{ name: string; title: string; description: string; editing: boolean; held?: TicketEdit }>([
    { name: "a closed editor", title: "Same", description: "other", editing: false },
    {
      name: "a title typed to differ only in spaces",
      title: " Same ",
      description: "text",
      editing: false,
      held: { title: "Same" },
    },
    {
      name: "a line begun in the description",
      title: "Same",
      description: "text\n ",
      editing: true,
      held: { description: "text\n " },
    },
  ])("holds $name against a change of its own field", ({ title, description, editing, held }) => {
    const typed = panelReducer(opened({ title: "Same", description: "text" }), {
      type: "fields",
      fields: { titleDraft: title, descriptionDraft: description, editing },
    });
    const state = panelReducer(typed, {
      type: "read",
      detail: detail("TW-1a", "h2", { title: "Changed", description: "new text" }),
      reason: "external",
    });
    expect(state.conflict?.edit).toEqual(held);
    expect(state.titleDraft).toBe(held?.title === undefined ? "Changed" : title);
    if (editing) expect(state.descriptionDraft).toBe(description);
    expect(keptEdit(state)).toEqual(held);
  });

  it("keeps a space typed as a read comes whose text the file did not change", () => {
    const typed = panelReducer(opened({ title: "Old", description: "Start." }), {
      type: "fields",
      fields: { titleDraft: "Old ", editing: true, descriptionDraft: "Start. " },
    });
    const commented = detail("TW-1a", "h2", {
      title: "Old",
      description: "Start.",
      activity: [agentEdit("2026-03-02T09:00:00.000Z")],
    });
    for (const reason of ["external", "written", "local"] as const) {
      const read = panelReducer(typed, { type: "read", detail: commented, reason });
      expect([read.titleDraft, read.descriptionDraft, read.conflict], reason).toEqual(["Old ", "Start. ", undefined]);
    }
  });

  it("clears overrides and the posting comment; an open read also clears the conflict and the fields", () => {
    let state = opened();
    state = panelReducer(state, { type: "override", overrides: { status: "done" } });
    state = panelReducer(state, {
      type: "fields",
      fields: { posting: "hi", addText: "item", composerText: "c", editing: true },
    });
    state = panelReducer(state, {
      type: "conflict",
      error: { code: "conflict", message: "", recoverable: true },
      edit: { title: "t" },
    });
    expect(state.posting).toBeUndefined();
    state = panelReducer(state, { type: "override", overrides: { priority: "p1" } });
    const local = panelReducer(state, { type: "read", detail: detail("TW-1a", "h2"), reason: "local" });
    expect(local.overrides).toEqual({});
    expect(local.conflict).toBeDefined();
    const open = panelReducer(state, { type: "read", detail: detail("TW-1a", "h2"), reason: "open" });
    expect(open).toMatchObject({ conflict: undefined, editing: false, addText: "", composerText: "" });
    // "Reload file" settles the clash, and what is typed in the composer and the add field had no part in it.
    const reloaded = panelReducer(state, { type: "read", detail: detail("TW-1a", "h2"), reason: "reload" });
    expect(reloaded).toMatchObject({ conflict: undefined, editing: false, addText: "item", composerText: "c" });
  });
});

describe("the removal of the file", () => {
  it("keeps every unsaved line for the missing panel and clears the conflict", () => {
    let state = panelReducer(opened({ title: "Old", description: "d" }), {
      type: "fields",
      fields: {
        titleDraft: "New",
        editing: true,
        descriptionDraft: "para\n\nmore",
        addText: "item",
        composerText: "a comment",
      },
    });
    state = panelReducer(state, {
      type: "conflict",
      error: { code: "conflict", message: "", recoverable: true },
      edit: {},
    });
    state = panelReducer(state, { type: "removed", key: "TW-1a" });
    expect(state.conflict).toBeUndefined();
    expect(state.missing?.code).toBe("ticket_not_found");
    expect(unsavedLines(state)).toEqual([
      { label: "Title", text: "New" },
      { label: "Description", text: "para\n\nmore", preformatted: true },
      { label: "Checklist item", text: "item" },
      { label: "Comment", text: "a comment" },
    ]);
    const back = panelReducer(state, { type: "read", detail: detail("TW-1a", "h9"), reason: "open" });
    expect(back.missing).toBeUndefined();
  });
});

describe("after the page's own write made elsewhere", () => {
  it("follows the file where nothing is typed and keeps what is", () => {
    const typed = panelReducer(opened({ title: "Old", description: "d" }), {
      type: "fields",
      fields: { editing: true, descriptionDraft: "my words" },
    });
    const read = panelReducer(typed, {
      type: "read",
      detail: detail("TW-1a", "h2", { title: "Renamed by an agent", description: "d" }),
      reason: "written",
    });
    expect([read.titleDraft, read.descriptionDraft, read.conflict]).toEqual([
      "Renamed by an agent",
      "my words",
      undefined,
    ]);
  });
});

describe("what Keep mine sends", () => {
  const held = (edit: TicketEdit): PanelState["conflict"] => ({
    error: { code: "conflict", message: "changed", recoverable: true },
    edit,
  });

  it.each([
    {
      name: "a held title, as typed since",
      edit: { title: "First" },
      fields: { titleDraft: "First and more" },
      sent: { title: "First and more" },
    },
    {
      name: "a held title, with the description begun since",
      edit: { title: "T" },
      fields: { titleDraft: "T", editing: true, descriptionDraft: "D" },
      sent: { title: "T", description: "D" },
    },
    {
      name: "a draft put back as the file has it",
      edit: { title: "First" },
      fields: { titleDraft: "Old" },
      sent: undefined,
    },
    {
      name: "another edit, as held",
      edit: { status: "done" as const },
      fields: { titleDraft: "Typed" },
      sent: { status: "done" },
    },
  ])("sends $name", ({ edit, fields, sent }) => {
    const state = { ...opened({ title: "Old" }), ...fields, conflict: held(edit) };
    expect(keptEdit(state)).toEqual(sent);
  });

  it("keeps a held comment in the missing panel when the file goes away", () => {
    const state = { ...opened(), composerText: "Next thought", conflict: held({ comment: "Held word" }) };
    const removed = panelReducer(state, { type: "removed", key: "TW-1a" });
    expect(unsavedLines(removed)).toContainEqual({ label: "Comment", text: "Next thought\n\nHeld word" });
  });
});
