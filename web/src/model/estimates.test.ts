import { propertiesConfig } from "../testing/rows";
import { DURATION_CHOICES, estimateChoices, estimateShown, FIBONACCI_SCALE } from "./estimates";
import type { EstimateSystem } from "./records";

function settings(system: EstimateSystem, values: string[] = ["xs", "s", "m", "l", "xl"]) {
  return { ...propertiesConfig().estimate, enabled: true, system, values };
}

describe("estimates", () => {
  it.each([
    ["tshirt", "m", true, "M"],
    ["tshirt", "xl", true, "XL"],
    ["tshirt", "M", false, "M"],
    ["tshirt", "xxl", false, "xxl"],
    ["tshirt", "3", false, "3"],
    ["fibonacci", "13", true, "13"],
    ["fibonacci", "1", true, "1"],
    ["fibonacci", "4", false, "4"],
    ["fibonacci", "m", false, "m"],
    ["duration", "30m", true, "30m"],
    ["duration", "1.5d", true, "1.5d"],
    ["duration", "01h", true, "01h"],
    ["duration", "2w", true, "2w"],
    ["duration", "0h", false, "0h"],
    ["duration", "0.0d", false, "0.0d"],
    ["duration", "2H", false, "2H"],
    ["duration", "1.5", false, "1.5"],
    ["duration", "-1d", false, "-1d"],
    ["duration", "1 d", false, "1 d"],
    ["duration", ".5d", false, ".5d"],
    ["duration", "1.d", false, "1.d"],
    ["duration", "1e2h", false, "1e2h"],
    ["duration", "m", false, "m"],
  ] as const)("under %s reads %j as known %s, shown %j", (system, value, known, text) => {
    expect(estimateShown(value, settings(system))).toEqual({ known, text });
  });

  it("offers the project's sizes, the Fibonacci scale or the usual durations", () => {
    expect(estimateChoices(settings("tshirt", ["s", "m"]))).toEqual(["s", "m"]);
    expect(estimateChoices(settings("fibonacci"))).toEqual(["1", "2", "3", "5", "8", "13"]);
    expect(estimateChoices(settings("duration"))).toEqual(["30m", "1h", "2h", "4h", "1d", "2d", "1w"]);
    expect(FIBONACCI_SCALE.every((value) => estimateShown(value, settings("fibonacci")).known)).toBe(true);
    expect(DURATION_CHOICES.every((value) => estimateShown(value, settings("duration")).known)).toBe(true);
  });
});
