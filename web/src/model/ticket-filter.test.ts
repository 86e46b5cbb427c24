import { degradedRow, indexedRow } from "../testing/rows";
import { filterTickets, noMatches, normaliseFilterText } from "./ticket-filter";

const rows = [
  indexedRow("TW-1", { title: "Parse   front matter", labels: ["bug"] }),
  indexedRow("TW-12", { title: "Write the note", archivedAt: "2026-02-01T00:00:00.000Z" }),
  degradedRow("TW-3"),
];
const keys = (list: readonly { key: string }[]) => list.map((row) => row.key);

describe("the header filter", () => {
  it("normalises blanks and case on both sides", () => {
    expect(normaliseFilterText("  Front \t MATTER ")).toBe("front matter");
    expect(keys(filterTickets(rows, " FRONT   matter"))).toEqual(["TW-1", "TW-3"]);
  });

  it.each([
    ["", ["TW-1", "TW-12", "TW-3"]],
    ["tw-1", ["TW-1", "TW-12", "TW-3"]],
    ["tw-12", ["TW-12", "TW-3"]],
    ["bug", ["TW-1", "TW-3"]],
    ["matter bug", ["TW-1", "TW-3"]],
    ["note", ["TW-12", "TW-3"]],
  ])("%j keeps %j, unreadable files always", (query, kept) => {
    expect(keys(filterTickets(rows, query))).toEqual(kept);
  });

  it("finds no matches when only unreadable files are left, or on the board only archived tickets", () => {
    const onlyNote = filterTickets(rows, "note");
    expect(noMatches(rows, onlyNote, "note", "board")).toEqual({ unreadable: 1 });
    expect(noMatches(rows, onlyNote, "note", "list")).toBeUndefined();
    expect(noMatches(rows, filterTickets(rows, "zzz"), "zzz", "list")).toEqual({ unreadable: 1 });
    expect(noMatches([], [], "zzz", "board")).toBeUndefined();
    expect(noMatches(rows, rows, "  ", "board")).toBeUndefined();
  });
});
