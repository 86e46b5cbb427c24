import { degradedRow, indexedRow } from "../testing/rows";
import { groupByStatus } from "./grouping";
import { comparePriority } from "./orderings";
import type { Status } from "./records";

const ROWS = [
  degradedRow("TW-1"),
  indexedRow("TW-2", { status: "todo", priority: "p4" }),
  indexedRow("TW-3", { status: "done" }),
  indexedRow("TW-4", { status: "todo", priority: "urgent" }),
  indexedRow("TW-5", { status: "todo", archivedAt: "2026-03-05T00:00:00Z" }),
  degradedRow("TW-6", { lastKnownStatus: "done" }),
  degradedRow("TW-7", { lastKnownStatus: "bogus" as Status }),
  degradedRow("TW-8"),
];

describe("grouping by status", () => {
  it("puts rows under their status, sorted, leaving archived tickets out", () => {
    const grouping = groupByStatus(ROWS, comparePriority, { keepEmpty: false, unreadable: "last" });
    const { groups, seats } = grouping;
    expect(grouping.seats).toBe(seats);
    expect(groups.map((group) => [group.id, group.title, group.status, group.tickets.map((row) => row.key)])).toEqual([
      ["todo", "Todo", "todo", ["TW-4", "TW-2"]],
      ["done", "Done", "done", ["TW-3", "TW-6"]],
      ["unreadable", "Unreadable", undefined, ["TW-1", "TW-7", "TW-8"]],
    ]);
    expect(Object.fromEntries(seats)).toEqual({
      "TW-4": { group: 0, index: 0 },
      "TW-2": { group: 0, index: 1 },
      "TW-3": { group: 1, index: 0 },
      "TW-6": { group: 1, index: 1 },
      "TW-1": { group: 2, index: 0 },
      "TW-7": { group: 2, index: 1 },
      "TW-8": { group: 2, index: 2 },
    });
  });

  it("keeps empty status groups when asked and puts the unreadable group first", () => {
    const { groups, seats } = groupByStatus(ROWS, comparePriority, { keepEmpty: true, unreadable: "first" });
    expect(groups.map((group) => group.id)).toEqual([
      "unreadable",
      "backlog",
      "todo",
      "in_progress",
      "in_review",
      "done",
      "canceled",
    ]);
    expect(groups.map((group) => group.title)).toEqual([
      "Unreadable",
      "Backlog",
      "Todo",
      "In Progress",
      "In Review",
      "Done",
      "Canceled",
    ]);
    expect(seats.get("TW-4")).toEqual({ group: 2, index: 0 });
    expect(seats.has("TW-5")).toBe(false);
  });

  it("keeps the unreadable rows in their given order, whatever the comparison says", () => {
    const reverse = () => 1;
    const rows = [degradedRow("TW-9"), degradedRow("TW-1")];
    const { groups } = groupByStatus(rows, reverse, { keepEmpty: false, unreadable: "last" });
    expect(groups[0]?.tickets.map((row) => row.key)).toEqual(["TW-9", "TW-1"]);
  });

  it("shows no unreadable group when every row reads, and leaves the rows given untouched", () => {
    const rows = [indexedRow("TW-2", { priority: "p4" }), indexedRow("TW-1", { priority: "urgent" })];
    const { groups } = groupByStatus(rows, comparePriority, { keepEmpty: false, unreadable: "first" });
    expect(groups.map((group) => group.id)).toEqual(["todo"]);
    expect(rows.map((row) => row.key)).toEqual(["TW-2", "TW-1"]);
  });
});
