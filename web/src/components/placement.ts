// Where popovers go. Pure arithmetic over window sizes and boxes, so every
// rule can be checked without laying anything out; the popover hook measures
// and calls these.

/** Popovers keep this far inside the window. */
export const WINDOW_MARGIN = 8;
/** A popover under an anchor starts this far below it. */
export const ANCHOR_GAP = 4;
/** Room a submenu needs beside its parent to open on the right. */
export const SUBMENU_ROOM = 200;

export interface Point {
  x: number;
  y: number;
}

export interface Size {
  width: number;
  height: number;
}

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface Position {
  left: number;
  top: number;
}

/** Keep a start inside the window, preferring the near edge when the popover is larger than the room. */
function clampStart(start: number, extent: number, windowExtent: number): number {
  const last = windowExtent - WINDOW_MARGIN - extent;
  return Math.max(WINDOW_MARGIN, Math.min(start, last));
}

/** One axis of a popover opened at a point: after the point when it fits, else ending at it. */
function fitAxis(point: number, extent: number, windowExtent: number): number {
  if (point + extent <= windowExtent - WINDOW_MARGIN) return point;
  return clampStart(point - extent, extent, windowExtent);
}

/** A popover opened at a point (a right click), once its size is known. */
export function placeAtPoint(point: Point, size: Size, window: Size): Position {
  return {
    left: fitAxis(point.x, size.width, window.width),
    top: fitAxis(point.y, size.height, window.height),
  };
}

/**
 * A popover under an anchor: its left edge at the anchor's, or, with a width,
 * its right edge at the anchor's right edge (never closer than the margin to
 * the window's left); always a little below the anchor.
 */
export function placeUnderAnchor(anchor: Box, width?: number): Position {
  const left = width === undefined ? anchor.left : Math.max(WINDOW_MARGIN, anchor.right - width);
  return { left, top: anchor.bottom + ANCHOR_GAP };
}

/**
 * A laid-out popover by its anchor: under it (as `placeUnderAnchor` says) when
 * it fits there, else above it when it fits there, else on the side with the
 * more room; then moved just enough to lie inside the window. A menu opened
 * from the keyboard on the last row of a list has no room below it.
 */
export function placeByAnchor(anchor: Box, size: Size, window: Size, width?: number): Position {
  const under = placeUnderAnchor(anchor, width === undefined ? undefined : Math.max(width, size.width));
  const roomBelow = window.height - WINDOW_MARGIN - under.top;
  const roomAbove = anchor.top - ANCHOR_GAP - WINDOW_MARGIN;
  const above = size.height > roomBelow && (size.height <= roomAbove || roomAbove > roomBelow);
  const top = above ? anchor.top - ANCHOR_GAP - size.height : under.top;
  return keepInside({ left: under.left, top }, size, window);
}

/** Move a laid-out popover just enough to lie inside the window. */
export function keepInside(position: Position, size: Size, window: Size): Position {
  return {
    left: clampStart(position.left, size.width, window.width),
    top: clampStart(position.top, size.height, window.height),
  };
}

export type SubmenuSide = "right" | "left";

/** A submenu opens on the right while the parent's right edge leaves room for it. */
export function submenuSide(parent: Box, windowWidth: number): SubmenuSide {
  return parent.right + SUBMENU_ROOM <= windowWidth ? "right" : "left";
}

/**
 * A submenu beside its parent, level with the row that opened it, lifted by
 * whatever would run past the window's bottom but never above the margin. One
 * wider than the room its side was chosen by moves left just enough to fit.
 */
export function placeSubmenu(parent: Box, row: Box, size: Size, window: Size): Position & { side: SubmenuSide } {
  const side = submenuSide(parent, window.width);
  const beside = side === "right" ? parent.right : parent.left - size.width;
  return { side, ...keepInside({ left: beside, top: row.top }, size, window) };
}
