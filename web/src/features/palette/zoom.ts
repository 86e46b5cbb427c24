// The zoom of the window: the zoom keys and the View menu's zoom event both
// become steps of one queue, each sent when the one before was answered, so
// that quick presses land one rung at a time in order. The level answered is
// kept in the preferences (100, the default, leaves no key).
import { listenZoom, restoreZoom, zoomApp } from "../../host/commands";
import type { ZoomIntent } from "../../model/app-records";
import { DEFAULT_ZOOM, preferences } from "../../store/preferences";

let queue: Promise<void> = Promise.resolve();

/**
 * Below this level the web view keeps text at a least size while the boxes
 * around it go on shrinking; the stylesheet gives such text more room where
 * boxes have fixed heights (a card's title takes one line).
 */
export const TEXT_FLOOR_BELOW = 75;

/** Marks the document with the level the window is at. */
export function showZoomLevel(level: number, root: HTMLElement = document.documentElement): void {
  if (level < TEXT_FLOOR_BELOW) root.dataset.zoomedOut = "";
  else delete root.dataset.zoomedOut;
}

/** Queues one step; resolves when it was answered (or failed, which changes nothing). */
export function queueZoom(intent: ZoomIntent): Promise<void> {
  queue = queue.then(async () => {
    try {
      const level = await zoomApp(intent);
      showZoomLevel(level);
      await preferences.setZoom(level);
    } catch {
      // The window stays at the level it had.
    }
  });
  return queue;
}

interface ZoomKey {
  key: string;
  code: string;
  metaKey: boolean;
  ctrlKey: boolean;
}

/** The step a key press asks for: ⌘ or Ctrl with "=" or "+", "-", or "0". */
export function zoomIntentOf(event: ZoomKey): ZoomIntent | undefined {
  if (!event.metaKey && !event.ctrlKey) return undefined;
  if (event.key === "=" || event.key === "+") return "in";
  if (event.key === "-") return "out";
  if (event.key === "0" || event.code === "Digit0") return "reset";
  return undefined;
}

export function onZoomKey(event: KeyboardEvent): void {
  const intent = zoomIntentOf(event);
  if (intent === undefined) return;
  // The web view's own zoom must not add a step of its own.
  event.preventDefault();
  void queueZoom(intent);
}

let installed = false;

/** Installs the zoom keys and the zoom event listener, once for the page's life. */
export function installZoomControls(target: Window = window): void {
  if (installed) return;
  installed = true;
  target.addEventListener("keydown", onZoomKey, true);
  void followZoomEvent().catch(() => undefined);
}

/** The View menu's zoom items arrive as the zoom event; each is a step of the same queue. */
export function followZoomEvent(): Promise<() => Promise<void>> {
  return listenZoom((intent) => void queueZoom(intent));
}

/** Restores the stored level at start; a level the ladder does not hold is forgotten. */
export async function restoreZoomAtStart(): Promise<void> {
  const stored = preferences.zoom;
  if (stored === DEFAULT_ZOOM) return;
  try {
    const level = await restoreZoom(stored);
    if (level === null) await preferences.setZoom(DEFAULT_ZOOM);
    else showZoomLevel(level);
  } catch {
    // The page starts at the web view's own zoom.
  }
}
