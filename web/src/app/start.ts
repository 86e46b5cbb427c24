// What runs once before the page first renders: the page-wide keys and
// timers of the client core, the store's followers of the program, and the
// preferences, which must be read before anything is shown.
import { followToastTimeouts } from "../host/toasts";
import { installUndoShortcut } from "../host/undo-shortcut";
import { followEngineRestarts } from "../store/rebase";
import { followGapRepair } from "../store/gap-repair";
import { followProjectEvents } from "../store/project-events";
import { preferences } from "../store/preferences";

let started: Promise<void> | undefined;

export function startClient(): Promise<void> {
  started ??= (async () => {
    installUndoShortcut();
    followToastTimeouts();
    followGapRepair();
    followEngineRestarts();
    // Without a host the page still renders; every call then fails on its own.
    await followProjectEvents().catch(() => undefined);
    await preferences.load();
  })();
  return started;
}
