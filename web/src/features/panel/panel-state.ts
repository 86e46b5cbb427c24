// What the ticket panel holds between reads, and how each read, conflict,
// removal and optimistic change moves it. The user's drafts are never
// dropped here: after an outside change they stay in their fields and a
// conflict holds them until the user reloads or keeps theirs.

import type { ActivityEvent, AppError, Priority, Status, Ticket, TicketDetail, TicketEdit } from "../../model/records";

/**
 * Why the file is read: the panel opened, the user chose "Reload file", after
 * its own write, after an outside change, after an upload, or after a write
 * the page made to this ticket elsewhere (the palette, a view, a toast's Undo
 * or Retry).
 */
export type ReadReason = "open" | "reload" | "local" | "external" | "attached" | "written";

/** Values shown before a write answers. */
export interface Overrides {
  status?: Status;
  priority?: Priority;
  labels?: string[];
  /** Checklist item ids in the order shown. */
  order?: string[];
  /** Item id → checked. */
  checks?: Readonly<Record<string, boolean>>;
}

export interface PanelConflict {
  error: AppError;
  /**
   * The edit that was refused, or the draft held against an outside change.
   * A held comment stays here, apart from the composer, until it is written
   * or dropped.
   */
  edit: TicketEdit;
  /**
   * A write of the panel refused against the file as it read last: the
   * refusal names the file's last recorded actor, and the read that follows
   * tells whether that event is the change (an editor or a script records none).
   */
  refusedOver?: Ticket;
}

export interface PanelState {
  detail?: TicketDetail;
  titleDraft: string;
  descriptionDraft: string;
  editing: boolean;
  loadedTitle: string;
  loadedDescription: string;
  addText: string;
  composerText: string;
  /** A comment being sent, shown as a pending entry. */
  posting?: string;
  conflict?: PanelConflict;
  /** The ticket_not_found error while the file is gone. */
  missing?: AppError;
  overrides: Overrides;
  /** Checklist items an outside change checked. */
  newlyChecked: readonly string[];
  /** Attachments and references an outside change added. */
  acknowledged: readonly string[];
  /** New ones that stay visible in the collapsed list. */
  landed: readonly string[];
  referencesOpen: boolean;
}

export const INITIAL_PANEL: PanelState = {
  titleDraft: "",
  descriptionDraft: "",
  editing: false,
  loadedTitle: "",
  loadedDescription: "",
  addText: "",
  composerText: "",
  overrides: {},
  newlyChecked: [],
  acknowledged: [],
  landed: [],
  referencesOpen: false,
};

/** What the panel's own fields change directly. */
export type PanelFields = Partial<
  Pick<
    PanelState,
    "titleDraft" | "descriptionDraft" | "editing" | "addText" | "composerText" | "posting" | "referencesOpen"
  >
>;

export type PanelAction =
  /** `sent`: for a read after the panel's own write, the edit that write carried. */
  | { type: "read"; detail: TicketDetail; reason: ReadReason; sent?: TicketEdit }
  | { type: "missing"; error: AppError }
  | { type: "removed"; key: string }
  | { type: "conflict"; error: AppError; edit: TicketEdit; refused?: boolean }
  | { type: "clearConflict" }
  /** Adds an edit to the one the banner holds. */
  | { type: "holdToo"; edit: TicketEdit }
  | { type: "override"; overrides: Overrides }
  | { type: "clearOverrides" }
  | { type: "fields"; fields: PanelFields }
  | { type: "reset" };

export const REMOVED_MESSAGE =
  "This ticket file was deleted or renamed on disk. Tarnwick kept your panel state and did not write anything.";

export function removedError(key: string): AppError {
  return { code: "ticket_not_found", message: REMOVED_MESSAGE, recoverable: true, context: { ticketKey: key } };
}

/** The title and description edits the user has not saved, against the file's values at the last read. */
export function unsavedDraft(state: PanelState): TicketEdit | undefined {
  const edit: TicketEdit = {};
  const title = state.titleDraft.trim();
  if (title !== "" && title !== state.loadedTitle.trim()) edit.title = title;
  if (state.editing && state.descriptionDraft.trim() !== state.loadedDescription.trim()) {
    edit.description = state.descriptionDraft;
  }
  return Object.keys(edit).length > 0 ? edit : undefined;
}

/**
 * What "Keep mine" sends: the held edit, except that a held title or
 * description is sent as the user has it now, against the newest file, not
 * as it was when the banner came. Undefined: nothing of theirs is left to write.
 */
export function keptEdit(state: PanelState): TicketEdit | undefined {
  const held = state.conflict?.edit;
  if (held === undefined) return undefined;
  if (held.title === undefined && held.description === undefined) return held;
  const draft = unsavedDraft(state) ?? {};
  const edit: TicketEdit = { ...held, ...draft };
  if (draft.title === undefined) delete edit.title;
  if (draft.description === undefined) delete edit.description;
  return Object.keys(edit).length > 0 ? edit : undefined;
}

/**
 * The recorded event behind a change from the previous read to this one: the
 * newest event, when it came after the last one the panel had seen. A file
 * changed by an editor or a script records none, and its last event is
 * someone's earlier change.
 */
function changeEvent(previous: Ticket | undefined, ticket: Ticket | undefined): ActivityEvent | undefined {
  const activity = ticket?.activity ?? [];
  const last = activity.at(-1);
  const seen = previous?.activity.at(-1)?.id;
  if (last === undefined || seen === undefined) return last;
  const at = activity.findIndex((event) => event.id === seen);
  return at === -1 || at === activity.length - 1 ? undefined : last;
}

/** A conflict that names no one: the change has no recorded event. */
function withoutActor(error: AppError): AppError {
  const context = { ...error.context };
  delete context.conflictingActorName;
  delete context.conflictingActorType;
  delete context.conflictingAt;
  return { ...error, context };
}

/**
 * The conflict the panel raises itself when the file changed under an
 * unsaved draft; it names who changed the file only when the change is
 * their recorded event (`previous`: the ticket as the panel read it before).
 */
export function heldDraftConflict(key: string, detail: TicketDetail, previous?: Ticket): AppError {
  const context: Record<string, string> = { ticketKey: key, actualHash: detail.contentHash };
  const last = changeEvent(previous, detail.ticket);
  if (last !== undefined) {
    context.conflictingActorType = last.actor.type;
    context.conflictingAt = last.occurredAt;
    const name = last.actor.name ?? last.actor.id;
    if (name !== undefined && name !== "") context.conflictingActorName = name;
  }
  return {
    code: "conflict",
    message: `${key} changed on disk while you were editing. Your unsaved edit is preserved either way.`,
    recoverable: true,
    context,
  };
}

function recordIds(ticket: Ticket | undefined): string[] {
  if (ticket === undefined) return [];
  return [...ticket.attachments.map((item) => item.id), ...ticket.references.map((item) => item.id)];
}

function checkedIds(ticket: Ticket | undefined): Set<string> {
  return new Set(
    (ticket?.checklist ?? []).filter((item) => item.checked && item.id !== undefined).map((item) => item.id as string),
  );
}

/**
 * The drafts that differ in any character from the file's text at the last
 * read, spaces too: the user's, even where trimmed they are no edit to send
 * (a space typed at the end of the title, a line begun in the description).
 */
function touchedDrafts(state: PanelState): { title: boolean; description: boolean } {
  return {
    title: state.titleDraft !== state.loadedTitle,
    description: state.editing && state.descriptionDraft !== state.loadedDescription,
  };
}

/**
 * Whether a draft takes the file's text on a read: when the panel's own write
 * saved it as it stands (`written`), or when the user has not touched it.
 */
function followsFile(field: { typed: string; touched: boolean; written?: string }) {
  return field.written === field.typed || !field.touched;
}

function applyRead(state: PanelState, detail: TicketDetail, reason: ReadReason, sent?: TicketEdit): PanelState {
  const previous = state.detail;
  const sameTicket = previous !== undefined && previous.key === detail.key;
  const ticket = detail.ticket;
  const next: PanelState = { ...state, missing: undefined };

  // Items an outside change checked since the previous read.
  if (reason === "external" && sameTicket) {
    const before = checkedIds(previous.ticket);
    const unchecked = new Set(
      (previous.ticket?.checklist ?? []).filter((item) => !item.checked).map((item) => item.id),
    );
    next.newlyChecked = [...checkedIds(ticket)].filter((id) => !before.has(id) && unchecked.has(id));
  } else {
    next.newlyChecked = [];
  }

  // Attachments and references added since the previous read of this ticket.
  const now = recordIds(ticket);
  const before = new Set(sameTicket ? recordIds(previous.ticket) : now);
  const added = now.filter((id) => !before.has(id));
  if (reason === "external") next.acknowledged = added;
  else next.acknowledged = state.acknowledged.filter((id) => now.includes(id));
  if (added.length > 0) {
    next.referencesOpen = true;
    next.landed = added;
  }

  next.overrides = {};
  next.posting = undefined;
  next.detail = detail;

  const title = ticket?.title ?? "";
  const description = ticket?.description ?? "";
  const draft = unsavedDraft(state);
  const touched = touchedDrafts(state);
  // A touched text whose file value changed under it is held too, though
  // only its spaces differ: following the file would drop what was typed.
  const held: TicketEdit = { ...draft };
  if (touched.title && title !== state.loadedTitle) held.title ??= state.titleDraft.trim();
  if (touched.description && description !== state.loadedDescription) held.description ??= state.descriptionDraft;
  if (reason === "external" && Object.keys(held).length > 0 && state.conflict === undefined) {
    const error = heldDraftConflict(detail.key, detail, sameTicket ? previous.ticket : undefined);
    next.conflict = { error, edit: held };
  }
  const refusedOver = state.conflict?.refusedOver;
  if (refusedOver !== undefined && state.conflict !== undefined && reason === "external") {
    const conflict: PanelConflict = { ...state.conflict };
    delete conflict.refusedOver;
    if (changeEvent(refusedOver, ticket) === undefined) conflict.error = withoutActor(conflict.error);
    next.conflict = conflict;
  }
  if (reason === "open" || reason === "reload") {
    next.titleDraft = title;
    next.descriptionDraft = description;
  } else if (reason !== "attached") {
    // What the user changed stays (held by the banner for an outside
    // change); a text they did not touch follows the file, and so is shown
    // as the file's while the banner is up, and "Keep mine" does not send it
    // back. After the panel's own write, a text that write saved follows the
    // file too, unless more was typed while it was in flight.
    const saved = reason === "local" ? sent : undefined;
    const titleFollows = followsFile({ typed: state.titleDraft, touched: touched.title, written: saved?.title });
    const descriptionFollows = followsFile({
      typed: state.descriptionDraft,
      touched: touched.description,
      written: saved?.description,
    });
    if (titleFollows) next.titleDraft = title;
    if (descriptionFollows) next.descriptionDraft = description;
  }
  next.loadedTitle = title;
  next.loadedDescription = description;

  if (reason === "open" || reason === "reload") {
    next.editing = false;
    next.conflict = undefined;
  }
  // A comment or an item still being typed had no part in the clash that
  // "Reload file" settles: only a panel opened afresh starts them empty.
  if (reason === "open") {
    next.addText = "";
    next.composerText = "";
  }
  return next;
}

export function panelReducer(state: PanelState, action: PanelAction): PanelState {
  switch (action.type) {
    case "read":
      return applyRead(state, action.detail, action.reason, action.sent);
    case "missing":
      return { ...state, missing: action.error, overrides: {} };
    case "removed": {
      // A held comment goes back with what is still unsaved, so the missing panel shows it.
      const held = state.conflict?.edit.comment;
      const composerText =
        held === undefined
          ? state.composerText
          : [state.composerText, held].filter((text) => text.trim() !== "").join("\n\n");
      return { ...state, missing: removedError(action.key), conflict: undefined, overrides: {}, composerText };
    }
    case "conflict": {
      const conflict: PanelConflict = { error: action.error, edit: action.edit };
      if (action.refused === true && state.detail?.ticket !== undefined) conflict.refusedOver = state.detail.ticket;
      return { ...state, conflict, overrides: {}, posting: undefined };
    }
    case "clearConflict":
      return state.conflict === undefined ? state : { ...state, conflict: undefined };
    case "holdToo":
      return state.conflict === undefined
        ? state
        : { ...state, conflict: { ...state.conflict, edit: { ...state.conflict.edit, ...action.edit } } };
    case "override":
      return { ...state, overrides: { ...state.overrides, ...action.overrides } };
    case "clearOverrides":
      return { ...state, overrides: {} };
    case "fields":
      return { ...state, ...action.fields };
    case "reset":
      return INITIAL_PANEL;
  }
}

/** The lines of what is still unsaved, for the panel of a file that went away. */
export function unsavedLines(state: PanelState): { label: string; text: string; preformatted?: boolean }[] {
  const lines: { label: string; text: string; preformatted?: boolean }[] = [];
  const draft = unsavedDraft(state);
  if (draft?.title !== undefined) lines.push({ label: "Title", text: draft.title });
  if (draft?.description !== undefined)
    lines.push({ label: "Description", text: draft.description, preformatted: true });
  if (state.addText.trim() !== "") lines.push({ label: "Checklist item", text: state.addText });
  if (state.composerText.trim() !== "") lines.push({ label: "Comment", text: state.composerText });
  if (state.posting !== undefined) lines.push({ label: "Posting comment", text: state.posting });
  return lines;
}
