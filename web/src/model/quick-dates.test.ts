import { isoDay } from "./local-days";
import { quickDates } from "./quick-dates";

describe("quick dates", () => {
  it.each([
    { now: new Date(2026, 8, 7, 9), days: ["2026-09-07", "2026-09-08", "2026-09-14", "2026-09-14"] }, // Monday
    { now: new Date(2026, 8, 6, 23, 59), days: ["2026-09-06", "2026-09-07", "2026-09-07", "2026-09-13"] }, // Sunday
    { now: new Date(2026, 8, 5, 23, 30), days: ["2026-09-05", "2026-09-06", "2026-09-07", "2026-09-12"] }, // Saturday
    { now: new Date(2026, 2, 25, 1), days: ["2026-03-25", "2026-03-26", "2026-03-30", "2026-04-01"] }, // Wednesday
  ])("counts from $now", ({ now, days }) => {
    const choices = quickDates(now.getTime());
    expect(choices.map((choice) => [choice.id, choice.label])).toEqual([
      ["today", "Today"],
      ["tomorrow", "Tomorrow"],
      ["monday", "Next Monday"],
      ["week", "In a week"],
    ]);
    expect(choices.map((choice) => isoDay(choice.day))).toEqual(days);
  });
});
