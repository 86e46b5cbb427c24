// The count of writes in flight, the file last written and the one toast on
// screen. The disk indicator reads `writing`, `settled` and `settledAt`; only
// runWrite and runProjectWrite change them. The ticket panel follows
// `written`: every ticket row a page write was answered with.
import { createStore, useStore, type StoreApi } from "zustand";
import type { TicketRow } from "../model/records";

export type ToastTone = "default" | "danger";

export interface ToastMessage {
  /** 1 for the first toast of the page's life, then counting up. */
  id: number;
  message: string;
  tone: ToastTone;
  /** The write that takes the change back; a promise given ends when that write has ended. */
  undo?: () => unknown;
  retry?: () => void;
  /** Shows "Open ticket". */
  review?: () => void;
  action?: { label: string; run: () => void };
}

export type NewToast = Omit<ToastMessage, "id">;

export interface WriteState {
  inFlight: number;
  /** The path of the latest write begun, while any is in flight. */
  writing?: string;
  /** The path of the last write that ended with one. */
  settled?: string;
  /** Counts the writes that ended with a path, so a repeat of the same path is seen. */
  settledAt: number;
  toast?: ToastMessage;
  /** The id of the toast whose Undo is running: it stays, and its Undo is not run again. */
  undoing?: number;
  /** The row the latest answered ticket write of the page gave. */
  written?: TicketRow;
  /** Counts those answers, so a repeat of the same row is seen. */
  writtenCount: number;

  /** Shows the toast in place of any other; gives its id. */
  raise(toast: NewToast): number;
  /** Removes the toast only if it is still the one shown. */
  dismiss(id: number): void;
  /** The toast's Undo has begun. */
  undoStarted(id: number): void;
  beginWrite(path?: string): void;
  endWrite(path?: string): void;
  /** A ticket write of the page was answered with this row. */
  wrote(row: TicketRow): void;
}

export type WriteStore = StoreApi<WriteState>;

export function createWriteStore(): WriteStore {
  let lastId = 0;
  return createStore<WriteState>()((set, get) => ({
    inFlight: 0,
    settledAt: 0,
    writtenCount: 0,
    raise(toast) {
      lastId += 1;
      set({ toast: { ...toast, id: lastId }, undoing: undefined });
      return lastId;
    },
    dismiss(id) {
      if (get().toast?.id === id) set({ toast: undefined, undoing: undefined });
    },
    undoStarted(id) {
      if (get().toast?.id === id) set({ undoing: id });
    },
    beginWrite(path) {
      set((state) => ({ inFlight: state.inFlight + 1, writing: path ?? "ticket.md" }));
    },
    endWrite(path) {
      set((state) => {
        const inFlight = Math.max(0, state.inFlight - 1);
        const next: Partial<WriteState> = { inFlight };
        if (inFlight === 0) next.writing = undefined;
        if (path !== undefined) {
          next.settled = path;
          next.settledAt = state.settledAt + 1;
        }
        return next;
      });
    },
    wrote(row) {
      set((state) => ({ written: row, writtenCount: state.writtenCount + 1 }));
    },
  }));
}

/** The page's one write store. */
export const writeStore: WriteStore = createWriteStore();

export function useWriteStore<T>(selector: (state: WriteState) => T): T {
  return useStore(writeStore, selector);
}
