// The panel's edits and the edits that take them back, where one can be built.
import type { ChecklistItem } from "../../model/records";
import {
  moveItemEdit,
  removeCommentEdit,
  removeItemEdit,
  editCommentEdit,
  labelsEdit,
  propertyEdit,
} from "./panel-edits";
import { ticket } from "./test-details";

const list: ChecklistItem[] = [
  { id: "a", text: "first", checked: true },
  { text: "by hand", checked: false },
  { id: "c", text: "third", checked: false },
  { id: "d", text: "fourth", checked: true },
];

describe("removing a checklist item", () => {
  it.each([
    { id: "a", inverse: { restoreChecklistItem: { text: "first", checked: true, after: null } } },
    { id: "d", inverse: { restoreChecklistItem: { text: "fourth", checked: true, after: "c" } } },
    { id: "c", inverse: undefined },
  ])("$id: restores after its predecessor, or offers no Undo after an item without id", ({ id, inverse }) => {
    const change = removeItemEdit("TW-1", list, id);
    expect(change?.edit).toEqual({ removeChecklistItem: id });
    expect(change?.inverse).toEqual(inverse);
  });
});

describe("moving a checklist item", () => {
  it("puts it back after its old predecessor, and offers no Undo when that has no id", () => {
    expect(moveItemEdit("TW-1", list, "d", null)).toMatchObject({
      edit: { moveChecklistItem: { itemId: "d", after: null } },
      toast: "TW-1 moved · fourth",
      inverse: { moveChecklistItem: { itemId: "d", after: "c" } },
    });
    expect(moveItemEdit("TW-1", list, "a", "d")?.inverse).toEqual({ moveChecklistItem: { itemId: "a", after: null } });
    expect(moveItemEdit("TW-1", list, "c", null)?.inverse).toBeUndefined();
  });
});

describe("comments", () => {
  const comment = {
    id: "e1",
    kind: "comment",
    occurredAt: "2026-03-01T10:00:00.000Z",
    editedAt: "2026-03-01T11:00:00.000Z",
    actor: { type: "human" as const },
    changes: [],
    body: "hello",
  };
  const unreadable = { ...comment, id: "e2", kind: "mystery" };
  const withComments = ticket("TW-1", { activity: [comment, unreadable] });

  it("restores a deleted comment with its times, and an edited one with its old text", () => {
    expect(removeCommentEdit("TW-1", withComments, "e1").inverse).toEqual({
      restoreComment: { text: "hello", occurredAt: comment.occurredAt, editedAt: comment.editedAt },
    });
    expect(editCommentEdit("TW-1", withComments, "e1", "bye").inverse).toEqual({
      editComment: { eventId: "e1", text: "hello" },
    });
  });

  it("gives back the comment's own text, without the heading line the file puts above it", () => {
    const filed = { ...comment, body: "### You commented\n\nhello\n" };
    const fromFile = ticket("TW-1", { activity: [filed] });
    expect(removeCommentEdit("TW-1", fromFile, "e1").inverse?.restoreComment?.text).toBe("hello");
    expect(editCommentEdit("TW-1", fromFile, "e1", "bye").inverse).toEqual({
      editComment: { eventId: "e1", text: "hello" },
    });
  });

  it("offers no Undo when the comment's text cannot be read", () => {
    expect(removeCommentEdit("TW-1", withComments, "e2")).toEqual({
      edit: { removeComment: "e2" },
      toast: "TW-1 comment deleted",
    });
    expect(editCommentEdit("TW-1", withComments, "missing", "x").inverse).toBeUndefined();
  });
});

describe("toasts", () => {
  it("says which label went and comes back, and clears a property with its own words", () => {
    const labels = { ui: { name: "UI", color: "blue" } };
    expect(labelsEdit("TW-1", [], ["ui"], "ui", labels)).toMatchObject({
      toast: "TW-1 unlabeled UI",
      inverse: { labels: ["ui"] },
      inverseToast: "TW-1 labeled UI",
    });
    expect(propertyEdit("TW-1", "due", null, "2026-09-28")).toEqual({
      edit: { due: null },
      toast: "TW-1 Due cleared",
      inverse: { due: "2026-09-28" },
      inverseToast: "TW-1 Due → 2026-09-28",
    });
  });
});
