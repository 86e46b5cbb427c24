import {
  addDays,
  addMonths,
  calendarDay,
  daysBetween,
  isoDay,
  mondayOf,
  msUntilNextMidnight,
  readIsoDay,
  startOfDay,
} from "./local-days";

/** A local time; the month counts from 1 as people write it. */
function local(year: number, month: number, date: number, hours = 0, minutes = 0): number {
  return new Date(year, month - 1, date, hours, minutes).getTime();
}

// 2026's changes: Santiago skips 6 Sep 00:00 and repeats 4 Apr 23:00; Berlin
// skips 29 Mar 02:00 and repeats 25 Oct 02:00.
const CHANGE_DAYS = ["2026-04-05", "2026-09-06", "2026-03-29", "2026-10-25"];

describe("the zone under test", () => {
  it("keeps daylight saving time, so the day rules below are really exercised", () => {
    expect(["America/Santiago", "Europe/Berlin"]).toContain(process.env.TZ);
    expect(new Date(2026, 0, 15).getTimezoneOffset()).not.toBe(new Date(2026, 6, 15).getTimezoneOffset());
  });
});

describe("local days", () => {
  it("steps through every day of a year one calendar day at a time", () => {
    let day = startOfDay(local(2026, 1, 1, 15));
    for (let step = 0; step < 365; step += 1) {
      const next = addDays(day, 1);
      const expected = new Date(2026, 0, 2 + step);
      expect(isoDay(next)).toBe(isoDay(expected.getTime()));
      expect(daysBetween(day, next)).toBe(1);
      expect(addDays(next, -1)).toBe(day);
      expect(startOfDay(next)).toBe(next);
      day = next;
    }
    expect(isoDay(day)).toBe("2027-01-01");
  });

  it.each(CHANGE_DAYS)("starts %s on its own date, at its first moment", (text) => {
    const day = readIsoDay(text) as number;
    const noon = day + 12 * 3_600_000;
    expect(startOfDay(noon)).toBe(day);
    expect(isoDay(startOfDay(noon))).toBe(text);
    expect(isoDay(day - 1)).not.toBe(text);
  });

  it.each([
    { from: local(2026, 9, 5, 23, 30), to: local(2026, 9, 6, 12), days: 1 },
    { from: local(2026, 9, 5), to: local(2026, 9, 7, 23), days: 2 },
    { from: local(2026, 4, 4, 22), to: local(2026, 4, 5, 1), days: 1 },
    { from: local(2026, 3, 28, 12), to: local(2026, 3, 30), days: 2 },
    { from: local(2026, 10, 26), to: local(2026, 10, 24, 23, 59), days: -2 },
    { from: local(2026, 1, 1), to: local(2027, 1, 1), days: 365 },
    { from: local(2026, 6, 15, 0), to: local(2026, 6, 15, 23, 59), days: 0 },
  ])("counts whole calendar days from $from to $to", ({ from, to, days }) => {
    expect(daysBetween(from, to)).toBe(days);
  });

  it.each([
    { on: "2026-09-06", monday: "2026-08-31" }, // Sunday, the day Santiago skips midnight
    { on: "2026-09-07", monday: "2026-09-07" },
    { on: "2026-03-29", monday: "2026-03-23" },
    { on: "2026-03-30", monday: "2026-03-30" },
    { on: "2026-01-01", monday: "2025-12-29" },
  ])("puts $on in the week starting $monday", ({ on, monday }) => {
    expect(isoDay(mondayOf((readIsoDay(on) as number) + 5 * 3_600_000))).toBe(monday);
  });

  it.each([
    { from: "2026-01-31", months: 1, to: "2026-02-28" },
    { from: "2028-01-31", months: 1, to: "2028-02-29" },
    { from: "2026-03-31", months: -1, to: "2026-02-28" },
    { from: "2026-05-31", months: 1, to: "2026-06-30" },
    { from: "2026-12-15", months: 1, to: "2027-01-15" },
    { from: "2026-01-15", months: -1, to: "2025-12-15" },
    { from: "2026-08-06", months: 1, to: "2026-09-06" },
    { from: "2028-02-29", months: 12, to: "2029-02-28" },
  ])("moves $from by $months months to $to", ({ from, months, to }) => {
    expect(isoDay(addMonths(readIsoDay(from) as number, months))).toBe(to);
  });

  it.each([
    local(2026, 9, 5, 23),
    local(2026, 4, 4, 23, 30),
    local(2026, 3, 28, 23),
    local(2026, 10, 24, 23, 59),
    local(2026, 6, 15, 0),
    local(2026, 6, 15, 0) - 1,
  ])("waits from %d to a second past the next midnight", (now) => {
    const wake = now + msUntilNextMidnight(now) - 1000;
    expect(wake).toBeGreaterThan(now);
    expect(startOfDay(wake)).toBe(wake);
    expect(daysBetween(now, wake)).toBe(1);
  });

  it("waits one real hour, not one on the clock, when the coming midnight is skipped", () => {
    // 23:00 on 5 Sep: in Santiago the next day starts at 01:00, one hour on.
    expect(msUntilNextMidnight(local(2026, 9, 5, 23))).toBe(3_600_000 + 1000);
  });
});

describe("stored dates", () => {
  it.each(["2026-09-28", "2028-02-29", "2026-09-06", "2026-01-01", "0099-03-04", "9999-12-31"])(
    "reads %s and writes it back the same",
    (text) => {
      const day = readIsoDay(text);
      expect(day).not.toBeNull();
      expect(startOfDay(day as number)).toBe(day);
      expect(isoDay(day as number)).toBe(text);
    },
  );

  it.each([
    "2026-02-29",
    "2026-04-31",
    "2026-13-01",
    "2026-00-10",
    "2026-09-00",
    "2026-9-28",
    "2026-09-8",
    "26-09-28",
    "2026/09/28",
    " 2026-09-28",
    "2026-09-28T00:00",
    "２０２６-09-28",
    "",
  ])("refuses %j", (text) => {
    expect(readIsoDay(text)).toBeNull();
  });

  it("writes a day from the clock zero-padded", () => {
    expect(isoDay(local(2026, 3, 4, 17))).toBe("2026-03-04");
    expect(calendarDay(7, 0, 5)).not.toBeNull();
    expect(isoDay(calendarDay(7, 0, 5) as number)).toBe("0007-01-05");
  });
});
