// Local calendar days. A day is the instant (milliseconds of the page clock)
// of the local midnight that starts it; where a daylight-saving change skips
// midnight, the day starts at the first local time that exists. Every
// calculation goes through the calendar fields of the local time, never by
// adding 24 hours, so days of 23 or 25 hours count as one day.

export type Day = number;

const HOUR = 3_600_000;
const DAY = 24 * HOUR;

/**
 * The day of that calendar date, or null when there is none (31 April).
 * `month` counts from 0. Years 0 to 99 are those years, not 1900 onward.
 */
export function calendarDay(year: number, month: number, date: number): Day | null {
  const value = new Date(2000, 0, 1);
  value.setFullYear(year, month, date);
  if (value.getFullYear() !== year || value.getMonth() !== month || value.getDate() !== date) return null;
  return value.getTime();
}

/** The local midnight starting the day that holds `moment`. */
export function startOfDay(moment: number): Day {
  const value = new Date(moment);
  value.setHours(0, 0, 0, 0);
  return value.getTime();
}

export function addDays(day: Day, days: number): Day {
  const value = new Date(day);
  value.setDate(value.getDate() + days);
  value.setHours(0, 0, 0, 0);
  return value.getTime();
}

/** The Monday on or before the day: weeks start on Monday. */
export function mondayOf(day: Day): Day {
  const weekday = new Date(day).getDay();
  return addDays(startOfDay(day), -((weekday + 6) % 7));
}

/** The same date `months` later (or earlier), clamped to that month's last day (31 Jan + 1 is 28 or 29 Feb). */
export function addMonths(day: Day, months: number): Day {
  const value = new Date(day);
  const count = value.getFullYear() * 12 + value.getMonth() + months;
  const year = Math.floor(count / 12);
  const month = count - year * 12;
  return calendarDay(year, month, Math.min(value.getDate(), daysInMonth(year, month))) as Day;
}

function isLeapYear(year: number): boolean {
  return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
}

const MONTH_LENGTHS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

/** `month` counts from 0. */
export function daysInMonth(year: number, month: number): number {
  return month === 1 && isLeapYear(year) ? 29 : (MONTH_LENGTHS[month] as number);
}

/** Whole days from one day to another; negative when `to` comes first. */
export function daysBetween(from: Day, to: Day): number {
  return Math.round((startOfDay(to) - startOfDay(from)) / DAY);
}

/**
 * How long to wait before texts that name "today" must be redrawn: until the
 * next local midnight, plus a second so the clock is surely past it.
 */
export function msUntilNextMidnight(now: number): number {
  return addDays(startOfDay(now), 1) - now + 1000;
}

function pad(value: number, width: number): string {
  return String(value).padStart(width, "0");
}

/** The stored form of a day: YYYY-MM-DD. */
export function isoDay(day: Day): string {
  const value = new Date(day);
  return `${pad(value.getFullYear(), 4)}-${pad(value.getMonth() + 1, 2)}-${pad(value.getDate(), 2)}`;
}

/** The value of the ASCII digits from `start` to `end`, or -1 when another character is there. */
function digitsAt(text: string, start: number, end: number): number {
  let value = 0;
  for (let index = start; index < end; index += 1) {
    const digit = text.charCodeAt(index) - 48;
    if (digit < 0 || digit > 9) return -1;
    value = value * 10 + digit;
  }
  return value;
}

/**
 * A stored date as the number YYYYMMDD, which orders as the days do, or -1
 * unless the text is exactly YYYY-MM-DD naming a real calendar day. Built
 * from character codes alone, since sorting by due date asks it for every
 * comparison.
 */
export function isoDayNumber(text: string): number {
  if (text.length !== 10 || text.charCodeAt(4) !== 45 || text.charCodeAt(7) !== 45) return -1;
  const year = digitsAt(text, 0, 4);
  const month = digitsAt(text, 5, 7);
  const date = digitsAt(text, 8, 10);
  if (year < 0 || month < 1 || month > 12 || date < 1) return -1;
  return date > daysInMonth(year, month - 1) ? -1 : year * 10_000 + month * 100 + date;
}

/** The day of a stored date: exactly YYYY-MM-DD naming a real calendar day, else null. */
export function readIsoDay(text: string): Day | null {
  const value = isoDayNumber(text);
  if (value < 0) return null;
  return calendarDay(Math.floor(value / 10_000), (Math.floor(value / 100) % 100) - 1, value % 100);
}
