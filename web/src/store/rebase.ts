// Keeps the open project's events live across a restart of its engine.
//
// A write of the project's settings (theme, labels, types, properties, due
// window, estimates) restarts the engine, and the new one numbers its events
// from 1 again: without a new base the page would drop every live change
// until the count passed the old one. So while such a write is in flight the
// project's events are held; after it succeeded a fresh snapshot becomes the
// base, whatever its number, and the held events above that number are
// applied; after it failed the held events are applied as they are. The rows
// stay on screen all along. A rename or a move opens the project again,
// which starts from a fresh base by itself.
import type { ProjectSnapshot } from "../model/records";
import { observeEngineRestarts, openProject } from "../host/commands";
import { appStore, type AppStore } from "./app-store";

export function followEngineRestarts(
  store: AppStore = appStore,
  open: (projectId: string) => Promise<ProjectSnapshot> = openProject,
): () => void {
  return observeEngineRestarts({
    begin(projectId) {
      const { activeProjectId, openings } = store.getState();
      if (activeProjectId !== projectId) return () => {};
      store.getState().holdEvents();
      // After another project was opened the hold is gone with the old one.
      const current = () => store.getState().openings === openings;
      const release = () => {
        if (current()) store.getState().releaseEvents();
      };
      return (succeeded) => {
        if (!succeeded) {
          release();
          return;
        }
        open(projectId).then(
          (snapshot) => {
            if (current()) store.getState().rebase(snapshot);
            release();
          },
          () => {
            if (current()) store.getState().forgetBase();
            release();
          },
        );
      };
    },
  });
}
