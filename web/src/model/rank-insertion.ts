// Placing a ticket in manual order. Rows without a rank key sort after every
// ranked row, so dropping a ticket below some unranked rows first gives each
// of them a key (the backfill), top to bottom, and then the ticket a key
// below the next ranked row: the order on screen is the order stored.

import type { TicketRow } from "./records";
import { rankBetween } from "./rank-keys";
import { hasValue } from "./rows";

export interface BackfillEntry {
  key: string;
  rank: string;
}

export interface RankPlacement {
  rank: string;
  backfill: BackfillEntry[];
}

function rankOf(row: TicketRow): string | null {
  return row.state === "indexed" && hasValue(row.rank) ? row.rank : null;
}

/**
 * The rank for a ticket put at `index` of `rows` (the rows as shown, without
 * the ticket), with the keys the unranked rows above it need.
 */
export function rankForInsertion(rows: readonly TicketRow[], index: number): RankPlacement {
  const at = Math.min(Math.max(0, Math.trunc(index) || 0), rows.length);
  let upper: string | null = null;
  for (let position = at; position < rows.length && upper === null; position += 1) {
    upper = rankOf(rows[position] as TicketRow);
  }
  let lower: string | null = null;
  const backfill: BackfillEntry[] = [];
  for (const row of rows.slice(0, at)) {
    const rank = rankOf(row);
    if (rank !== null) {
      lower = rank;
    } else if (row.state === "indexed") {
      lower = rankBetween(lower, upper);
      backfill.push({ key: row.key, rank: lower });
    }
  }
  return { rank: rankBetween(lower, upper), backfill };
}

/**
 * Moving a ticket to position `target` of its own list (`target` counts the
 * gaps between rows, the ticket still in place). Null when nothing would
 * change: the ticket is not in the list, stays where it is, or would get the
 * key it has with no row needing one.
 */
export function reorderRank(rows: readonly TicketRow[], key: string, target: number): RankPlacement | null {
  const from = rows.findIndex((row) => row.key === key);
  if (from < 0 || target === from || target === from + 1) return null;
  const others = rows.filter((_, position) => position !== from);
  const placement = rankForInsertion(others, target > from ? target - 1 : target);
  const current = rankOf(rows[from] as TicketRow);
  if (placement.backfill.length === 0 && placement.rank === current) return null;
  return placement;
}
