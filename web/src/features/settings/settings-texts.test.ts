// The readings of the settings fields and the texts they are drawn with.
import {
  keepText,
  movedSizes,
  newSize,
  parseAttentionDays,
  parseDecimal,
  sectionInfo,
  SECTIONS,
  toggleMessage,
} from "./settings-texts";

describe("sections", () => {
  it("lists the nine in order and refuses any other id", () => {
    expect(SECTIONS.map((section) => section.tab)).toEqual([
      "General",
      "Theme",
      "Labels",
      "Properties",
      "Status fields",
      "Shortcuts",
      "Command line",
      "Updates",
      "Danger zone",
    ]);
    expect(sectionInfo("properties").menu).toBe("Ticket properties");
    expect(() => sectionInfo("advanced")).toThrow("No settings section named advanced");
    expect(() => sectionInfo("toString")).toThrow("No settings section named toString");
  });
});

describe("field readings", () => {
  it.each([
    ["007", 7],
    ["0", 0],
    [" 12 ", 12],
    ["-1", undefined],
    ["2.5", undefined],
    ["", undefined],
    ["1e3", undefined],
    ["99999999999999999999", undefined],
  ])("attention days %j read as %j", (text, days) => {
    expect(parseAttentionDays(text)).toBe(days);
  });

  it.each([
    ["7.5", 7.5],
    ["8", 8],
    [" 0.25 ", 0.25],
    ["", undefined],
    ["  ", undefined],
    ["seven", undefined],
    ["Infinity", undefined],
    // Only digits with an optional point: what Number() would read besides is refused.
    ["0x10", undefined],
    ["1e2", undefined],
    ["0b11", undefined],
    ["+8", undefined],
    ["-8", undefined],
    ["1_000", undefined],
    ["7.", undefined],
    [".5", undefined],
    ["7.5.1", undefined],
  ])("a duration field %j reads as %j", (text, value) => {
    expect(parseDecimal(text)).toBe(value);
  });

  it.each([
    ["XL ", ["s", "m", "xl"], undefined],
    [" xxl", ["s", "m", "xl"], "xxl"],
    ["", ["s"], undefined],
    ["   ", ["s"], undefined],
  ])("a new size typed as %j beside %j is %j", (text, sizes, size) => {
    expect(newSize(text, sizes)).toBe(size);
  });

  it("swaps a size with its neighbour and refuses a move past either end", () => {
    expect(movedSizes(["s", "m", "l"], 1, -1)).toEqual(["m", "s", "l"]);
    expect(movedSizes(["s", "m", "l"], 1, 1)).toEqual(["s", "l", "m"]);
    expect(movedSizes(["s", "m", "l"], 0, -1)).toBeUndefined();
    expect(movedSizes(["s", "m", "l"], 2, 1)).toBeUndefined();
  });
});

describe("what a switched-off property keeps", () => {
  it.each([
    ["type", 1, "1 ticket keeps its type"],
    ["type", 2, "2 tickets keep their types"],
    ["due", 1, "1 ticket keeps its date"],
    ["start", 4, "4 tickets keep their dates"],
    ["estimate", 3, "3 tickets keep their estimates"],
  ] as const)("%s with %i", (property, count, text) => {
    expect(keepText(property, count)).toBe(text);
  });

  it("says it in the toast only when turning off a property tickets still use", () => {
    expect(toggleMessage("estimate", false, 3)).toBe("Estimate turned off · 3 tickets keep their estimates");
    expect(toggleMessage("estimate", false, 0)).toBe("Estimate turned off");
    expect(toggleMessage("due", true, 5)).toBe("Due date turned on");
  });
});
