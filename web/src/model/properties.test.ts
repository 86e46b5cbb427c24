import { degradedRow, indexedRow, propertiesConfig } from "../testing/rows";
import { enabledProperties, propertyCounts, propertyToast, showsSecondLine } from "./properties";

const ON = { enabled: true };

describe("properties", () => {
  it.each([
    ["due", "2026-09-28", "TW-4 Due → 2026-09-28"],
    ["estimate", "m", "TW-4 Estimate → m"],
    ["start", null, "TW-4 Start cleared"],
    ["type", undefined, "TW-4 Type cleared"],
    ["type", "", "TW-4 Type cleared"],
  ] as const)("toasts %s set to %j as %j", (property, value, text) => {
    expect(propertyToast("TW-4", property, value)).toBe(text);
  });

  it("offers the switched-on properties in the order panels show them", () => {
    const properties = propertiesConfig({
      type: { ...ON, values: {} },
      due: { ...ON, attentionDays: 3 },
      start: ON,
      estimate: { ...propertiesConfig().estimate, ...ON },
    });
    expect(enabledProperties(properties)).toEqual(["type", "estimate", "start", "due"]);
    expect(enabledProperties(propertiesConfig({ start: ON }))).toEqual(["start"]);
  });

  it("counts the readable tickets that carry each property", () => {
    const rows = [
      indexedRow("TW-1", { type: "bug", due: "2026-09-28" }),
      indexedRow("TW-2", { type: "bug", estimate: "m" }),
      indexedRow("TW-3", { due: "" }),
      degradedRow("TW-4"),
    ];
    expect(propertyCounts(rows)).toEqual({ type: 2, due: 1, start: 0, estimate: 1 });
  });

  it.each([
    { name: "an estimate, estimates on", fields: { estimate: "m" }, on: { estimate: true }, shows: true },
    { name: "an estimate, estimates off", fields: { estimate: "m" }, on: { type: true }, shows: false },
    { name: "a type, types on", fields: { type: "bug" }, on: { type: true }, shows: true },
    { name: "a type, types off", fields: { type: "bug" }, on: { estimate: true }, shows: false },
    { name: "nothing, both on", fields: {}, on: { type: true, estimate: true }, shows: false },
  ])("gives a card with $name a second line: $shows", ({ fields, on, shows }) => {
    const base = propertiesConfig();
    const properties = propertiesConfig({
      type: { ...base.type, enabled: on.type === true },
      estimate: { ...base.estimate, enabled: on.estimate === true },
    });
    expect(showsSecondLine(indexedRow("TW-1", fields), properties)).toBe(shows);
  });

  it("never gives an unreadable ticket a second line", () => {
    const base = propertiesConfig();
    const all = propertiesConfig({ type: { ...base.type, ...ON }, estimate: { ...base.estimate, ...ON } });
    expect(showsSecondLine(degradedRow("TW-1"), all)).toBe(false);
  });
});
