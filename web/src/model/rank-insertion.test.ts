import { degradedRow, indexedRow } from "../testing/rows";
import { rankForInsertion, reorderRank } from "./rank-insertion";
import type { TicketRow } from "./records";

const ranked = (key: string, rank: string) => indexedRow(key, { rank });
const unranked = (key: string) => indexedRow(key);

describe("rank for an insertion", () => {
  it("gives unranked rows above the drop keys in order, then the ticket a key below the next ranked row", () => {
    const rows = [unranked("TW-1"), unranked("TW-2"), unranked("TW-3"), ranked("TW-4", "a5")];
    const placement = rankForInsertion(rows, 3);
    expect(placement.backfill).toEqual([
      { key: "TW-1", rank: "a4" },
      { key: "TW-2", rank: "a4V" },
      { key: "TW-3", rank: "a4l" },
    ]);
    expect(placement.rank).toBe("a4t");
    expect(placement.rank < "a5").toBe(true);
  });

  it.each([
    {
      name: "at the end, below unranked rows",
      rows: [ranked("TW-1", "a0"), ranked("TW-2", "a1"), unranked("TW-3"), unranked("TW-4")],
      at: 4,
      rank: "a4",
      backfill: [
        { key: "TW-3", rank: "a2" },
        { key: "TW-4", rank: "a3" },
      ],
    },
    {
      name: "above unranked rows",
      rows: [ranked("TW-1", "a0"), unranked("TW-2"), unranked("TW-3")],
      at: 1,
      rank: "a1",
      backfill: [],
    },
    {
      name: "with the upper bound found past unranked rows",
      rows: [ranked("TW-1", "a0"), unranked("TW-2"), ranked("TW-3", "a2")],
      at: 1,
      rank: "a1",
      backfill: [],
    },
    {
      name: "passing over an unreadable row",
      rows: [degradedRow("TW-1"), unranked("TW-2"), ranked("TW-3", "a1")],
      at: 2,
      rank: "a0V",
      backfill: [{ key: "TW-2", rank: "a0" }],
    },
    { name: "into an empty list", rows: [], at: 0, rank: "a0", backfill: [] },
    { name: "before the top", rows: [ranked("TW-1", "a0")], at: -3, rank: "Zz", backfill: [] },
    { name: "past the end", rows: [ranked("TW-1", "a0")], at: 99, rank: "a1", backfill: [] },
  ])("places a ticket $name", ({ rows, at, rank, backfill }) => {
    expect(rankForInsertion(rows as TicketRow[], at)).toEqual({ rank, backfill });
  });
});

describe("reordering within a list", () => {
  const rows = [ranked("TW-1", "a0"), ranked("TW-2", "a1"), ranked("TW-3", "a2")];

  it.each([
    { key: "TW-1", target: 3, rank: "a3" },
    { key: "TW-1", target: 2, rank: "a1V" },
    { key: "TW-3", target: 0, rank: "Zz" },
    { key: "TW-3", target: 1, rank: "a0V" },
  ])("moves $key to $target with the key $rank", ({ key, target, rank }) => {
    expect(reorderRank(rows, key, target)).toEqual({ rank, backfill: [] });
  });

  it.each([
    { name: "a ticket not in the list", key: "TW-9", target: 0 },
    { name: "to its own place", key: "TW-2", target: 1 },
    { name: "to the place just below itself", key: "TW-2", target: 2 },
  ])("does nothing for $name", ({ key, target }) => {
    expect(reorderRank(rows, key, target)).toBeNull();
  });

  it("does nothing when the ticket would keep its key and no row needs one", () => {
    const shown = [ranked("TW-1", "a0"), ranked("TW-2", "a1"), ranked("TW-3", "a0V")];
    expect(reorderRank(shown, "TW-3", 1)).toBeNull();
  });

  it("still moves a ticket that keeps its key when rows above it need one", () => {
    const shown = [unranked("TW-1"), ranked("TW-2", "a0"), unranked("TW-3")];
    expect(reorderRank(shown, "TW-2", 0)).toBeNull();
    const above = [unranked("TW-1"), ranked("TW-3", "a1"), ranked("TW-2", "a0V")];
    expect(reorderRank(above, "TW-2", 1)).toEqual({ rank: "a0V", backfill: [{ key: "TW-1", rank: "a0" }] });
  });
});
