// How days are written on the page. The names are fixed English words, not
// the system's locale, so every text reads the same on every machine.

import { startOfDay, type Day } from "./local-days";

export const MONTH_NAMES = [
  "January",
  "February",
  "March",
  "April",
  "May",
  "June",
  "July",
  "August",
  "September",
  "October",
  "November",
  "December",
] as const;

export const MONTH_SHORT_NAMES = MONTH_NAMES.map((name) => name.slice(0, 3));

export const WEEKDAY_SHORT_NAMES = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"] as const;

function dayAndMonth(value: Date): string {
  return `${value.getDate()} ${MONTH_SHORT_NAMES[value.getMonth()]}`;
}

/** "28 Sep", with the year added when it is not the current year. */
export function shortDate(day: Day, now: number): string {
  const value = new Date(day);
  const text = dayAndMonth(value);
  return value.getFullYear() === new Date(now).getFullYear() ? text : `${text} ${value.getFullYear()}`;
}

/** "28 Sep" for a day still ahead this year; any other day carries its year. */
export function fieldDate(day: Day, now: number): string {
  const value = new Date(day);
  const text = dayAndMonth(value);
  const thisYear = value.getFullYear() === new Date(now).getFullYear();
  return thisYear && startOfDay(day) >= startOfDay(now) ? text : `${text} ${value.getFullYear()}`;
}

/** "Mon 28 Sep 2026": calendar cells and the echo of a typed date. */
export function longDate(day: Day): string {
  const value = new Date(day);
  return `${WEEKDAY_SHORT_NAMES[value.getDay()]} ${dayAndMonth(value)} ${value.getFullYear()}`;
}

/** The full name of the day's month. */
export function monthTitle(day: Day): string {
  return MONTH_NAMES[new Date(day).getMonth()] as string;
}
