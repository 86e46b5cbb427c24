import { isoDay, readIsoDay } from "../model/local-days";
import { cursorAfterKey, monthGrid } from "./calendar-grid";

const day = (text: string) => readIsoDay(text) as number;

describe("the month grid", () => {
  it.each([
    ["a month starting on a Monday", "2026-06-17", "2026-06-01", "2026-07-12"],
    ["a month starting on a Sunday", "2026-02-10", "2026-01-26", "2026-03-08"],
    ["a leap February", "2028-02-29", "2028-01-31", "2028-03-12"],
  ])("of %s shows six weeks from the Monday on or before the first", (_, cursor, first, last) => {
    const grid = monthGrid(day(cursor)).map(isoDay);
    expect(grid).toHaveLength(42);
    expect(grid[0]).toBe(first);
    expect(grid[41]).toBe(last);
    expect(new Set(grid).size).toBe(42);
    expect(grid.filter((_, index) => index % 7 === 0).every((text) => new Date(day(text)).getDay() === 1)).toBe(true);
  });

  it("holds the 29th of a leap February and no 29th in another year", () => {
    expect(monthGrid(day("2028-02-01")).map(isoDay)).toContain("2028-02-29");
    expect(monthGrid(day("2027-02-01")).map(isoDay)).not.toContain("2027-02-29");
  });
});

describe("the calendar's keys", () => {
  it.each([
    ["2026-01-31", "PageDown", false, "2026-02-28"],
    ["2028-01-31", "PageDown", false, "2028-02-29"],
    ["2026-03-31", "PageUp", false, "2026-02-28"],
    ["2028-02-29", "PageUp", true, "2027-02-28"],
    ["2026-01-15", "PageDown", true, "2027-01-15"],
    ["2026-03-01", "ArrowLeft", false, "2026-02-28"],
    ["2026-12-31", "ArrowRight", false, "2027-01-01"],
    ["2026-03-03", "ArrowUp", false, "2026-02-24"],
    ["2026-02-25", "ArrowDown", false, "2026-03-04"],
    ["2026-04-01", "Home", false, "2026-03-30"],
    ["2026-04-01", "End", false, "2026-04-05"],
    ["2026-04-05", "End", false, "2026-04-05"],
    ["2026-03-30", "Home", false, "2026-03-30"],
  ])("from %s, %s (Shift %s) goes to %s", (from, key, shift, to) => {
    expect(isoDay(cursorAfterKey(day(from), key, shift) as number)).toBe(to);
  });

  it("leaves other keys alone", () => {
    expect(cursorAfterKey(day("2026-04-01"), "Enter", false)).toBeNull();
  });
});
