// The palette's writes of the ticket it acts on: status, priority, one
// property and the archived state, each shown at once, sent with the hash
// the page last read, and taken back by Undo with the hash the write gave.
import { closeTicketPanel, selectTicket } from "../../app/shell-actions";
import { shellStore } from "../../app/shell-store";
import { editTicket } from "../../host/commands";
import { runWrite, type WriteOp } from "../../host/run-write";
import { propertyToast } from "../../model/properties";
import type { IndexedRow, Priority, Property, Status, TicketEdit } from "../../model/records";
import { priorityLabel, statusLabel } from "../../model/statuses";
import { appStore } from "../../store/app-store";
import { showRowOptimistically } from "../../store/optimistic";

interface Change {
  projectId: string;
  ticket: IndexedRow;
  shown: Partial<IndexedRow>;
  edit: TicketEdit;
  inverse: TicketEdit;
  inverseShown: Partial<IndexedRow>;
  toast: string;
  inverseToast: string;
  failure?: (message: string) => string;
}

function op(change: Change, ticket: IndexedRow, forward: boolean): WriteOp {
  const shown = forward ? change.shown : change.inverseShown;
  return {
    path: ticket.relativePath,
    apply: () => showRowOptimistically({ ...ticket, ...shown }),
    write: () =>
      editTicket({
        projectId: change.projectId,
        ticketKey: ticket.key,
        expectedHash: ticket.contentHash,
        edit: forward ? change.edit : change.inverse,
      }),
    onWritten: (result) => appStore.getState().applyLocalWrite(result.ticket, result.generation),
    toast: () => (forward ? change.toast : change.inverseToast),
    failure: change.failure === undefined ? undefined : (error) => change.failure!(error.message),
    review: () => selectTicket(ticket.key),
    undo: forward
      ? (result) => op(change, result.ticket.state === "indexed" ? result.ticket : ticket, false)
      : undefined,
  };
}

function send(change: Change): void {
  void runWrite(op(change, change.ticket, true));
}

export function changeStatus(projectId: string, ticket: IndexedRow, status: Status): void {
  if (ticket.status === status) return;
  send({
    projectId,
    ticket,
    shown: { status },
    edit: { status },
    inverse: { status: ticket.status },
    inverseShown: { status: ticket.status },
    toast: `${ticket.key} → ${statusLabel(status)}`,
    inverseToast: `${ticket.key} status restored`,
  });
}

export function changePriority(projectId: string, ticket: IndexedRow, priority: Priority): void {
  if (ticket.priority === priority) return;
  send({
    projectId,
    ticket,
    shown: { priority },
    edit: { priority },
    inverse: { priority: ticket.priority },
    inverseShown: { priority: ticket.priority },
    toast: `${ticket.key} → ${priorityLabel(priority)}`,
    inverseToast: `${ticket.key} back to ${priorityLabel(ticket.priority)}`,
  });
}

export function changeProperty(projectId: string, ticket: IndexedRow, property: Property, value: string | null): void {
  const old = ticket[property];
  const had = old !== undefined && old !== "";
  if ((value ?? "") === (old ?? "")) return;
  send({
    projectId,
    ticket,
    shown: { [property]: value ?? undefined },
    edit: { [property]: value },
    inverse: { [property]: had ? old : null },
    inverseShown: { [property]: had ? old : undefined },
    toast: propertyToast(ticket.key, property, value),
    inverseToast: propertyToast(ticket.key, property, had ? old : null),
  });
}

export function toggleArchived(projectId: string, ticket: IndexedRow, now: number): void {
  const archiving = ticket.archivedAt === undefined || ticket.archivedAt === "";
  const word = archiving ? "archived" : "unarchived";
  const otherWord = archiving ? "unarchived" : "archived";
  // An archived ticket leaves the board: its panel closes first.
  if (archiving && shellStore.getState().selectedKey === ticket.key) closeTicketPanel();
  send({
    projectId,
    ticket,
    shown: { archivedAt: archiving ? new Date(now).toISOString() : undefined },
    edit: { archived: archiving },
    inverse: { archived: !archiving },
    inverseShown: { archivedAt: ticket.archivedAt },
    toast: `${ticket.key} ${word}`,
    inverseToast: `${ticket.key} ${otherWord}`,
    failure: (message) => `${ticket.key} could not be ${word}. ${message}`,
  });
}
