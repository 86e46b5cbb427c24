// One write a view starts, as a chain of ticket edits: the rows that need a
// rank first (the backfill of a manual move), the ticket itself last. All of
// them show at once; they are written one by one, and when one is refused
// those already written are taken back, last first, so the project never
// keeps half a move.

import type { WriteOp } from "./run-write";
import type { AppError, EditTicketRequest, IndexedRow, TicketEdit, TicketRow, WriteResult } from "../model/records";
import type { AppStore } from "./app-store";
import { showRowOptimistically } from "./optimistic";

/** Row fields shown before the answer; undefined takes a field away. */
export type RowFields = Partial<
  Pick<IndexedRow, "status" | "priority" | "rank" | "type" | "due" | "start" | "estimate" | "archivedAt">
>;

export interface ChainEntry {
  row: IndexedRow;
  optimistic: RowFields;
  edit: TicketEdit;
  inverse: TicketEdit;
}

export interface EditChain {
  projectId: string;
  ticket: IndexedRow;
  optimistic: RowFields;
  edit: TicketEdit;
  inverse: TicketEdit;
  backfill?: ChainEntry[];
  toast: string;
  inverseToast: string;
  failure?: (error: AppError) => string;
}

export interface ChainDeps {
  store: AppStore;
  editTicket: (request: EditTicketRequest) => Promise<WriteResult>;
  /** Opens the ticket with the refused edit held. */
  review: (key: string, error: AppError, edit: TicketEdit) => void;
  /** The clock, for the archived time shown before the answer. */
  now: () => number;
  /** Told of every answer, the rows written before the ticket's own and those taken back too. */
  wrote?: (row: TicketRow) => void;
}

function merged(row: IndexedRow, fields: RowFields): IndexedRow {
  const next: Record<string, unknown> = { ...row, ...fields };
  for (const [name, value] of Object.entries(fields)) if (value === undefined) delete next[name];
  return next as unknown as IndexedRow;
}

/** The row fields an edit of these kinds stands for. */
export function fieldsOf(edit: TicketEdit, now: number): RowFields {
  const fields: RowFields = {};
  if (edit.status !== undefined) fields.status = edit.status;
  if (edit.priority !== undefined) fields.priority = edit.priority;
  for (const name of ["rank", "type", "due", "start", "estimate"] as const) {
    if (name in edit) fields[name] = edit[name] ?? undefined;
  }
  if (edit.archived !== undefined) fields.archivedAt = edit.archived ? new Date(now).toISOString() : undefined;
  return fields;
}

function entriesOf(chain: EditChain): ChainEntry[] {
  return [
    ...(chain.backfill ?? []),
    { row: chain.ticket, optimistic: chain.optimistic, edit: chain.edit, inverse: chain.inverse },
  ];
}

/**
 * The chain as a write of runWrite. `entries` are written in order; the op's
 * undo writes the inverses in the same order over the rows the answers gave.
 */
export function chainOp(chain: EditChain, deps: ChainDeps, offerUndo = true): WriteOp {
  const entries = entriesOf(chain);
  // The hash each file was last read or written with. Only answers to our own
  // writes move it on, so a Retry after a take-back does not trip over it.
  const hashes = new Map(entries.map((entry) => [entry.row.key, entry.row.contentHash]));
  let written: WriteResult[] = [];

  const send = async (entry: ChainEntry, edit: TicketEdit): Promise<WriteResult> => {
    const result = await deps.editTicket({
      projectId: chain.projectId,
      ticketKey: entry.row.key,
      expectedHash: hashes.get(entry.row.key) as string,
      edit,
    });
    hashes.set(entry.row.key, result.ticket.contentHash);
    deps.store.getState().applyLocalWrite(result.ticket, result.generation);
    deps.wrote?.(result.ticket);
    return result;
  };

  return {
    path: chain.ticket.relativePath,
    apply: () => {
      const reverts = entries.map((entry) => showRowOptimistically(merged(entry.row, entry.optimistic), deps.store));
      return () => reverts.reverse().forEach((revert) => revert());
    },
    write: async () => {
      const done: WriteResult[] = [];
      for (const entry of entries) {
        try {
          done.push(await send(entry, entry.edit));
        } catch (error) {
          for (let index = done.length - 1; index >= 0; index -= 1) {
            try {
              await send(entries[index] as ChainEntry, (entries[index] as ChainEntry).inverse);
            } catch {
              // The failure that matters is the one already on its way to the toast.
            }
          }
          throw error;
        }
      }
      written = done;
      return done[done.length - 1] as WriteResult;
    },
    onWritten: (result) => deps.store.getState().applyLocalWrite(result.ticket, result.generation),
    toast: () => chain.toast,
    failure: chain.failure,
    review: (error) => deps.review(chain.ticket.key, error, chain.edit),
    undo: offerUndo
      ? () => {
          const now = deps.now();
          const back = entries.map((entry, index): ChainEntry => {
            const answered = written[index]?.ticket;
            const row = answered?.state === "indexed" ? answered : entry.row;
            return { row, optimistic: fieldsOf(entry.inverse, now), edit: entry.inverse, inverse: entry.edit };
          });
          const ticket = back[back.length - 1] as ChainEntry;
          return chainOp(
            {
              projectId: chain.projectId,
              ticket: ticket.row,
              optimistic: ticket.optimistic,
              edit: ticket.edit,
              inverse: ticket.inverse,
              backfill: back.slice(0, -1),
              toast: chain.inverseToast,
              inverseToast: chain.toast,
            },
            deps,
            false,
          );
        }
      : undefined,
  };
}
