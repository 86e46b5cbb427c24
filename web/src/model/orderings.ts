// The three orders a board or list can be shown in. Each is a comparison for
// a stable sort: rows it calls equal keep the order they came in (key order,
// from the store).

import { isoDayNumber } from "./local-days";
import type { TicketRow } from "./records";
import { hasValue } from "./rows";
import { priorityRank } from "./statuses";

export type OrderingId = "priority" | "due" | "manual";
export type RowComparison = (a: TicketRow, b: TicketRow) => number;

export const ORDERINGS: readonly { id: OrderingId; label: string }[] = [
  { id: "priority", label: "Priority" },
  { id: "due", label: "Due" },
  { id: "manual", label: "Manual" },
];

/** An unreadable ticket counts as priority none; a priority the page does not know goes after none. */
function rowPriorityRank(row: TicketRow): number {
  return priorityRank(row.state === "indexed" ? row.priority : "none");
}

/** The due day as YYYYMMDD, or -1 when the row has none that reads. */
function dueNumber(row: TicketRow): number {
  return row.state === "indexed" && row.due !== undefined ? isoDayNumber(row.due) : -1;
}

function rankKey(row: TicketRow): string | null {
  return row.state === "indexed" && hasValue(row.rank) ? row.rank : null;
}

function compareTexts(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

export const comparePriority: RowComparison = (a, b) => rowPriorityRank(a) - rowPriorityRank(b);

/** Earliest due day first; rows without one after them, in the order they came. */
export const compareDue: RowComparison = (a, b) => {
  const left = dueNumber(a);
  const right = dueNumber(b);
  if (left < 0 || right < 0) return (left < 0 ? 1 : 0) - (right < 0 ? 1 : 0);
  return left - right;
};

/** By rank key as plain text; unranked rows after them, by priority. */
export const compareManual: RowComparison = (a, b) => {
  const left = rankKey(a);
  const right = rankKey(b);
  if (left !== null && right !== null) return compareTexts(left, right);
  if (left !== null) return -1;
  if (right !== null) return 1;
  return comparePriority(a, b);
};

const COMPARISONS: Readonly<Record<OrderingId, RowComparison>> = {
  priority: comparePriority,
  due: compareDue,
  manual: compareManual,
};

export function orderingComparison(ordering: OrderingId): RowComparison {
  return COMPARISONS[ordering];
}

/** A sorted copy; the rows given are left as they are. */
export function sortRows(rows: readonly TicketRow[], comparison: RowComparison): TicketRow[] {
  return [...rows].sort(comparison);
}
