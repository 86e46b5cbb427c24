// How a ticket's history reads: who did it, what each recorded field change
// says in words, and the small facts of an entry (its kind, its meta line,
// the body shown under it).
import { actorLabel } from "../../model/actors";
import { ageText } from "../../model/age";
import { labelShown, type LabelColor, type LabelDefinitions } from "../../model/labels";
import type { ActivityEvent, Actor, ChecklistItem, FieldChange } from "../../model/records";
import { isStatus, PRIORITIES, priorityLabel, statusLabel } from "../../model/statuses";
import { eventProse } from "../../model/event-body";

export type ChangeGlyph =
  | { readonly kind: "char"; readonly char: string }
  | { readonly kind: "status"; readonly status: string }
  | { readonly kind: "priority"; readonly priority: string }
  | { readonly kind: "label"; readonly color: LabelColor };

export interface ChangeLine {
  readonly glyph: ChangeGlyph;
  readonly text: string;
  /** The field's own name, shown as code, for a change the page has no words for. */
  readonly field?: string;
  /** The line warns (a change on disk by an unknown actor). */
  readonly warn?: boolean;
}

export { actorLabel };

export const KNOWN_KINDS: readonly string[] = ["create", "update", "comment", "external_change"];

/** The user's own comments: written here, by the person on this machine. */
export function isOwnComment(event: ActivityEvent): boolean {
  return event.kind === "comment" && event.actor.type === "human" && event.actor.id === "local";
}

export function isMessage(event: ActivityEvent, commentsAsLines: boolean): boolean {
  if (event.kind === "comment") return !commentsAsLines;
  return !["create", "update", "external_change"].includes(event.kind);
}

export function metaLine(event: ActivityEvent, now: number): string {
  const parts = [ageText(Date.parse(event.occurredAt), now)];
  if (event.editedAt) parts.push("edited");
  if (event.actor.type !== "human" || event.kind === "external_change") parts.push("via file edit");
  if (!KNOWN_KINDS.includes(event.kind)) parts.push(`recorded as “${event.kind}”`);
  return parts.join(" · ");
}

/** The body as shown: a first line that is a heading is left out, and the rest trimmed. */
export const shownBody = eventProse;

/** A person's tile colour, one of two, steady for a label. */
export function tileClass(actor: Actor, label: string): string {
  if (actor.type === "agent") return "actor-tile agent";
  if (actor.type === "unknown") return "actor-tile unknown";
  const parity = (label.length + (label.codePointAt(0) ?? 0)) % 2;
  return parity === 0 ? "actor-tile human-1" : "actor-tile human-2";
}

export function tileGlyph(actor: Actor): string {
  if (actor.type === "agent") return "❯";
  if (actor.type === "unknown") return "⚠";
  return "•";
}

const char = (glyph: string): ChangeGlyph => ({ kind: "char", char: glyph });
const line = (glyph: string, text: string): ChangeLine => ({ glyph: char(glyph), text });

/** The lines of one event, in the order the history shows them. */
export function eventLines(
  event: ActivityEvent,
  labels: LabelDefinitions,
  checklist: readonly ChecklistItem[],
): ChangeLine[] {
  const changes = event.changes.map((change) => changeLine(change, labels, checklist));
  if (event.kind === "comment") return [line("❝", "commented"), ...changes];
  if (event.kind === "create") return [line("✦", "created this ticket"), ...changes];
  if (event.kind === "external_change" && event.actor.type === "unknown") {
    return [{ ...line("⚠", "file changed on disk — actor unknown"), warn: true }, ...changes];
  }
  return changes.length > 0 ? changes : [line("•", "updated this ticket")];
}

const present = (text: string | undefined): text is string => text !== undefined && text !== "";

/** The words for one field change. */
export function changeLine(
  change: FieldChange,
  labels: LabelDefinitions,
  checklist: readonly ChecklistItem[],
): ChangeLine {
  const { field, from, to } = change;
  const has = present(to);
  switch (field) {
    case "title":
      return has ? line("✎", `renamed this to “${to}”`) : line("✎", "changed the title");
    case "status":
      if (has && isStatus(to)) {
        return { glyph: { kind: "status", status: to }, text: `moved this to ${statusLabel(to)}` };
      }
      break;
    case "priority":
      if (has && PRIORITIES.some((priority) => priority.id === to)) {
        return { glyph: { kind: "priority", priority: to }, text: `set priority to ${priorityLabel(to)}` };
      }
      break;
    case "labels":
      return labelsLine(from, to, labels);
    case "rank":
      return has ? line("↕", "reordered this by hand") : line("↕", "cleared the manual order");
    case "archived_at":
      return has ? line("⊟", "archived this") : line("⊞", "unarchived this");
    case "type":
      return has ? line("◈", `set the type to “${to}”`) : line("◈", "cleared the type");
    case "due":
    case "start": {
      const which = field === "due" ? "due" : "start";
      return has ? line("▤", `set the ${which} date to ${to}`) : line("▤", `cleared the ${which} date`);
    }
    case "estimate":
      return has ? line("≈", `set the estimate to “${to}”`) : line("≈", "cleared the estimate");
    case "description":
      return line("✎", "edited the description");
    case "comment.restored":
      return line("❝", "restored a comment");
  }
  const parts = field.split(".");
  if (parts.length === 3 && parts[0] === "checklist") return checklistLine(parts[1]!, parts[2]!, change, checklist);
  if (parts.length === 3 && parts[0] === "comment") {
    if (parts[2] === "removed") return line("−", "withdrew a comment");
    if (parts[2] === "edited") return line("✎", "edited a comment");
  }
  if (parts.length === 3 && (parts[0] === "attachments" || parts[0] === "references")) {
    return fileLine(parts[0], parts[2]!, change);
  }
  return { glyph: char("•"), text: genericText(from, to), field };
}

function genericText(from: string | undefined, to: string | undefined): string {
  if (present(from) && present(to)) return `changed from “${from}” to “${to}”`;
  if (present(to)) return `set to “${to}”`;
  if (present(from)) return `cleared, was “${from}”`;
  return "changed";
}

function slugs(text: string | undefined): string[] {
  return (text ?? "")
    .split(",")
    .map((slug) => slug.trim())
    .filter((slug) => slug !== "");
}

function labelsLine(from: string | undefined, to: string | undefined, labels: LabelDefinitions): ChangeLine {
  const before = slugs(from);
  const after = slugs(to);
  const added = after.filter((slug) => !before.includes(slug));
  const removed = before.filter((slug) => !after.includes(slug));
  const first = added[0] ?? removed[0];
  if (first === undefined) return line("◇", "changed the labels");
  const names = (list: string[]) => list.map((slug) => labelShown(slug, labels).name).join(" and ");
  const parts: string[] = [];
  if (added.length > 0) parts.push(`added ${names(added)}`);
  if (removed.length > 0) parts.push(`removed ${names(removed)}`);
  const noun = added.length + removed.length === 1 ? " label" : " labels";
  return { glyph: { kind: "label", color: labelShown(first, labels).color }, text: parts.join(", ") + noun };
}

function checklistLine(id: string, what: string, change: FieldChange, checklist: readonly ChecklistItem[]): ChangeLine {
  const item = checklist.find((entry) => entry.id === id)?.text;
  const { from, to } = change;
  switch (what) {
    case "text": {
      const old = present(from) ? from : item;
      if (present(old) && present(to)) return line("✎", `reworded “${old}” to “${to}”`);
      return line("✎", "reworded a checklist item");
    }
    case "removed":
      if (present(from)) return line("−", `removed “${from}” from the checklist`);
      return line("−", "removed a checklist item");
    case "added": {
      const text = present(to) ? to : item;
      return present(text) ? line("+", `added “${text}” to the checklist`) : line("+", "added a checklist item");
    }
    case "moved":
      return present(item) ? line("↕", `moved “${item}”`) : line("↕", "moved a checklist item");
    case "checked": {
      const checked = to === "true";
      const verb = checked ? "checked" : "unchecked";
      return line(checked ? "✓" : "○", present(item) ? `${verb} “${item}”` : `${verb} a checklist item`);
    }
  }
  return { glyph: char("•"), text: genericText(from, to), field: change.field };
}

function fileLine(kind: "attachments" | "references", what: string, change: FieldChange): ChangeLine {
  const removal = what === "removed" || (kind === "references" && what !== "added");
  const name = removal ? change.from : change.to;
  const named = present(name);
  if (kind === "attachments") {
    if (what === "reattached") return line("+", named ? `re-attached ${name}` : "re-attached a file");
    if (what === "added") return line("+", named ? `attached ${name}` : "attached a file");
    if (what === "removed") return line("−", named ? `removed ${name}` : "removed an attachment");
    return { glyph: char("•"), text: genericText(change.from, change.to), field: change.field };
  }
  if (what === "added") return line("+", named ? `added a reference to ${name}` : "added a reference");
  return line("−", named ? `removed the reference to ${name}` : "removed a reference");
}
