// What a create form has gathered, the request it sends, and the card shown
// for the ticket until the desktop program answers with its real row.

import type {
  CreateTicketRequest,
  IndexedRow,
  NewChecklistItem,
  Priority,
  Property,
  Status,
} from "../../model/records";
import { hasValue } from "../../model/rows";
import { STORED_PROPERTY_ORDER } from "../../model/properties";

export type DraftProperties = Partial<Record<Property, string>>;

/** What a create form holds; quick create hands it to the full editor. */
export interface CreateDraft {
  title: string;
  description: string;
  status: Status;
  priority: Priority;
  labels: string[];
  properties: DraftProperties;
}

export type NewTicket = Omit<CreateTicketRequest, "projectId">;

export function emptyDraft(preset: { status?: Status; priority?: Priority } = {}): CreateDraft {
  return {
    title: "",
    description: "",
    status: preset.status ?? "todo",
    priority: preset.priority ?? "none",
    labels: [],
    properties: {},
  };
}

/** The draft a request was made from, for a form to take up again after a refusal. */
export function draftOfRequest(request: NewTicket): CreateDraft {
  return {
    title: request.title,
    description: request.description ?? "",
    status: request.status ?? "todo",
    priority: request.priority ?? "none",
    labels: [...(request.labels ?? [])],
    properties: Object.fromEntries(
      Object.entries(request.properties ?? {}).filter((entry): entry is [string, string] => hasValue(entry[1])),
    ),
  };
}

/** A draft with a property set, or removed for null. */
export function withProperty(draft: CreateDraft, property: Property, value: string | null): CreateDraft {
  const properties = { ...draft.properties };
  if (value === null) delete properties[property];
  else properties[property] = value;
  return { ...draft, properties };
}

/**
 * The request of a draft: the title and description trimmed, only the
 * properties that have a value, and the checklist of the full editor in the
 * order shown. A blank title makes no request.
 */
export function createRequest(draft: CreateDraft, checklist?: readonly NewChecklistItem[]): NewTicket | null {
  const title = draft.title.trim();
  if (title === "") return null;
  const request: NewTicket = {
    title,
    description: draft.description.trim(),
    status: draft.status,
    priority: draft.priority,
    labels: [...draft.labels],
  };
  const properties = Object.fromEntries(
    STORED_PROPERTY_ORDER.flatMap((property) => {
      const value = draft.properties[property]?.trim();
      return hasValue(value) ? [[property, value]] : [];
    }),
  );
  if (Object.keys(properties).length > 0) request.properties = properties;
  if (checklist !== undefined && checklist.length > 0) {
    request.checklist = checklist.map((item) => ({ text: item.text, checked: item.checked === true }));
  }
  return request;
}

/** The card shown under the provisional key while the ticket is being written. */
export function provisionalRow(key: string, request: NewTicket, now: number): IndexedRow {
  const at = new Date(now).toISOString();
  const checklist = request.checklist ?? [];
  const properties = request.properties ?? {};
  const row: IndexedRow = {
    state: "indexed",
    key,
    id: "",
    title: request.title,
    status: request.status ?? "todo",
    priority: request.priority ?? "none",
    labels: [...(request.labels ?? [])],
    createdAt: at,
    updatedAt: at,
    checkedCount: checklist.filter((item) => item.checked === true).length,
    checklistCount: checklist.length,
    commentCount: 0,
    attachmentCount: 0,
    contentHash: "",
    relativePath: `.tarnwick/tickets/${key}/ticket.md`,
  };
  for (const property of STORED_PROPERTY_ORDER) {
    const value = properties[property];
    if (hasValue(value)) row[property] = value;
  }
  return row;
}
