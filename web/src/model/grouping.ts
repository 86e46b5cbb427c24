// Rows grouped by status for the board's columns and the list's sections.
// Archived tickets are not shown here; an unreadable file goes to the status
// it last had, or to the group of unreadable files when nothing is known.

import type { Status, TicketRow } from "./records";
import type { RowComparison } from "./orderings";
import { isArchived } from "./rows";
import { isStatus, STATUSES } from "./statuses";

export interface TicketGroup {
  /** The status, or "unreadable". */
  id: Status | "unreadable";
  title: string;
  /** Absent for the unreadable group. */
  status?: Status;
  tickets: TicketRow[];
}

/** Where a shown ticket sits: which group, and where in it. */
export interface Seat {
  group: number;
  index: number;
}

export interface Grouping {
  groups: TicketGroup[];
  /**
   * Every shown key's seat. Built on first use: for a large project the map
   * costs about as much as the grouping itself, and most renders ask for no
   * seat at all.
   */
  readonly seats: ReadonlyMap<string, Seat>;
}

export interface GroupingOptions {
  /** Keep status groups that have no rows (columns to drop into). */
  keepEmpty: boolean;
  /** Where the unreadable group goes when it has rows. */
  unreadable: "first" | "last";
}

export function groupByStatus(
  rows: readonly TicketRow[],
  comparison: RowComparison,
  options: GroupingOptions,
): Grouping {
  const byStatus = new Map<Status, TicketRow[]>(STATUSES.map((status) => [status.id, []]));
  const unreadable: TicketRow[] = [];
  for (const row of rows) {
    if (isArchived(row)) continue;
    const status = row.state === "indexed" ? row.status : row.lastKnownStatus;
    const bucket = isStatus(status) ? byStatus.get(status) : undefined;
    (bucket ?? unreadable).push(row);
  }

  const groups: TicketGroup[] = [];
  for (const status of STATUSES) {
    const tickets = byStatus.get(status.id) as TicketRow[];
    if (tickets.length === 0 && !options.keepEmpty) continue;
    groups.push({ id: status.id, title: status.label, status: status.id, tickets: tickets.sort(comparison) });
  }
  if (unreadable.length > 0) {
    const group: TicketGroup = { id: "unreadable", title: "Unreadable", tickets: unreadable };
    if (options.unreadable === "first") groups.unshift(group);
    else groups.push(group);
  }

  let seats: Map<string, Seat> | undefined;
  return {
    groups,
    get seats() {
      if (seats === undefined) {
        const built = new Map<string, Seat>();
        groups.forEach((group, groupIndex) => {
          group.tickets.forEach((row, index) => built.set(row.key, { group: groupIndex, index }));
        });
        seats = built;
      }
      return seats;
    },
  };
}
