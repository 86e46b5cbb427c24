// The limits of a side panel's width, from the window's width.

export const MIN_PANEL_WIDTH = 660;
export const MAX_PANEL_WIDTH = 4000;
export const DEFAULT_PANEL_WIDTH = 800;
/** A panel never takes more than this share of the window. */
export const PANEL_SHARE = 0.88;
/** Resizing needs at least this much room above the smallest width. */
export const RESIZE_ROOM = 24;

function windowShare(windowWidth: number): number {
  return Math.floor(PANEL_SHARE * windowWidth);
}

/** The widest the panel may be made: its share of the window, within the limits, never below the smallest. */
export function largestPanelWidth(windowWidth: number): number {
  return Math.max(MIN_PANEL_WIDTH, Math.min(MAX_PANEL_WIDTH, windowShare(windowWidth)));
}

/** The stored width as shown: whole pixels within the limits. */
export function clampPanelWidth(width: number, windowWidth: number): number {
  return Math.min(largestPanelWidth(windowWidth), Math.max(MIN_PANEL_WIDTH, Math.round(width)));
}

/** A window too narrow to leave room between the smallest width and the largest. */
export function panelResizeDisabled(windowWidth: number): boolean {
  return windowShare(windowWidth) < MIN_PANEL_WIDTH + RESIZE_ROOM;
}
