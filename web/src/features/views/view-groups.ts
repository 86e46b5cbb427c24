// The groups a view draws, and the element of a ticket in it.
import { groupByStatus } from "../../model/grouping";
import { orderingComparison, sortRows, type OrderingId } from "../../model/orderings";
import type { TicketRow } from "../../model/records";
import { isArchived } from "../../model/rows";
import type { ViewGroup } from "./view-body";

/** The groups of the view: the board's columns, or the list's sections with the archived one last. */
export function viewGroups(
  rows: readonly TicketRow[],
  view: "board" | "list",
  ordering: OrderingId,
  options: { scaffold: boolean; dragging: boolean; archivedOpen: boolean },
): ViewGroup[] {
  const comparison = orderingComparison(ordering);
  if (view === "board") {
    return groupByStatus(rows, comparison, { keepEmpty: options.scaffold, unreadable: "last" }).groups;
  }
  const groups: ViewGroup[] = groupByStatus(rows, comparison, {
    keepEmpty: options.dragging,
    unreadable: "first",
  }).groups;
  const archived = rows.filter(isArchived);
  if (archived.length > 0) {
    groups.push({
      id: "archived",
      title: "Archived",
      tickets: options.archivedOpen ? sortRows(archived, comparison) : [],
    });
  }
  return groups;
}

/** The card or row of `key` under `root`. */
export function findCard(root: HTMLElement | null, key: string): HTMLElement | undefined {
  if (root === null) return undefined;
  for (const element of root.querySelectorAll<HTMLElement>("[data-ticket-key]")) {
    if (element.dataset.ticketKey === key) return element;
  }
  return undefined;
}
