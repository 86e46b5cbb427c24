// How the one toast behaves, whatever draws it: a default toast goes 5 s
// after it appeared, each toast on its own clock, so a late time-out never
// takes a newer toast away; a danger toast stays until it is dismissed,
// replaced or acted on. Every button but Undo first dismisses the toast, then
// acts. Undo keeps it while its write waits for the writes before it and runs
// to the file: that write's own toast replaces it, saying it was done or why
// it could not be, and a toast still there when it ends goes then.
import { writeStore, type ToastMessage, type WriteStore } from "./write-store";
import { chordText } from "../model/chords";

export const TOAST_TIMEOUT_MS = 5000;

export type ToastButtonKind = "undo" | "retry" | "review" | "action";

export interface ToastButton {
  kind: ToastButtonKind;
  label: string;
  /** The key hint shown beside the label. */
  hint?: string;
  run: () => void;
}

/** The toast's buttons in the order they are shown. */
export function toastButtons(toast: ToastMessage, writes: WriteStore = writeStore): ToastButton[] {
  const pressed = (action: () => void) => () => {
    writes.getState().dismiss(toast.id);
    action();
  };
  const buttons: ToastButton[] = [];
  if (toast.undo)
    buttons.push({ kind: "undo", label: "Undo", hint: chordText("Z"), run: () => runUndo(toast, writes) });
  if (toast.retry) buttons.push({ kind: "retry", label: "Retry", run: pressed(toast.retry) });
  if (toast.review) buttons.push({ kind: "review", label: "Open ticket", run: pressed(toast.review) });
  if (toast.action) buttons.push({ kind: "action", label: toast.action.label, run: pressed(toast.action.run) });
  return buttons;
}

/** Runs the toast's Undo once, by its button or by ⌘Z. */
export function runUndo(toast: ToastMessage, writes: WriteStore = writeStore): void {
  const state = writes.getState();
  if (toast.undo === undefined || state.toast?.id !== toast.id || state.undoing === toast.id) return;
  state.undoStarted(toast.id);
  const running = toast.undo();
  if (running instanceof Promise) void running.finally(() => writes.getState().dismiss(toast.id));
  else writes.getState().dismiss(toast.id);
}

export const DISMISS_GLYPH = "✕";
export const DISMISS_LABEL = "Dismiss";

/** Danger toasts carry the dismiss button, shown as DISMISS_GLYPH and named DISMISS_LABEL. */
export function hasDismissButton(toast: ToastMessage): boolean {
  return toast.tone === "danger";
}

export interface ToastClock {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const pageClock: ToastClock = {
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/**
 * Starts the time-out of every default toast as it is raised; the function
 * returned stops the ones still waiting.
 */
export function followToastTimeouts(writes: WriteStore = writeStore, clock: ToastClock = pageClock): () => void {
  const waiting = new Set<unknown>();
  const start = (toast: ToastMessage | undefined) => {
    if (!toast || toast.tone !== "default") return;
    const handle = clock.setTimeout(() => {
      waiting.delete(handle);
      // A running Undo keeps its toast until its write ends.
      if (writes.getState().undoing === toast.id) return;
      writes.getState().dismiss(toast.id);
    }, TOAST_TIMEOUT_MS);
    waiting.add(handle);
  };
  start(writes.getState().toast);
  const stop = writes.subscribe((state, previous) => {
    if (state.toast !== previous.toast && state.toast?.id !== previous.toast?.id) start(state.toast);
  });
  return () => {
    stop();
    for (const handle of waiting) clock.clearTimeout(handle);
    waiting.clear();
  };
}
