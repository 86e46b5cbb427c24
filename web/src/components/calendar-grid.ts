// The calendar's month grid and how its keys move the cursor day.

import { addDays, addMonths, calendarDay, mondayOf, type Day } from "../model/local-days";

export const WEEKDAY_HEADINGS = ["Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"] as const;

/** Six weeks from the Monday on or before the first of the cursor's month. */
export function monthGrid(cursor: Day): Day[] {
  const value = new Date(cursor);
  const first = calendarDay(value.getFullYear(), value.getMonth(), 1) as Day;
  const start = mondayOf(first);
  return Array.from({ length: 42 }, (_, index) => addDays(start, index));
}

/** Whether two days lie in the same month of the same year. */
export function sameMonth(a: Day, b: Day): boolean {
  const one = new Date(a);
  const other = new Date(b);
  return one.getFullYear() === other.getFullYear() && one.getMonth() === other.getMonth();
}

/**
 * Where a key moves the cursor, or null for a key that does not move it.
 * Month steps keep the day of the month where the month has it, else land
 * on its last day.
 */
export function cursorAfterKey(cursor: Day, key: string, shift: boolean): Day | null {
  switch (key) {
    case "ArrowLeft":
      return addDays(cursor, -1);
    case "ArrowRight":
      return addDays(cursor, 1);
    case "ArrowUp":
      return addDays(cursor, -7);
    case "ArrowDown":
      return addDays(cursor, 7);
    case "PageUp":
      return addMonths(cursor, shift ? -12 : -1);
    case "PageDown":
      return addMonths(cursor, shift ? 12 : 1);
    case "Home":
      return mondayOf(cursor);
    case "End":
      return addDays(mondayOf(cursor), 6);
    default:
      return null;
  }
}
