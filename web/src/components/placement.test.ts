import {
  keepInside,
  placeAtPoint,
  placeByAnchor,
  placeSubmenu,
  placeUnderAnchor,
  submenuSide,
  type Box,
} from "./placement";

const window = { width: 1000, height: 800 };
const menu = { width: 220, height: 300 };
const box = (left: number, top: number, right: number, bottom: number): Box => ({ left, top, right, bottom });

describe("a popover opened at a point", () => {
  it.each([
    ["top left", { x: 10, y: 10 }, { left: 10, top: 10 }],
    ["top right", { x: 995, y: 10 }, { left: 772, top: 10 }],
    ["bottom left", { x: 10, y: 795 }, { left: 10, top: 492 }],
    ["bottom right", { x: 998, y: 798 }, { left: 772, top: 492 }],
    ["just fitting", { x: 772, y: 492 }, { left: 772, top: 492 }],
    ["one pixel short of fitting", { x: 773, y: 493 }, { left: 553, top: 193 }],
  ])("near the %s corner", (_, point, expected) => {
    expect(placeAtPoint(point, menu, window)).toEqual(expected);
  });

  it("keeps 8 px from the near edge when it is larger than the window", () => {
    expect(placeAtPoint({ x: 500, y: 400 }, { width: 1200, height: 900 }, window)).toEqual({ left: 8, top: 8 });
  });
});

describe("a popover under an anchor", () => {
  it.each([
    ["at the anchor's left edge", box(100, 20, 180, 40), undefined, { left: 100, top: 44 }],
    ["right-aligned to a width", box(700, 20, 900, 40), 236, { left: 664, top: 44 }],
    ["never closer than 8 px to the left", box(10, 20, 180, 40), 236, { left: 8, top: 44 }],
  ])("%s", (_, anchor, width, expected) => {
    expect(placeUnderAnchor(anchor, width)).toEqual(expected);
  });

  it("moves inside the window once measured", () => {
    expect(keepInside({ left: 900, top: 700 }, menu, window)).toEqual({ left: 772, top: 492 });
    expect(keepInside({ left: -20, top: 44 }, menu, window)).toEqual({ left: 8, top: 44 });
  });
});

describe("a popover by an anchor, once measured", () => {
  // The menu is 300 px high in an 800 px window: 788 is the last row it may reach.
  it.each([
    ["fits under a row high up", box(100, 100, 600, 130), undefined, { left: 100, top: 134 }],
    ["just fits under a row", box(100, 454, 600, 484), undefined, { left: 100, top: 488 }],
    ["flips above the last row of a list", box(100, 740, 600, 770), undefined, { left: 100, top: 436 }],
    ["flips above a low card, right-aligned", box(700, 600, 940, 700), 236, { left: 704, top: 296 }],
    ["takes the wider side when it fits on neither", box(100, 300, 600, 540), undefined, { left: 100, top: 8 }],
    ["stays under when below has more room", box(100, 200, 600, 230), undefined, { left: 100, top: 234 }],
    ["moves in from the right edge", box(900, 100, 990, 130), undefined, { left: 772, top: 134 }],
  ])("%s", (_, anchor, width, expected) => {
    expect(placeByAnchor(anchor, menu, window, width)).toEqual(expected);
  });

  it("right-aligns by the popover's own width when it is wider than the one given", () => {
    expect(placeByAnchor(box(700, 20, 900, 40), menu, window, 180)).toEqual({ left: 680, top: 44 });
  });
});

describe("a submenu", () => {
  it.each([
    [box(300, 0, 700, 400), "right"],
    [box(300, 0, 800, 400), "right"],
    [box(300, 0, 801, 400), "left"],
  ] as const)("beside a parent ending at %o opens to the %s", (parent, side) => {
    expect(submenuSide(parent, window.width)).toBe(side);
  });

  it("lies beside its parent, level with its row", () => {
    const row = box(0, 120, 0, 150);
    expect(placeSubmenu(box(300, 100, 520, 400), row, menu, window)).toEqual({ side: "right", left: 520, top: 120 });
    expect(placeSubmenu(box(600, 100, 900, 400), row, menu, window)).toEqual({ side: "left", left: 380, top: 120 });
  });

  it("wider than the room its side was chosen by moves left to fit", () => {
    const row = box(0, 120, 0, 150);
    expect(placeSubmenu(box(300, 100, 790, 400), row, { width: 260, height: 300 }, window)).toEqual({
      side: "right",
      left: 732,
      top: 120,
    });
  });

  it.each([
    ["fits below", 100, 300, 100],
    ["runs past the bottom by 208 px", 700, 300, 492],
    ["is taller than the window", 700, 900, 8],
  ])("whose row is where it %s is shifted up by the overflow, never above 8 px", (_, rowTop, height, top) => {
    const placed = placeSubmenu(
      box(300, 0, 520, 800),
      box(300, rowTop, 520, rowTop + 30),
      { width: 220, height },
      window,
    );
    expect(placed.top).toBe(top);
  });
});
