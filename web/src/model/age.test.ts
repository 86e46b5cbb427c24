import { ageText } from "./age";

const NOW = Date.UTC(2026, 2, 1, 9, 15);

describe("age", () => {
  it.each([
    [0, "just now"],
    [999, "just now"],
    [-5_000, "just now"],
    [1_000, "1s"],
    [59_999, "59s"],
    [60_000, "1m"],
    [3_599_999, "59m"],
    [3_600_000, "1h"],
    [86_399_999, "23h"],
    [86_400_000, "1d"],
    [40 * 86_400_000, "40d"],
  ])("reads %d ms ago as %s", (ago, text) => {
    expect(ageText(NOW - ago, NOW)).toBe(text);
  });

  it("reads a moment that is no time as just now", () => {
    expect(ageText(Date.parse("not a time"), NOW)).toBe("just now");
  });
});
