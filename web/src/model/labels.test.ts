import { labelOptions, labelShown, labelsShown, nextLabelColor, sameLabels, toggleLabel } from "./labels";

const DEFINED = {
  ui: { name: "UI", color: "blue" },
  bug: { name: "Bug", color: "red" },
  docs: { name: "documentation", color: "slate" },
  auth: { name: "Émigré", color: "purple" },
};

const COLORS = ["blue", "cyan", "purple", "pink", "red", "orange", "amber", "gray"];
const usingColors = (colors: string[]) => Object.fromEntries(colors.map((color) => [color, { name: color, color }]));

describe("labels as shown", () => {
  it.each([
    ["bug", { slug: "bug", name: "Bug", color: "red", defined: true }],
    ["docs", { slug: "docs", name: "documentation", color: "gray", defined: true }],
    ["zeta", { slug: "zeta", name: "zeta", color: "gray", defined: false }],
    ["constructor", { slug: "constructor", name: "constructor", color: "gray", defined: false }],
    ["__proto__", { slug: "__proto__", name: "__proto__", color: "gray", defined: false }],
  ])("shows %s", (slug, shown) => {
    expect(labelShown(slug, DEFINED)).toEqual(shown);
  });

  it("shows a ticket's labels in their order, all or the first few", () => {
    expect(labelsShown(["ui", "zeta", "bug"], DEFINED).map((label) => label.name)).toEqual(["UI", "zeta", "Bug"]);
    expect(labelsShown(["ui", "zeta", "bug"], DEFINED, 2).map((label) => label.slug)).toEqual(["ui", "zeta"]);
    expect(labelsShown(["ui"], DEFINED, 0)).toEqual([]);
  });

  it("offers defined labels by name, then undefined slugs in use once each", () => {
    const options = labelOptions(["zeta", "bug", "alpha", "zeta", "Beta"], DEFINED);
    expect(options.map((label) => label.slug)).toEqual(["bug", "docs", "auth", "ui", "alpha", "Beta", "zeta"]);
    expect(options.filter((label) => !label.defined).map((label) => label.slug)).toEqual(["alpha", "Beta", "zeta"]);
  });

  it("toggles a slug and compares lists in order", () => {
    expect(toggleLabel(["ui", "bug"], "ui")).toEqual(["bug"]);
    expect(toggleLabel(["ui"], "bug")).toEqual(["ui", "bug"]);
    expect(sameLabels(["ui", "bug"], ["ui", "bug"])).toBe(true);
    expect(sameLabels(["ui", "bug"], ["bug", "ui"])).toBe(false);
    expect(sameLabels(["ui"], ["ui", "ui"])).toBe(false);
  });

  it.each([
    [{}, "blue"],
    [{ a: { name: "A", color: "blue" }, b: { name: "B", color: "cyan" } }, "purple"],
    [{ a: { name: "A", color: "slate" }, b: { name: "B", color: "cyan" } }, "blue"],
    [usingColors(COLORS), "blue"],
    [usingColors(COLORS.slice(0, 7)), "gray"],
  ])("picks the next colour for %j: %s", (definitions, color) => {
    expect(nextLabelColor(definitions)).toBe(color);
  });
});
