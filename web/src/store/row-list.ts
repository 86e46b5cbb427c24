// The open project's rows, kept sorted by key in the page's own order.
//
// A row that did not change keeps its object, and an unchanged list keeps its
// array, so a view that selects one row re-renders only when that row
// changed. A single row goes in by binary search; a whole list is sorted once.
import { compareKeys, compareRowsByKey } from "../model/key-order";
import type { TicketRow } from "../model/records";

/** Whether two JSON values hold the same data. */
export function sameData(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i += 1) if (!sameData(a[i], b[i])) return false;
    return true;
  }
  if (Array.isArray(b)) return false;
  const left = a as Record<string, unknown>;
  const right = b as Record<string, unknown>;
  const keys = Object.keys(left);
  if (keys.length !== Object.keys(right).length) return false;
  for (const key of keys) {
    if (!Object.hasOwn(right, key) || !sameData(left[key], right[key])) return false;
  }
  return true;
}

/** The index of the row with the key, or where it would go (as -(index + 1)). */
export function findRow(rows: readonly TicketRow[], key: string): number {
  let low = 0;
  let high = rows.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    const order = compareKeys((rows[middle] as TicketRow).key, key);
    if (order === 0) return middle;
    if (order < 0) low = middle + 1;
    else high = middle;
  }
  return -(low + 1);
}

export function rowByKey(rows: readonly TicketRow[], key: string): TicketRow | undefined {
  const index = findRow(rows, key);
  return index >= 0 ? rows[index] : undefined;
}

/** The rows with this one in place of the row of its key, or added; the same array when nothing changed. */
export function putRow(rows: readonly TicketRow[], row: TicketRow): readonly TicketRow[] {
  const index = findRow(rows, row.key);
  if (index >= 0) {
    const old = rows[index] as TicketRow;
    if (old === row || sameData(old, row)) return rows;
    const next = rows.slice();
    next[index] = row;
    return next;
  }
  const at = -index - 1;
  const next = rows.slice(0, at);
  next.push(row);
  for (let i = at; i < rows.length; i += 1) next.push(rows[i] as TicketRow);
  return next;
}

/** The rows without the key's row; the same array when there was none. */
export function dropRow(rows: readonly TicketRow[], key: string): readonly TicketRow[] {
  const index = findRow(rows, key);
  if (index < 0) return rows;
  return rows.slice(0, index).concat(rows.slice(index + 1));
}

/**
 * A new list of rows, sorted, with every row that equals the previous row of
 * its key replaced by that previous object; the previous array itself when
 * the two hold the same rows.
 */
export function replaceRows(previous: readonly TicketRow[], incoming: readonly TicketRow[]): readonly TicketRow[] {
  const old = new Map<string, TicketRow>();
  for (const row of previous) old.set(row.key, row);
  const next = incoming.map((row) => {
    const kept = old.get(row.key);
    return kept !== undefined && sameData(kept, row) ? kept : row;
  });
  next.sort(compareRowsByKey);
  if (next.length === previous.length && next.every((row, index) => row === previous[index])) return previous;
  return next;
}
