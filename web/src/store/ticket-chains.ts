// The ticket writes of the views, the palette and the ticket panel's archive
// button, each described as an edit chain with its toasts, and the one way
// they are sent. A change to what the ticket already holds gives no chain:
// nothing is sent.

import { editTicket } from "../host/commands";
import { runWrite } from "./run-write";
import { writeStore } from "./write-store";
import type { BackfillEntry } from "../model/rank-insertion";
import type { IndexedRow, Priority, Property, Status, TicketRow } from "../model/records";
import { propertyToast } from "../model/properties";
import { hasValue } from "../model/rows";
import { priorityLabel, statusLabel } from "../model/statuses";
import { appStore } from "./app-store";
import { chainOp, type ChainDeps, type ChainEntry, type EditChain } from "./edit-chain";

/**
 * Sends a chain on the page's store: shown at once, Undo and Retry on its
 * toast, and a refusal over a changed file handed to `review` with the edit,
 * so that the ticket's panel can hold it.
 */
export function sendChain(chain: EditChain | undefined, review: ChainDeps["review"]): void {
  if (chain === undefined) return;
  const wrote = (row: TicketRow) => writeStore.getState().wrote(row);
  void runWrite(chainOp(chain, { store: appStore, editTicket, review, now: () => Date.now(), wrote }));
}

/** Where a dragged ticket goes: a new status, a new rank and the ranks of the rows above it that had none. */
export interface TicketMove {
  status?: Status;
  rank?: string;
  backfill?: readonly BackfillEntry[];
}

export function statusChain(projectId: string, row: IndexedRow, status: Status): EditChain | undefined {
  if (row.status === status) return undefined;
  return {
    projectId,
    ticket: row,
    optimistic: { status },
    edit: { status },
    inverse: { status: row.status },
    toast: `${row.key} → ${statusLabel(status)}`,
    inverseToast: `${row.key} status restored`,
  };
}

export function priorityChain(projectId: string, row: IndexedRow, priority: Priority): EditChain | undefined {
  if (row.priority === priority) return undefined;
  return {
    projectId,
    ticket: row,
    optimistic: { priority },
    edit: { priority },
    inverse: { priority: row.priority },
    toast: `${row.key} → ${priorityLabel(priority)}`,
    inverseToast: `${row.key} back to ${priorityLabel(row.priority)}`,
  };
}

export function propertyChain(
  projectId: string,
  row: IndexedRow,
  property: Property,
  value: string | null,
): EditChain | undefined {
  const old = hasValue(row[property]) ? (row[property] as string) : null;
  const next = hasValue(value) ? value : null;
  if (old === next) return undefined;
  return {
    projectId,
    ticket: row,
    optimistic: { [property]: next ?? undefined },
    edit: { [property]: next },
    inverse: { [property]: old },
    toast: propertyToast(row.key, property, next),
    inverseToast: propertyToast(row.key, property, old),
  };
}

export function archiveChain(projectId: string, row: IndexedRow, now: number): EditChain {
  const archiving = !hasValue(row.archivedAt);
  const word = archiving ? "archived" : "unarchived";
  const other = archiving ? "unarchived" : "archived";
  return {
    projectId,
    ticket: row,
    optimistic: { archivedAt: archiving ? new Date(now).toISOString() : undefined },
    edit: { archived: archiving },
    inverse: { archived: !archiving },
    toast: `${row.key} ${word}`,
    inverseToast: `${row.key} ${other}`,
    failure: (error) => `${row.key} could not be ${word}. ${error.message}`,
  };
}

/** The chain of a move, with `rows` to look up the backfilled ones; undefined when nothing changes. */
export function moveChain(
  projectId: string,
  row: IndexedRow,
  move: TicketMove,
  rows: ReadonlyMap<string, TicketRow>,
): EditChain | undefined {
  const status = move.status !== undefined && move.status !== row.status ? move.status : undefined;
  const oldRank = hasValue(row.rank) ? row.rank : null;
  const rank = move.rank !== undefined && move.rank !== oldRank ? move.rank : undefined;
  const backfill: ChainEntry[] = [];
  for (const entry of move.backfill ?? []) {
    const other = rows.get(entry.key);
    if (other?.state !== "indexed" || other.key === row.key || other.rank === entry.rank) continue;
    backfill.push({
      row: other,
      optimistic: { rank: entry.rank },
      edit: { rank: entry.rank },
      inverse: { rank: hasValue(other.rank) ? other.rank : null },
    });
  }
  if (status === undefined && rank === undefined && backfill.length === 0) return undefined;
  const optimistic: EditChain["optimistic"] = {};
  const edit: EditChain["edit"] = {};
  const inverse: EditChain["inverse"] = {};
  if (status !== undefined) {
    optimistic.status = edit.status = status;
    inverse.status = row.status;
  }
  if (rank !== undefined) {
    optimistic.rank = edit.rank = rank;
    inverse.rank = oldRank;
  }
  return {
    projectId,
    ticket: row,
    optimistic,
    edit,
    inverse,
    backfill: backfill.length > 0 ? backfill : undefined,
    toast: status !== undefined ? `${row.key} → ${statusLabel(status)}` : `${row.key} moved`,
    inverseToast:
      status !== undefined ? `${row.key} back in ${statusLabel(row.status)}` : `${row.key} back where it was`,
    failure: (error) => `${row.key} could not be moved. ${error.message}`,
  };
}
