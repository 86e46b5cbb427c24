import type { TicketRow } from "../../model/records";
import { indexedRow } from "../../testing/rows";
import { acceptsDrop, boardDropPosition, carryOver, listDropSlot } from "./drop";
import { edgeStep } from "./edge-scroll";
import { listLayout } from "./list-view";
import { nextKey } from "./navigation";
import type { ViewGroup } from "./view-body";
import { drawnIndexes, offsetsOf, visibleRange } from "./windowing";

describe("the items drawn", () => {
  // Cards of 116, 140, 144 and 168 px: offsets 0 116 256 400 568 684 ...
  const heights = [116, 140, 144, 168, 116, 116, 140, 116, 116, 116, 116, 116];
  const offsets = offsetsOf(heights);

  it("sums the heights into offsets", () => {
    expect(offsets.slice(0, 6)).toEqual([0, 116, 256, 400, 568, 684]);
    expect(offsets[heights.length]).toBe(heights.reduce((a, b) => a + b, 0));
  });

  it.each([
    // scrollTop, viewport, overscan, range
    [0, 300, 0, { start: 0, end: 3 }],
    [116, 140, 0, { start: 1, end: 2 }],
    [115, 140, 0, { start: 0, end: 2 }],
    [115, 142, 0, { start: 0, end: 3 }],
    [400, 1, 0, { start: 3, end: 4 }],
    [600, 200, 4, { start: 0, end: 10 }],
    [1_000_000, 720, 4, { start: 7, end: 12 }],
    [0, 720, 4, { start: 0, end: 10 }],
  ])("at %i px with %i px shown and %i more each side: %o", (scrollTop, viewport, overscan, range) => {
    expect(visibleRange(offsets, scrollTop, viewport, overscan)).toEqual(range);
  });

  it("has nothing to draw in an empty column", () => {
    expect(visibleRange(offsetsOf([]), 0, 720, 4)).toEqual({ start: 0, end: 0 });
  });

  it("always draws the roving and the selected item, once and in order", () => {
    expect(drawnIndexes({ start: 4, end: 7 }, [11, 5, undefined, 0, 99], 12)).toEqual([0, 4, 5, 6, 11]);
    expect(drawnIndexes({ start: 4, end: 7 }, [5], 12)).toEqual([4, 5, 6]);
  });

  it("lays the list out as the stylesheet draws it: 33 px headers, 36 px rows, 49 px last rows, 44 px empty groups", () => {
    const group = (id: string, count: number): ViewGroup => ({
      id: id as ViewGroup["id"],
      title: id,
      status: "todo",
      tickets: Array.from({ length: count }, (_, index) => indexedRow(`${id}-${index}`)),
    });
    const layout = listLayout([group("todo", 3), group("done", 0), group("canceled", 1)]);
    expect(layout.heights).toEqual([33, 36, 36, 49, 44, 33, 49]);
    expect(layout.headers).toEqual([0, 4, 5]);
    // A group takes its header, its body of rows × 36 + 2 and 11 px after it.
    const offsets = offsetsOf(layout.heights);
    expect(offsets[4]).toBe(33 + (3 * 36 + 2) + 11);
    expect(offsets[5]).toBe((offsets[4] as number) + 33 + 11);
  });
});

describe("where a drop lands", () => {
  it.each([
    // Cards at 0-116, 116-256, 256-400: midpoints 58, 186, 328.
    [0, 0],
    [57, 0],
    [58, 1],
    [185, 1],
    [186, 2],
    [400, 3],
    [5000, 3],
  ])("on the board at %i px goes to boundary %i", (y, position) => {
    expect(boardDropPosition(offsetsOf([116, 140, 144]), y)).toBe(position);
  });

  describe("in the list", () => {
    const todo = [indexedRow("A"), indexedRow("B")];
    const groups: ViewGroup[] = [
      { id: "todo", title: "Todo", status: "todo", tickets: todo },
      { id: "done", title: "Done", status: "done", tickets: [indexedRow("C")] },
    ];
    const { items, heights } = listLayout(groups);
    const offsets = offsetsOf(heights);
    // Header 0-33, A 33-69, B 69-118, Done's header 118-151, C 151-200.

    it.each([
      ["a header", 10, 100, 0, { group: 0, position: 0 }],
      ["17 px below a row's top", 33 + 17, 100, 0, { group: 0, position: 0 }],
      ["18 px below a row's top", 33 + 18, 100, 0, { group: 0, position: 1 }],
      ["the spacing under a group's last row", 69 + 40, 100, 0, { group: 0, position: 2 }],
      ["the next group's header", 120, 100, 0, { group: 1, position: 0 }],
      ["31 px from the top edge", 151 + 40, 31, 151, { group: 1, position: 0 }],
      ["32 px from the top edge", 151 + 40, 32, 151, { group: 1, position: 1 }],
    ])("on %s", (_, y, fromTop, scrollTop, slot) => {
      expect(listDropSlot(items, offsets, y, fromTop, scrollTop)).toEqual(slot);
    });
  });

  it.each([
    ["another status column", "todo", { id: "done", status: "done" }, "priority", true],
    ["its own column in priority order", "todo", { id: "todo", status: "todo" }, "priority", false],
    ["its own column in manual order", "todo", { id: "todo", status: "todo" }, "manual", true],
    ["the unreadable column", "todo", { id: "unreadable" }, "manual", false],
    ["the archived group", "todo", { id: "archived" }, "manual", false],
  ] as const)("is accepted in %s: %s", (_, from, target, ordering, accepted) => {
    expect(acceptsDrop(from, target, ordering)).toBe(accepted);
  });

  describe("carried over to the whole group", () => {
    const full: TicketRow[] = ["A", "h1", "B", "h2", "C"].map((key) => indexedRow(key));
    const shown = [full[0], full[2], full[4]] as TicketRow[];
    it.each([
      ["under the first shown row, past the hidden one", 1, 1],
      ["under a shown row with a hidden one after it", 2, 3],
      ["at the end", 3, 5],
      ["at position 0, before the first shown row", 0, 0],
    ])("%s", (_, position, expected) => {
      expect(carryOver(shown, full, position)).toBe(expected);
    });

    it("keeps the position when the row is not in the whole group, or nothing is shown", () => {
      expect(carryOver([indexedRow("gone")], full, 1)).toBe(1);
      expect(carryOver([], full, 0)).toBe(0);
    });

    it("places before the first shown row when hidden rows lead the group", () => {
      expect(carryOver([full[2] as TicketRow], full, 0)).toBe(2);
    });
  });

  it.each([
    [-1, 0],
    [0, -14],
    [43, -14],
    [44, 0],
    [250, 0],
    [456, 0],
    [457, 14],
    [500, 14],
    [501, 0],
  ])("scrolls near an edge of a 0-500 px scroller, pointer at %i: %i px a frame", (pointer, step) => {
    expect(edgeStep(pointer, 0, 500)).toBe(step);
  });
});

describe("the arrow keys", () => {
  const groups = [["A1", "A2", "A3"], [], ["C1"], ["D1", "D2"]].map((keys) => keys.map((key) => ({ key })));

  it.each([
    ["down within a column", "A1", "down", false, "A2"],
    ["down past the column's end", "A3", "down", false, undefined],
    ["up past the column's start", "A1", "up", false, undefined],
    ["right from the third card into a column of one, over an empty one", "A3", "right", false, "C1"],
    ["left back over the empty column, at the same place", "D2", "left", false, "C1"],
    ["right at the same place", "C1", "right", false, "D1"],
    ["right from the last column", "D1", "right", false, undefined],
    ["down in the list into the next group with rows", "A3", "down", true, "C1"],
    ["up in the list into the previous group's last row", "C1", "up", true, "A3"],
    ["down past the list's end", "D2", "down", true, undefined],
    ["sideways in the list", "A1", "right", true, undefined],
  ] as const)("%s", (_, from, direction, crossing, to) => {
    expect(nextKey(groups, from, direction, crossing)).toBe(to);
  });
});
