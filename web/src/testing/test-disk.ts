// A pretend project folder for the views' tests: edit_ticket writes a ticket
// only when it names the hash the file holds, and a test may refuse chosen
// writes. Every write that reached it is logged in order.

import type { AppError, IndexedRow, TicketEdit, TicketRow, WriteResult } from "../model/records";
import { refuse, StrictFakeHost, type HostCall } from "./fake-host";
import { fieldsOf } from "../store/edit-chain";

export interface DiskWrite {
  key: string;
  expectedHash: string;
  edit: TicketEdit;
}

const hashOf = (n: number) => n.toString(16).padStart(64, "0");

export class TestDisk {
  readonly rows = new Map<string, TicketRow>();
  readonly writes: DiskWrite[] = [];
  generation = 1;
  private version = 100;
  /** Refuses the write with this number (0 for the first that reaches the disk), once. */
  refusals = new Map<number, AppError>();

  constructor(rows: readonly TicketRow[]) {
    for (const row of rows) this.rows.set(row.key, row);
  }

  host(): StrictFakeHost {
    return new StrictFakeHost().on("edit_ticket", (call) => this.answer(call));
  }

  answer(call: HostCall): WriteResult {
    const request = call.args.request as { ticketKey: string; expectedHash: string; edit: TicketEdit };
    const number = this.writes.length;
    this.writes.push({ key: request.ticketKey, expectedHash: request.expectedHash, edit: request.edit });
    const refusal = this.refusals.get(number);
    if (refusal !== undefined) refuse(refusal);
    const row = this.rows.get(request.ticketKey);
    if (row?.state !== "indexed") refuse({ code: "ticket_not_found", message: "No such ticket", recoverable: false });
    if (row.contentHash !== request.expectedHash) {
      refuse({ code: "conflict", message: "", recoverable: true, context: { ticketKey: row.key } });
    }
    const next = this.change(row, request.edit);
    return { ticket: next, generation: this.generation, changes: [] };
  }

  change(row: IndexedRow, edit: TicketEdit): IndexedRow {
    this.generation += 1;
    this.version += 1;
    const merged: Record<string, unknown> = { ...row, ...fieldsOf(edit, Date.UTC(2026, 2, 1)) };
    for (const [name, value] of Object.entries(merged)) if (value === undefined) delete merged[name];
    const next = { ...(merged as unknown as IndexedRow), contentHash: hashOf(this.version) };
    this.rows.set(row.key, next);
    return next;
  }

  /** The rows as stored, without their hashes, for comparing content. */
  content(key: string): Omit<IndexedRow, "contentHash"> {
    const { contentHash: _, ...rest } = this.rows.get(key) as IndexedRow;
    void _;
    return rest;
  }
}
