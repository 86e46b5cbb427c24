// Each edit the panel sends, with its toast and the edit that takes it back.
// Where no inverse can be built (an item whose predecessor has no id, a
// comment whose text cannot be read) the write offers no Undo rather than
// one that would put things back in the wrong place.

import { labelShown, type LabelDefinitions } from "../../model/labels";
import { propertyToast } from "../../model/properties";
import type {
  ActivityEvent,
  Attachment,
  ChecklistItem,
  Priority,
  Property,
  Reference,
  Status,
  Ticket,
  TicketEdit,
} from "../../model/records";
import { priorityLabel, statusLabel } from "../../model/statuses";
import { eventProse } from "../../model/event-body";

export interface PanelEdit {
  edit: TicketEdit;
  toast?: string;
  inverse?: TicketEdit;
  inverseToast?: string;
}

export function titleEdit(key: string, title: string, old: string): PanelEdit {
  return {
    edit: { title },
    toast: `${key} renamed · ${title}`,
    inverse: { title: old },
    inverseToast: `${key} title restored · ${old}`,
  };
}

export function statusEdit(key: string, status: Status, old: Status): PanelEdit {
  return {
    edit: { status },
    toast: `${key} → ${statusLabel(status)}`,
    inverse: { status: old },
    inverseToast: `${key} back to ${statusLabel(old)}`,
  };
}

export function priorityEdit(key: string, priority: Priority, old: Priority): PanelEdit {
  return {
    edit: { priority },
    toast: `${key} → ${priorityLabel(priority)}`,
    inverse: { priority: old },
    inverseToast: `${key} back to ${priorityLabel(old)}`,
  };
}

export function propertyEdit(
  key: string,
  property: Property,
  value: string | null,
  old: string | undefined,
): PanelEdit {
  const previous = old === undefined || old === "" ? null : old;
  return {
    edit: { [property]: value },
    toast: propertyToast(key, property, value),
    inverse: { [property]: previous },
    inverseToast: propertyToast(key, property, previous),
  };
}

export function labelsEdit(
  key: string,
  labels: string[],
  old: string[],
  slug: string,
  definitions: LabelDefinitions,
): PanelEdit {
  const name = labelShown(slug, definitions).name;
  const added = labels.includes(slug);
  return {
    edit: { labels },
    toast: added ? `${key} labeled ${name}` : `${key} unlabeled ${name}`,
    inverse: { labels: old },
    inverseToast: added ? `${key} unlabeled ${name}` : `${key} labeled ${name}`,
  };
}

export function descriptionEdit(key: string, description: string, old: string): PanelEdit {
  return {
    edit: { description },
    toast: `${key} description updated`,
    inverse: { description: old },
    inverseToast: `${key} description restored`,
  };
}

export function checkEdit(key: string, item: ChecklistItem & { id: string }, checked: boolean): PanelEdit {
  const word = (on: boolean) => (on ? "checked" : "unchecked");
  return {
    edit: { checklist: [{ itemId: item.id, checked }] },
    toast: `${key} ${word(checked)} · ${item.text}`,
    inverse: { checklist: [{ itemId: item.id, checked: !checked }] },
    inverseToast: `${key} ${word(!checked)} · ${item.text}`,
  };
}

export function renameItemEdit(key: string, item: ChecklistItem & { id: string }, text: string): PanelEdit {
  return {
    edit: { editChecklistItem: { itemId: item.id, text } },
    toast: `${key} reworded · ${text}`,
    inverse: { editChecklistItem: { itemId: item.id, text: item.text } },
    inverseToast: `${key} wording restored · ${item.text}`,
  };
}

/** The removal of an item; restored after its predecessor, at the top for the first, and not at all after an item without id. */
export function removeItemEdit(
  key: string,
  checklist: readonly ChecklistItem[],
  itemId: string,
): PanelEdit | undefined {
  const index = checklist.findIndex((item) => item.id === itemId);
  const item = checklist[index];
  if (item === undefined) return undefined;
  const edit: PanelEdit = { edit: { removeChecklistItem: itemId }, toast: `${key} removed · ${item.text}` };
  const previous = index > 0 ? checklist[index - 1] : undefined;
  if (index > 0 && previous?.id === undefined) return edit;
  return {
    ...edit,
    inverse: { restoreChecklistItem: { text: item.text, checked: item.checked, after: previous?.id ?? null } },
    inverseToast: `${key} restored · ${item.text}`,
  };
}

/** Moving an item to follow `after` (null: the top); Undo puts it back after its old predecessor. */
export function moveItemEdit(
  key: string,
  checklist: readonly ChecklistItem[],
  itemId: string,
  after: string | null,
): PanelEdit | undefined {
  const index = checklist.findIndex((item) => item.id === itemId);
  const item = checklist[index];
  if (item === undefined) return undefined;
  const oldAfter = index > 0 ? checklist[index - 1]?.id : null;
  const edit: PanelEdit = { edit: { moveChecklistItem: { itemId, after } }, toast: `${key} moved · ${item.text}` };
  if (oldAfter === undefined) return edit;
  return {
    ...edit,
    inverse: { moveChecklistItem: { itemId, after: oldAfter } },
    inverseToast: `${key} order restored · ${item.text}`,
  };
}

/**
 * The text of a comment event, when the file held one that reads: its body
 * without the heading line the file puts above every comment, which the
 * desktop program would otherwise keep as part of the restored text.
 */
function commentText(event: ActivityEvent | undefined): string | undefined {
  if (event === undefined || event.kind !== "comment") return undefined;
  return typeof event.body === "string" ? eventProse(event.body) : undefined;
}

export function editCommentEdit(key: string, ticket: Ticket, eventId: string, text: string): PanelEdit {
  const old = commentText(ticket.activity.find((event) => event.id === eventId));
  const edit: PanelEdit = { edit: { editComment: { eventId, text } }, toast: `${key} comment edited` };
  if (old === undefined) return edit;
  return { ...edit, inverse: { editComment: { eventId, text: old } }, inverseToast: `${key} comment restored` };
}

export function removeCommentEdit(key: string, ticket: Ticket, eventId: string): PanelEdit {
  const event = ticket.activity.find((candidate) => candidate.id === eventId);
  const text = commentText(event);
  const edit: PanelEdit = { edit: { removeComment: eventId }, toast: `${key} comment deleted` };
  if (event === undefined || text === undefined) return edit;
  return {
    ...edit,
    inverse: { restoreComment: { text, occurredAt: event.occurredAt, editedAt: event.editedAt ?? null } },
    inverseToast: `${key} comment restored`,
  };
}

export function removeAttachmentEdit(key: string, ticket: Ticket, attachmentId: string): PanelEdit | undefined {
  const index = ticket.attachments.findIndex((item) => item.id === attachmentId);
  const item: Attachment | undefined = ticket.attachments[index];
  if (item === undefined) return undefined;
  return {
    edit: { removeAttachment: attachmentId },
    toast: `${key} removed · ${item.name}`,
    inverse: {
      restoreAttachment: {
        id: item.id,
        file: item.file,
        name: item.name,
        addedAt: item.addedAt,
        addedBy: item.addedBy,
        after: ticket.attachments[index - 1]?.id ?? null,
      },
    },
    inverseToast: `${key} re-attached · ${item.name}`,
  };
}

export function removeReferenceEdit(key: string, ticket: Ticket, referenceId: string): PanelEdit | undefined {
  const index = ticket.references.findIndex((item) => item.id === referenceId);
  const item: Reference | undefined = ticket.references[index];
  if (item === undefined) return undefined;
  const name = item.path.split("/").filter(Boolean).at(-1) ?? item.path;
  return {
    edit: { removeReference: referenceId },
    toast: `${key} removed · ${name}`,
    inverse: {
      restoreReference: {
        id: item.id,
        path: item.path,
        addedAt: item.addedAt,
        addedBy: item.addedBy,
        after: ticket.references[index - 1]?.id ?? null,
      },
    },
    inverseToast: `${key} restored`,
  };
}
