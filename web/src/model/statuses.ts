// Ticket statuses in column order, and priorities in rank order, with the
// words the page shows for them.

import type { Priority, Status } from "./records";

export const STATUSES: readonly { id: Status; label: string }[] = [
  { id: "backlog", label: "Backlog" },
  { id: "todo", label: "Todo" },
  { id: "in_progress", label: "In Progress" },
  { id: "in_review", label: "In Review" },
  { id: "done", label: "Done" },
  { id: "canceled", label: "Canceled" },
];

export const PRIORITIES: readonly { id: Priority; label: string }[] = [
  { id: "urgent", label: "Urgent" },
  { id: "p1", label: "P1" },
  { id: "p2", label: "P2" },
  { id: "p3", label: "P3" },
  { id: "p4", label: "P4" },
  { id: "none", label: "None" },
];

const STATUS_LABELS = new Map<string, string>(STATUSES.map((status) => [status.id, status.label]));
const PRIORITY_LABELS = new Map<string, string>(PRIORITIES.map((priority) => [priority.id, priority.label]));
const PRIORITY_RANKS = new Map<string, number>(PRIORITIES.map((priority, index) => [priority.id, index]));

export function isStatus(value: unknown): value is Status {
  return typeof value === "string" && STATUS_LABELS.has(value);
}

/** The status's label; a value that is no status is shown as it is. */
export function statusLabel(status: string): string {
  return STATUS_LABELS.get(status) ?? status;
}

/** The priority's label; a value that is no priority is shown as it is. */
export function priorityLabel(priority: string): string {
  return PRIORITY_LABELS.get(priority) ?? priority;
}

/** Urgent 0 to none 5; a value that is no priority ranks after none. */
export function priorityRank(priority: string): number {
  return PRIORITY_RANKS.get(priority) ?? PRIORITIES.length;
}
