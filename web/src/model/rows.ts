// Small facts about a row that several views show.

import type { IndexedRow, TicketRow } from "./records";

/** An indexed row that carries an archive time. A degraded row is never archived. */
export function isArchived(row: TicketRow): row is IndexedRow & { archivedAt: string } {
  return row.state === "indexed" && hasValue(row.archivedAt);
}

/** "2/5" for a ticket with a checklist, else the empty text. */
export function checklistFraction(row: TicketRow): string {
  if (row.state !== "indexed" || row.checklistCount === 0) return "";
  return `${row.checkedCount}/${row.checklistCount}`;
}

/** The ticket file's absolute path; a relative path that already starts with "/" is kept. */
export function absoluteTicketPath(rootPath: string, relativePath: string): string {
  if (relativePath.startsWith("/")) return relativePath;
  return `${rootPath.replace(/\/+$/, "")}/${relativePath}`;
}

/** A value that is there: the back end leaves absent ones out, an optimistic row may hold "" or null. */
export function hasValue(value: string | null | undefined): value is string {
  return typeof value === "string" && value !== "";
}
