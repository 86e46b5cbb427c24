import { degradedRow, indexedRow } from "../testing/rows";
import { compareKeys } from "./key-order";
import { completeTicketKey, nextProvisionalKey, readTicketKey, sameTicket } from "./ticket-keys";

describe("ticket keys", () => {
  it.each([
    ["TW-12k", { prefix: "TW", number: 12, digits: "12", suffix: "k" }],
    ["TW-12", { prefix: "TW", number: 12, digits: "12", suffix: "" }],
    ["tw-7K", { prefix: "tw", number: 7, digits: "7", suffix: "K" }],
    ["A1B-100", { prefix: "A1B", number: 100, digits: "100", suffix: "" }],
    ["TW-0", null],
    ["TW-012", null],
    ["TW-12kk", null],
    ["TW-", null],
    ["TW12", null],
    ["2W-1", null],
    ["TW-1-2", null],
    [" TW-1", null],
  ])("reads %j", (text, parts) => {
    expect(readTicketKey(text)).toEqual(parts);
  });

  it("numbers a provisional key one past the project's highest, letters and other prefixes aside", () => {
    const rows = [
      indexedRow("TW-3k"),
      degradedRow("TW-9m"),
      indexedRow("OTHER-50"),
      indexedRow("TWX-70"),
      indexedRow("tw-80"),
    ];
    expect(nextProvisionalKey("TW", rows)).toBe("TW-10");
    expect(nextProvisionalKey("TW", [])).toBe("TW-1");
  });

  it.each([
    ["12", "TW-12"],
    [" 12 ", "TW-12"],
    ["012", null],
    ["0", null],
    ["TW-12", "TW-12"],
    ["tw-12K", "TW-12k"],
    ["Tw-3a", "TW-3a"],
    ["XY-12", null],
    ["TWX-12", null],
    ["login", null],
  ])("completes %j as %j", (typed, key) => {
    expect(completeTicketKey(typed, "TW")).toBe(key);
  });

  it.each([
    ["TW-12", "TW-12", true],
    ["TW-12", "TW-12k", true],
    ["TW-12k", "TW-12k", true],
    ["TW-12k", "TW-12", false],
    ["TW-12k", "TW-12m", false],
    ["TW-12", "TW-120k", false],
    ["TW-12", "TWX-12k", false],
    ["tw-12", "TW-12k", false],
    ["login", "TW-12k", false],
  ])("takes %j for the ticket %j: %s", (typed, key, same) => {
    expect(sameTicket(typed, key)).toBe(same);
  });

  it("orders keys by their numbers, not their characters", () => {
    const keys = ["TW-10a", "TW-9k", "TW-100", "TW-2", "AB-3", "TW-10"];
    expect([...keys].sort(compareKeys)).toEqual(["AB-3", "TW-2", "TW-9k", "TW-10", "TW-10a", "TW-100"]);
  });
});
