// How the one toast behaves, whatever draws it: a default toast goes 5 s
// after it appeared, each toast on its own clock, so a late time-out never
// takes a newer toast away; a danger toast stays until it is dismissed,
// replaced or acted on. Every button first dismisses the toast, then acts.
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
  if (toast.undo) buttons.push({ kind: "undo", label: "Undo", hint: chordText("Z"), run: pressed(toast.undo) });
  if (toast.retry) buttons.push({ kind: "retry", label: "Retry", run: pressed(toast.retry) });
  if (toast.review) buttons.push({ kind: "review", label: "Open ticket", run: pressed(toast.review) });
  if (toast.action) buttons.push({ kind: "action", label: toast.action.label, run: pressed(toast.action.run) });
  return buttons;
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
