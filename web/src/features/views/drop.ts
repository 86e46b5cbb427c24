// Where a dragged ticket would land: which group accepts it, at which
// position, and how a position among the filtered rows maps to the group of
// all rows.

import type { OrderingId } from "../../model/orderings";
import { rankForInsertion, reorderRank } from "../../model/rank-insertion";
import type { IndexedRow, Status, TicketRow } from "../../model/records";
import type { TicketMove } from "../../store/ticket-chains";
import { itemAt } from "./windowing";
import { LIST_ROW_UPPER, LIST_TOP_BAND } from "./sizes";

export interface DropGroup {
  /** The status, "unreadable" or "archived". */
  id: string;
  /** Absent for groups no ticket can be moved into. */
  status?: string;
}

/** Whether a ticket from group `from` may be dropped into `target`. */
export function acceptsDrop(from: string, target: DropGroup, ordering: OrderingId): boolean {
  if (target.status === undefined) return false;
  return target.id !== from || ordering === "manual";
}

/** The boundary nearest to `y` among cards placed at `offsets` (boundary i lies above card i). */
export function boardDropPosition(offsets: readonly number[], y: number): number {
  const count = offsets.length - 1;
  let position = 0;
  while (position < count && ((offsets[position] as number) + (offsets[position + 1] as number)) / 2 <= y) {
    position += 1;
  }
  return position;
}

/** One windowed item of the list: a group's header or one of its rows. */
export type ListItem = { kind: "header"; group: number } | { kind: "row"; group: number; index: number };

export interface ListSlot {
  group: number;
  position: number;
}

/**
 * The slot under `y` (list content coordinates); `fromTop` is the pointer's
 * distance from the list's visible top edge.
 */
export function listDropSlot(
  items: readonly ListItem[],
  offsets: readonly number[],
  y: number,
  fromTop: number,
  scrollTop: number,
): ListSlot | undefined {
  if (items.length === 0) return undefined;
  if (fromTop < LIST_TOP_BAND) {
    const item = items[itemAt(offsets, scrollTop)] as ListItem;
    return { group: item.group, position: 0 };
  }
  const index = itemAt(offsets, y);
  const item = items[index] as ListItem;
  if (item.kind === "header") return { group: item.group, position: 0 };
  const below = y - (offsets[index] as number);
  return { group: item.group, position: below < LIST_ROW_UPPER ? item.index : item.index + 1 };
}

/**
 * The position in the whole group (`full`) of a drop at `position` among the
 * shown rows (`shown`): right after the shown row above the drop point, or
 * before the group's first shown row at position 0. A row not found in the
 * whole group leaves the position as it is.
 */
export function carryOver(shown: readonly TicketRow[], full: readonly TicketRow[], position: number): number {
  if (shown === full) return position;
  const anchor = position > 0 ? shown[position - 1] : shown[0];
  if (anchor === undefined) return position;
  const found = full.findIndex((row) => row.key === anchor.key);
  if (found < 0) return position;
  return position > 0 ? found + 1 : found;
}

/**
 * The move a drop makes of `row`, dragged from the group `from`, at
 * `position` of the shown `target` group; `full` is the same group built
 * from all rows, where the position is carried over. Within its own group
 * the ticket only changes place (manual order); into another it takes that
 * status, and in manual order the rank of the place too. Undefined: nothing moves.
 */
export function dropMove(
  row: IndexedRow,
  from: string,
  target: DropGroup & { tickets: readonly TicketRow[] },
  full: readonly TicketRow[],
  position: number,
  ordering: OrderingId,
): TicketMove | undefined {
  if (target.status === undefined || !acceptsDrop(from, target, ordering)) return undefined;
  const status = target.status as Status;
  const at = carryOver(target.tickets, full, position);
  if (target.id === from) {
    const placement = reorderRank(full, row.key, at);
    return placement === null ? undefined : { rank: placement.rank, backfill: placement.backfill };
  }
  if (ordering !== "manual") return { status };
  const placement = rankForInsertion(full, at);
  return { status, rank: placement.rank, backfill: placement.backfill };
}
