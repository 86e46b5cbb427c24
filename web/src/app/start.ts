// What runs once before the page first renders, in this order: the notice
// of a page loaded again after the one before it ended; the page-wide keys,
// guards and timers of the client core and the store's followers of the
// program; the subscription to the project events (so that
// nothing the program sends from now on is lost); the preferences, which
// must be read before anything is shown; the stored zoom; the zoom keys.
// Then the page renders.
import { followToastTimeouts } from "../store/toasts";
import { installUndoShortcut } from "../store/undo-shortcut";
import { followEngineRestarts } from "../store/rebase";
import { followGapRepair } from "../store/gap-repair";
import { followProjectEvents } from "../store/project-events";
import { preferences } from "../store/preferences";
import { installPageGuards } from "./page-guards";
import { announcePageRestart } from "./page-restart";
import { installZoomControls, restoreZoomAtStart } from "../features/palette";

export interface Started {
  /**
   * The subscription to the project events: resolves once it holds, rejects
   * when it could not be made (the shell shows that as its error).
   */
  events: Promise<unknown>;
}

let started: Promise<Started> | undefined;

export function startClient(): Promise<Started> {
  started ??= (async () => {
    announcePageRestart();
    installUndoShortcut();
    installPageGuards();
    followToastTimeouts();
    followGapRepair();
    followEngineRestarts();
    const events: Promise<unknown> = followProjectEvents();
    // Seen by the shell; not a failure of the start itself.
    events.catch(() => undefined);
    await preferences.load();
    await restoreZoomAtStart().catch(() => undefined);
    installZoomControls();
    return { events };
  })();
  return started;
}
