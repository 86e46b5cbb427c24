// Reading a date the user typed. A date field takes a day and nothing else:
// "today", "tomorrow", YYYY-MM-DD, or a day and a month name in either order
// with an optional full year. Everything else is refused with a sentence that
// says what to type instead; the rules run in a fixed order, so the first one
// that fits the text decides.

import { MONTH_NAMES } from "./day-texts";
import { addDays, calendarDay, readIsoDay, startOfDay, type Day } from "./local-days";

export type TypedDate = { kind: "empty" } | { kind: "day"; day: Day } | { kind: "refused"; reason: string };

export const TIME_REFUSAL = "A date here is a day, with no time on it.";
export const ISO_REFUSAL = "That day does not exist. ISO dates are YYYY-MM-DD.";
export const NUMERIC_REFUSAL = "Numeric dates are read as YYYY-MM-DD only. Try 28 Sep, or 2026-09-28.";
export const MONTH_ALONE_REFUSAL = "Which day? A month on its own is not a date.";
export const COMPUTED_REFUSAL = "Dates are typed, not computed. Try 28 Sep, or use the calendar.";
export const INVALID_REFUSAL = "Invalid date format.";
export const SHORT_YEAR_REFUSAL = "Write the year in full — 28 Sep 2026.";
export const NO_SUCH_DAY_REFUSAL = "That day does not exist in that month.";

const TIME = /\d ?(?:: ?\d|am|pm)|t\d\d:/;
const LOOSE_ISO = /^\d{4}-\d{1,2}-\d{1,2}$/;
const NUMERIC = /^\d+[ ./-][\d ./-]*$/;
const YEAR = "(?:,?[ /-]+(\\d{2,4}))?";
const DAY = "(\\d{1,2})(?:st|nd|rd|th)?";
const DAY_FIRST = new RegExp(`^${DAY}[ /-]+([a-z]+)${YEAR}$`);
const MONTH_FIRST = new RegExp(`^([a-z]+)[ /-]+${DAY}${YEAR}$`);
const COMPUTED = /^(?:mon|tue|wed|thu|fri|sat|sun)|^(?:next|last|in) /;

const refused = (reason: string): TypedDate => ({ kind: "refused", reason });

/** The month (from 0) that a word names in full or by its first three letters. */
function monthOfWord(word: string): number | null {
  const index = MONTH_NAMES.findIndex((name) => {
    const lower = name.toLowerCase();
    return word === lower || word === lower.slice(0, 3);
  });
  return index < 0 ? null : index;
}

export function readTypedDate(text: string, now: number): TypedDate {
  const input = text.trim().replace(/\s+/g, " ").toLowerCase();
  if (input === "") return { kind: "empty" };
  const today = startOfDay(now);
  if (input === "today") return { kind: "day", day: today };
  if (input === "tomorrow") return { kind: "day", day: addDays(today, 1) };
  if (TIME.test(input)) return refused(TIME_REFUSAL);

  const iso = readIsoDay(input);
  if (iso !== null) return { kind: "day", day: iso };
  if (LOOSE_ISO.test(input)) return refused(ISO_REFUSAL);
  if (NUMERIC.test(input)) return refused(NUMERIC_REFUSAL);

  let dayText: string;
  let word: string;
  let yearText: string | undefined;
  const dayFirst = DAY_FIRST.exec(input);
  const monthFirst = dayFirst === null ? MONTH_FIRST.exec(input) : null;
  if (dayFirst !== null) {
    [, dayText = "", word = "", yearText] = dayFirst;
  } else if (monthFirst !== null) {
    [, word = "", dayText = "", yearText] = monthFirst;
  } else {
    if (monthOfWord(input) !== null) return refused(MONTH_ALONE_REFUSAL);
    if (COMPUTED.test(input)) return refused(COMPUTED_REFUSAL);
    return refused(INVALID_REFUSAL);
  }

  const month = monthOfWord(word);
  if (month === null) return refused(INVALID_REFUSAL);
  const date = Number(dayText);
  if (yearText !== undefined) {
    if (yearText.length !== 4) return refused(SHORT_YEAR_REFUSAL);
    const day = calendarDay(Number(yearText), month, date);
    return day === null ? refused(NO_SUCH_DAY_REFUSAL) : { kind: "day", day };
  }

  // Without a year: the next time that date comes round, today included;
  // 29 February waits for the next leap year.
  const year = new Date(now).getFullYear();
  const thisYear = calendarDay(year, month, date);
  if (thisYear !== null && thisYear >= today) return { kind: "day", day: thisYear };
  for (let ahead = 1; ahead <= 8; ahead += 1) {
    const day = calendarDay(year + ahead, month, date);
    if (day !== null) return { kind: "day", day };
  }
  return refused(NO_SUCH_DAY_REFUSAL);
}
