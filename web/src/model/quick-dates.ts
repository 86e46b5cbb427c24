// The fixed choices at the top of every date menu, counted from today.

import { addDays, startOfDay, type Day } from "./local-days";

export type QuickDateId = "today" | "tomorrow" | "monday" | "week";

export interface QuickDate {
  id: QuickDateId;
  label: string;
  day: Day;
}

export function quickDates(now: number): QuickDate[] {
  const today = startOfDay(now);
  const weekday = new Date(today).getDay();
  // On a Monday "next Monday" is a week ahead, never today.
  const toMonday = (8 - weekday) % 7 || 7;
  return [
    { id: "today", label: "Today", day: today },
    { id: "tomorrow", label: "Tomorrow", day: addDays(today, 1) },
    { id: "monday", label: "Next Monday", day: addDays(today, toMonday) },
    { id: "week", label: "In a week", day: addDays(today, 7) },
  ];
}
