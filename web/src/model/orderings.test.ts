import { degradedRow, indexedRow } from "../testing/rows";
import { compareDue, compareManual, comparePriority, orderingComparison, sortRows } from "./orderings";
import type { Priority, TicketRow } from "./records";

const keys = (rows: TicketRow[]) => rows.map((row) => row.key);

describe("orderings", () => {
  it("sorts by priority, unreadable rows as none and unknown priorities after none, ties kept", () => {
    const rows = [
      indexedRow("TW-1", { priority: "none" }),
      indexedRow("TW-2", { priority: "p9" as Priority }),
      degradedRow("TW-3"),
      indexedRow("TW-4", { priority: "p2" }),
      indexedRow("TW-5", { priority: "urgent" }),
      indexedRow("TW-6", { priority: "p2" }),
      indexedRow("TW-7", { priority: "p4" }),
    ];
    expect(keys(sortRows(rows, comparePriority))).toEqual(["TW-5", "TW-4", "TW-6", "TW-7", "TW-1", "TW-3", "TW-2"]);
  });

  it("sorts by due day, earliest first, with undated rows after in the order they came", () => {
    const rows = [
      indexedRow("TW-1"),
      indexedRow("TW-2", { due: "2026-05-01" }),
      indexedRow("TW-3", { due: "2026-5-1" }),
      degradedRow("TW-4"),
      indexedRow("TW-5", { due: "2026-04-01" }),
      indexedRow("TW-6", { due: "2027-01-01" }),
      indexedRow("TW-7"),
      indexedRow("TW-8", { due: "2026-04-01" }),
    ];
    expect(keys(sortRows(rows, compareDue))).toEqual(["TW-5", "TW-8", "TW-2", "TW-6", "TW-1", "TW-3", "TW-4", "TW-7"]);
  });

  it("sorts by rank key as plain text, then unranked rows by priority", () => {
    const rows = [
      indexedRow("TW-1", { priority: "p3" }),
      indexedRow("TW-2", { rank: "a1" }),
      indexedRow("TW-3", { priority: "urgent" }),
      indexedRow("TW-4", { rank: "Zz", priority: "p4" }),
      indexedRow("TW-5", { rank: "a0V" }),
      degradedRow("TW-6"),
      indexedRow("TW-7", { priority: "p3" }),
      indexedRow("TW-8", { rank: "" }),
    ];
    expect(keys(sortRows(rows, compareManual))).toEqual([
      "TW-4",
      "TW-5",
      "TW-2",
      "TW-3",
      "TW-1",
      "TW-7",
      "TW-6",
      "TW-8",
    ]);
  });

  it("sorts a copy and names each ordering's comparison", () => {
    const rows = [indexedRow("TW-1", { priority: "p4" }), indexedRow("TW-2", { priority: "urgent" })];
    const sorted = sortRows(rows, orderingComparison("priority"));
    expect(keys(sorted)).toEqual(["TW-2", "TW-1"]);
    expect(keys(rows)).toEqual(["TW-1", "TW-2"]);
    expect(orderingComparison("due")).toBe(compareDue);
    expect(orderingComparison("manual")).toBe(compareManual);
  });
});
