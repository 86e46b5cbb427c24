// Repairs a gap in the project events: when the store finds one (some events
// were lost, so `reconciling` turns true), it asks the program to rebuild the
// open project's index and takes the snapshot that answers in place of the
// events it missed. The rebuilt rows follow later as an index event.
//
// An answer asked for before the open project changed, or before its events
// took a new numbering, is dropped: a newer snapshot has taken its place.
import type { ProjectSnapshot } from "../model/records";
import { rebuildIndex } from "../host/commands";
import { toAppError } from "../host/errors";
import { appStore, type AppStore } from "./app-store";

export function followGapRepair(
  store: AppStore = appStore,
  rebuild: (projectId: string) => Promise<ProjectSnapshot> = rebuildIndex,
): () => void {
  const repair = () => {
    const { activeProjectId: projectId, base } = store.getState();
    if (projectId === undefined) {
      store.getState().reconcileFailed();
      return;
    }
    const current = () => store.getState().base === base && store.getState().activeProjectId === projectId;
    rebuild(projectId).then(
      (snapshot) => {
        if (!current()) return;
        store.getState().applySnapshot(snapshot);
        store.getState().setLoading(false);
      },
      (rejection: unknown) => {
        if (!current()) return;
        store.getState().setError(toAppError(rejection));
        store.getState().reconcileFailed();
      },
    );
  };
  if (store.getState().reconciling) repair();
  return store.subscribe((state, previous) => {
    if (state.reconciling && !previous.reconciling) repair();
  });
}
