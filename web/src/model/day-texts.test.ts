import { fieldDate, longDate, monthTitle, shortDate } from "./day-texts";
import { readIsoDay, startOfDay } from "./local-days";

const day = (text: string) => readIsoDay(text) as number;
const NOW = new Date(2026, 5, 15, 12).getTime(); // Mon 15 Jun 2026, noon

describe("day texts", () => {
  it.each([
    { on: "2026-09-28", short: "28 Sep", field: "28 Sep" },
    { on: "2026-06-15", short: "15 Jun", field: "15 Jun" },
    { on: "2026-06-14", short: "14 Jun", field: "14 Jun 2026" },
    { on: "2026-01-03", short: "3 Jan", field: "3 Jan 2026" },
    { on: "2027-01-02", short: "2 Jan 2027", field: "2 Jan 2027" },
    { on: "2025-12-31", short: "31 Dec 2025", field: "31 Dec 2025" },
  ])("writes $on as $short, and in a field as $field", ({ on, short, field }) => {
    expect(shortDate(day(on), NOW)).toBe(short);
    expect(fieldDate(day(on), NOW)).toBe(field);
  });

  it.each([
    { on: "2026-09-28", long: "Mon 28 Sep 2026", month: "September" },
    { on: "2026-09-06", long: "Sun 6 Sep 2026", month: "September" },
    { on: "2026-03-29", long: "Sun 29 Mar 2026", month: "March" },
    { on: "2028-02-29", long: "Tue 29 Feb 2028", month: "February" },
    { on: "2026-05-01", long: "Fri 1 May 2026", month: "May" },
  ])("writes $on in full as $long", ({ on, long, month }) => {
    expect(longDate(day(on))).toBe(long);
    expect(monthTitle(day(on))).toBe(month);
  });

  it("names the date of a day whose midnight the clock skips, not the day before", () => {
    const start = startOfDay(new Date(2026, 8, 6, 12).getTime());
    expect(longDate(start)).toBe("Sun 6 Sep 2026");
    expect(fieldDate(start, new Date(2026, 8, 6, 0, 30).getTime())).toBe("6 Sep");
  });
});
