// How close a ticket is to its due day: the rung names the due chip's class,
// the text is what the chip reads.

import { shortDate } from "./day-texts";
import { daysBetween, readIsoDay, startOfDay } from "./local-days";
import type { PropertiesConfig, TicketRow } from "./records";
import { isArchived } from "./rows";

export type DueRung = "overdue" | "today" | "approaching" | "beyond";

export interface DueWindow {
  rung: DueRung;
  text: string;
}

/**
 * The due window of a row, or null when the project does not use due dates or
 * the row has no due day that reads as one. A finished or archived ticket is
 * never overdue: it only shows its date.
 */
export function dueWindow(row: TicketRow, properties: PropertiesConfig, now: number): DueWindow | null {
  if (!properties.due.enabled || row.state !== "indexed" || row.due === undefined) return null;
  const due = readIsoDay(row.due);
  if (due === null) return null;
  const beyond: DueWindow = { rung: "beyond", text: shortDate(due, now) };
  if (isArchived(row) || row.status === "done" || row.status === "canceled") return beyond;
  const days = daysBetween(startOfDay(now), due);
  if (days < 0) return { rung: "overdue", text: `${-days}d overdue` };
  if (days === 0) return { rung: "today", text: "Today" };
  if (days <= properties.due.attentionDays) return { rung: "approaching", text: `in ${days}d` };
  return beyond;
}
