// The header filter: which rows of the open project a typed query keeps.
//
// The query and a row's text are compared after the same normalising: split
// at blanks, empty pieces dropped, joined by one blank, lower-cased. A row's
// text is its key, title and label slugs; it is worked out once per row
// record, since the filter runs again on every keystroke over every row.
// A file that does not parse has no text to match, so the filter keeps it.

import type { IndexedRow, TicketRow } from "./records";
import { isArchived } from "./rows";

export function normaliseFilterText(text: string): string {
  return text
    .split(/\s+/)
    .filter((piece) => piece !== "")
    .join(" ")
    .toLowerCase();
}

const rowTexts = new WeakMap<IndexedRow, string>();

function rowText(row: IndexedRow): string {
  let text = rowTexts.get(row);
  if (text === undefined) {
    text = normaliseFilterText([row.key, row.title, ...row.labels].join(" "));
    rowTexts.set(row, text);
  }
  return text;
}

/**
 * Works out the texts of the rows not yet seen a slice at a time, each in a
 * task of its own, so the first keystroke of a filter over a large project
 * finds them ready. Returns what stops it (when the rows change again).
 */
export function prepareFilterTexts(rows: readonly TicketRow[], slice = 2000): () => void {
  let at = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const step = () => {
    const end = Math.min(rows.length, at + slice);
    for (; at < end; at += 1) {
      const row = rows[at];
      if (row !== undefined && row.state === "indexed") rowText(row);
    }
    timer = at < rows.length ? setTimeout(step, 0) : undefined;
  };
  timer = setTimeout(step, 0);
  return () => {
    if (timer !== undefined) clearTimeout(timer);
  };
}

/** Whether the row passes the (normalised) query. */
function passes(row: TicketRow, query: string): boolean {
  return row.state === "degraded" || rowText(row).includes(query);
}

/** The rows the query keeps, in their order; the very same list for an empty query. */
export function filterTickets(rows: readonly TicketRow[], query: string): readonly TicketRow[] {
  const normalised = normaliseFilterText(query);
  if (normalised === "") return rows;
  return rows.filter((row) => passes(row, normalised));
}

export interface NoMatches {
  /** Unreadable files among the rows shown: the filter never hides them. */
  unreadable: number;
}

/**
 * Whether a set filter left nothing of the project to show: the project has
 * rows, and none of the kept rows is an indexed ticket (on the board, an
 * indexed ticket that is not archived, since the board never shows those).
 * Undefined when there is something to show or no filter is set.
 */
export function noMatches(
  all: readonly TicketRow[],
  kept: readonly TicketRow[],
  query: string,
  view: "board" | "list",
): NoMatches | undefined {
  if (normaliseFilterText(query) === "" || all.length === 0) return undefined;
  const shows = (row: TicketRow) => row.state === "indexed" && (view === "list" || !isArchived(row));
  if (kept.some(shows)) return undefined;
  return { unreadable: kept.filter((row) => row.state === "degraded").length };
}
