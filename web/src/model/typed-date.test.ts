import { isoDay } from "./local-days";
import {
  COMPUTED_REFUSAL,
  INVALID_REFUSAL,
  ISO_REFUSAL,
  MONTH_ALONE_REFUSAL,
  NO_SUCH_DAY_REFUSAL,
  NUMERIC_REFUSAL,
  readTypedDate,
  SHORT_YEAR_REFUSAL,
  TIME_REFUSAL,
} from "./typed-date";

const TUESDAY_29_SEP = new Date(2026, 8, 29, 10).getTime();

function read(text: string, now = TUESDAY_29_SEP): string {
  const result = readTypedDate(text, now);
  if (result.kind === "day") return isoDay(result.day);
  return result.kind === "refused" ? result.reason : "(empty)";
}

describe("reading a typed date", () => {
  it.each([
    ["", "(empty)"],
    ["   ", "(empty)"],
    ["today", "2026-09-29"],
    [" ToMorrow ", "2026-09-30"],
    ["2026-09-28", "2026-09-28"],
    ["2028-02-29", "2028-02-29"],
    ["28 sep 2026", "2026-09-28"],
    ["  28   Sep   2026 ", "2026-09-28"],
    ["28 september 2026", "2026-09-28"],
    ["28th sep 2026", "2026-09-28"],
    ["1st oct", "2026-10-01"],
    ["2nd oct", "2026-10-02"],
    ["3rd oct", "2026-10-03"],
    ["28-sep-2026", "2026-09-28"],
    ["28/sep/2026", "2026-09-28"],
    ["28 sep, 2026", "2026-09-28"],
    ["sep 28", "2027-09-28"],
    ["Sep 28, 2026", "2026-09-28"],
    ["december 5th", "2026-12-05"],
    ["6 sep 2026", "2026-09-06"],
  ])("reads %j as %s", (text, expected) => {
    expect(read(text)).toBe(expected);
  });

  it.each([
    ["28 sep", TUESDAY_29_SEP, "2027-09-28"],
    ["29 sep", TUESDAY_29_SEP, "2026-09-29"],
    ["30 sep", TUESDAY_29_SEP, "2026-09-30"],
    ["1 jan", TUESDAY_29_SEP, "2027-01-01"],
    ["29 feb", TUESDAY_29_SEP, "2028-02-29"],
    ["29 feb", new Date(2028, 0, 10).getTime(), "2028-02-29"],
    ["29 feb", new Date(2028, 1, 29, 23, 59).getTime(), "2028-02-29"],
    ["29 feb", new Date(2028, 2, 1).getTime(), "2032-02-29"],
    ["29 feb", new Date(2099, 2, 1).getTime(), "2104-02-29"],
  ])("reads %j without a year as its next coming, on %d: %s", (text, now, expected) => {
    expect(read(text, now)).toBe(expected);
  });

  it.each([
    ["3pm", TIME_REFUSAL],
    ["3 PM", TIME_REFUSAL],
    ["10am", TIME_REFUSAL],
    ["28 sep 10:30", TIME_REFUSAL],
    ["10 : 30", TIME_REFUSAL],
    ["2026-09-28t10:00", TIME_REFUSAL],
    ["2026-09-28T10:", TIME_REFUSAL],
    ["2026-9-28", ISO_REFUSAL],
    ["2026-02-30", ISO_REFUSAL],
    ["2026-13-01", ISO_REFUSAL],
    ["9/28", NUMERIC_REFUSAL],
    ["28.09.2026", NUMERIC_REFUSAL],
    ["28 09", NUMERIC_REFUSAL],
    ["2026/09/28", NUMERIC_REFUSAL],
    ["20260928-", NUMERIC_REFUSAL],
    ["september", MONTH_ALONE_REFUSAL],
    ["Sep", MONTH_ALONE_REFUSAL],
    ["next friday", COMPUTED_REFUSAL],
    ["friday", COMPUTED_REFUSAL],
    ["thurs", COMPUTED_REFUSAL],
    ["last week", COMPUTED_REFUSAL],
    ["in 3 days", COMPUTED_REFUSAL],
    ["sept 28", INVALID_REFUSAL],
    ["28 sept", INVALID_REFUSAL],
    ["28 foo 2026", INVALID_REFUSAL],
    ["28 sep 12345", INVALID_REFUSAL],
    ["128 sep", INVALID_REFUSAL],
    ["28sep", INVALID_REFUSAL],
    ["hello", INVALID_REFUSAL],
    ["in", INVALID_REFUSAL],
    ["28 sep 26", SHORT_YEAR_REFUSAL],
    ["28 sep 202", SHORT_YEAR_REFUSAL],
    ["31 sep", NO_SUCH_DAY_REFUSAL],
    ["31 apr 2026", NO_SUCH_DAY_REFUSAL],
    ["29 feb 2027", NO_SUCH_DAY_REFUSAL],
    ["0 sep", NO_SUCH_DAY_REFUSAL],
  ])("refuses %j: %s", (text, reason) => {
    expect(read(text)).toBe(reason);
  });
});
