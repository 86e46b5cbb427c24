import type { LabelDefinitions } from "../../model/labels";
import type { ActivityEvent, ChecklistItem, FieldChange } from "../../model/records";
import { changeLine, eventLines, metaLine, shownBody, tileClass, type ChangeLine } from "./wording";

const labels: LabelDefinitions = { bug: { name: "Bug", color: "red" }, ui: { name: "UI", color: "blue" } };
const checklist: ChecklistItem[] = [{ id: "c1", text: "Write docs", checked: false }];

function words(field: string, from?: string, to?: string): string {
  const change: FieldChange = { field, ...(from === undefined ? {} : { from }), ...(to === undefined ? {} : { to }) };
  const shown = changeLine(change, labels, checklist);
  const glyph =
    shown.glyph.kind === "char"
      ? shown.glyph.char
      : shown.glyph.kind === "label"
        ? `dot:${shown.glyph.color}`
        : `${shown.glyph.kind}:${"status" in shown.glyph ? shown.glyph.status : shown.glyph.priority}`;
  return [glyph, shown.field === undefined ? "" : `\`${shown.field}\``, shown.text].filter(Boolean).join(" ");
}

test.each<[string, string | undefined, string | undefined, string]>([
  ["title", "Old", "New", "✎ renamed this to “New”"],
  ["title", "Old", undefined, "✎ changed the title"],
  ["status", "todo", "in_review", "status:in_review moved this to In Review"],
  ["status", "todo", "someday", "• `status` changed from “todo” to “someday”"],
  ["status", "todo", undefined, "• `status` cleared, was “todo”"],
  ["priority", "none", "p1", "priority:p1 set priority to P1"],
  ["priority", undefined, "high", "• `priority` set to “high”"],
  ["labels", "bug", "ui", "dot:blue added UI, removed Bug labels"],
  ["labels", "", " ui ,", "dot:blue added UI label"],
  ["labels", "ui", "ui,bug,new", "dot:red added Bug and new labels"],
  ["labels", "bug, ui", "ui,bug", "◇ changed the labels"],
  ["rank", undefined, "a0", "↕ reordered this by hand"],
  ["rank", "a0", undefined, "↕ cleared the manual order"],
  ["archived_at", undefined, "2026-01-01", "⊟ archived this"],
  ["archived_at", "2026-01-01", undefined, "⊞ unarchived this"],
  ["type", undefined, "feature", "◈ set the type to “feature”"],
  ["type", "feature", undefined, "◈ cleared the type"],
  ["due", undefined, "2026-03-01", "▤ set the due date to 2026-03-01"],
  ["start", "2026-03-01", undefined, "▤ cleared the start date"],
  ["estimate", undefined, "M", "≈ set the estimate to “M”"],
  ["estimate", "M", "", "≈ cleared the estimate"],
  ["description", "a", undefined, "✎ edited the description"],
  ["checklist.c1.text", undefined, "Write the docs", "✎ reworded “Write docs” to “Write the docs”"],
  ["checklist.gone.text", undefined, "x", "✎ reworded a checklist item"],
  ["checklist.gone.removed", "Old item", undefined, "− removed “Old item” from the checklist"],
  ["checklist.gone.removed", undefined, undefined, "− removed a checklist item"],
  ["checklist.c1.added", undefined, undefined, "+ added “Write docs” to the checklist"],
  ["checklist.gone.added", undefined, undefined, "+ added a checklist item"],
  ["checklist.c1.moved", undefined, undefined, "↕ moved “Write docs”"],
  ["checklist.gone.moved", undefined, undefined, "↕ moved a checklist item"],
  ["checklist.c1.checked", "false", "true", "✓ checked “Write docs”"],
  ["checklist.gone.checked", "true", "false", "○ unchecked a checklist item"],
  ["comment.ev9.removed", "text", undefined, "− withdrew a comment"],
  ["comment.restored", undefined, "text", "❝ restored a comment"],
  ["comment.ev9.edited", "a", "b", "✎ edited a comment"],
  ["attachments.att_1.reattached", undefined, "shot.png", "+ re-attached shot.png"],
  ["attachments.att_1.added", undefined, undefined, "+ attached a file"],
  ["attachments.att_1.removed", "shot.png", "ignored", "− removed shot.png"],
  ["attachments.att_1.removed", undefined, undefined, "− removed an attachment"],
  ["references.ref_1.added", undefined, "docs/spec.md", "+ added a reference to docs/spec.md"],
  ["references.ref_1.removed", "docs/spec.md", undefined, "− removed the reference to docs/spec.md"],
  ["references.ref_1.moved", undefined, undefined, "− removed a reference"],
  ["assignee", undefined, undefined, "• `assignee` changed"],
  ["checklist.c1", "a", "b", "• `checklist.c1` changed from “a” to “b”"],
])("%s from %j to %j reads %j", (field, from, to, expected) => {
  expect(words(field, from, to)).toBe(expected);
});

function event(overrides: Partial<ActivityEvent>): ActivityEvent {
  return {
    id: "ev1",
    kind: "update",
    occurredAt: "2026-01-01T10:00:00.000Z",
    actor: { type: "human", id: "local" },
    changes: [],
    body: "",
    ...overrides,
  };
}

const texts = (lines: ChangeLine[]) => lines.map((line) => `${line.warn ? "!" : ""}${line.text}`);

test.each<[string, Partial<ActivityEvent>, string[]]>([
  ["a comment", { kind: "comment", changes: [{ field: "title", to: "T" }] }, ["commented", "renamed this to “T”"]],
  ["a creation", { kind: "create" }, ["created this ticket"]],
  [
    "a change on disk by no one known",
    { kind: "external_change", actor: { type: "unknown" }, changes: [{ field: "description" }] },
    ["!file changed on disk — actor unknown", "edited the description"],
  ],
  ["an update without changes", { kind: "update" }, ["updated this ticket"]],
  [
    "a change on disk by an agent",
    { kind: "external_change", actor: { type: "agent", id: "a" } },
    ["updated this ticket"],
  ],
])("lines of %s", (_, overrides, expected) => {
  expect(texts(eventLines(event(overrides), labels, checklist))).toEqual(expected);
});

const NOW = Date.parse("2026-01-01T10:05:00.000Z");
test.each<[Partial<ActivityEvent>, string]>([
  [{}, "5m"],
  [{ editedAt: "2026-01-01T10:01:00.000Z", kind: "comment" }, "5m · edited"],
  [{ kind: "external_change" }, "5m · via file edit"],
  [{ actor: { type: "agent", id: "bot" } }, "5m · via file edit"],
  [{ kind: "handoff", actor: { type: "unknown" } }, "5m · via file edit · recorded as “handoff”"],
])("meta of %j is %j", (overrides, expected) => {
  expect(metaLine(event(overrides), NOW)).toBe(expected);
});

test.each([
  ["# Heading\nBody text\n", "Body text"],
  ["#tag at the start", ""],
  ["  Plain\n", "Plain"],
  ["Text\n# later heading", "Text\n# later heading"],
])("the body %j shows as %j", (body, shown) => {
  expect(shownBody(body)).toBe(shown);
});

test.each<[string, string]>([
  // The label's length plus its first character's code: even or odd.
  ["You", "actor-tile human-1"],
  ["Al", "actor-tile human-2"],
])("a person labelled %j gets %j", (label, expected) => {
  expect(tileClass({ type: "human" }, label)).toBe(expected);
});
