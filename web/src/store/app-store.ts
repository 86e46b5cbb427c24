// The page's model of the program's state: the known projects, the open
// project's rows, the index generation, the last applied project event and
// the marks of outside changes. It changes only through these actions, which
// apply the pure transitions of transitions.ts; components read it by
// subscription.
import { createStore, useStore, type StoreApi } from "zustand";
import type { AppError, ProjectReference, ProjectSnapshot, StreamEnvelope, TicketRow } from "../model/records";
import type { Appearance } from "../model/themes";
import * as t from "./transitions";

export type { AppData } from "./transitions";

export interface AppActions {
  setProjects(projects: readonly ProjectReference[]): void;
  /** Takes the order of the full list of ids; a list that does not name every project exactly once changes nothing. */
  reorderProjects(ids: readonly string[]): void;
  upsertProject(project: ProjectReference): void;
  removeProjectReference(id: string): void;
  markProjectReachable(id: string, reachable: boolean): void;
  /** Opens a project (or none): nothing of the previous one stays; `loading` is left alone. */
  setActiveProjectId(id: string | undefined): void;
  setAppearance(appearance: Appearance): void;
  applySnapshot(snapshot: ProjectSnapshot, now?: number): void;
  /** Applies the snapshot only while the numbering base is the one it was asked for under; gives whether it did. */
  applySnapshotFor(base: number, snapshot: ProjectSnapshot, now?: number): boolean;
  applyEvent(envelope: StreamEnvelope, now?: number): void;
  reconcileFailed(): void;
  applyLocalWrite(row: TicketRow, generation: number): void;
  addProvisionalTicket(row: TicketRow): void;
  removeTicket(key: string): void;
  reviewTicket(key: string): void;
  sweepMarks(now: number): void;
  setLoading(loading: boolean): void;
  setError(error: AppError | undefined): void;

  holdEvents(): void;
  rebase(snapshot: ProjectSnapshot): void;
  forgetBase(): void;
  releaseEvents(now?: number): void;
}

export type AppState = t.AppData & AppActions;
export type AppStore = StoreApi<AppState>;

export function createAppStore(initial: Partial<t.AppData> = {}): AppStore {
  return createStore<AppState>()((set, get) => {
    const change = (transition: (state: t.AppData) => t.AppData) =>
      set((state) => {
        const next = transition(state);
        return next === state ? state : next;
      });
    return {
      ...t.INITIAL_DATA,
      ...initial,
      setProjects: (projects) => set({ projects }),
      reorderProjects: (ids) => change((state) => t.reorderProjects(state, ids)),
      upsertProject: (project) => change((state) => t.upsertProject(state, project)),
      removeProjectReference: (id) => change((state) => t.removeProjectReference(state, id)),
      markProjectReachable: (id, reachable) => change((state) => t.markProjectReachable(state, id, reachable)),
      setActiveProjectId: (id) => change((state) => t.setActiveProjectId(state, id)),
      setAppearance: (appearance) => {
        if (get().appearance !== appearance) set({ appearance });
      },
      applySnapshot: (snapshot, now = Date.now()) => change((state) => t.applySnapshot(state, snapshot, now)),
      applySnapshotFor: (base, snapshot, now = Date.now()) => {
        if (get().base !== base) return false;
        change((state) => t.applySnapshot(state, snapshot, now));
        return true;
      },
      applyEvent: (envelope, now = Date.now()) => change((state) => t.applyEvent(state, envelope, now)),
      reconcileFailed: () => {
        if (get().reconciling || get().loading || get().deferred.length > 0) {
          set({ reconciling: false, loading: false, deferred: [] });
        }
      },
      applyLocalWrite: (row, generation) => change((state) => t.applyLocalWrite(state, row, generation)),
      addProvisionalTicket: (row) => change((state) => t.addProvisionalTicket(state, row)),
      removeTicket: (key) => change((state) => t.removeTicket(state, key)),
      reviewTicket: (key) => change((state) => t.reviewTicket(state, key)),
      sweepMarks: (now) => change((state) => t.sweepMarks(state, now)),
      setLoading: (loading) => {
        if (get().loading !== loading) set({ loading });
      },
      setError: (error) => {
        if (get().error !== error) set({ error });
      },
      holdEvents: () => change(t.holdEvents),
      rebase: (snapshot) => change((state) => t.rebase(state, snapshot)),
      forgetBase: () => change(t.forgetBase),
      releaseEvents: (now = Date.now()) => change((state) => t.releaseEvents(state, now)),
    };
  });
}

/** The page's one application store. */
export const appStore: AppStore = createAppStore();

export function useAppStore<T>(selector: (state: AppState) => T): T {
  return useStore(appStore, selector);
}
