// The automatic update check the shell starts with the page: the status is
// asked once; when the build can update itself, a check runs when the page
// is first idle and then once a day, each only when automatic checks are on
// and the last successful one is a day old or unknown, or the update path
// holds no check's answer (a new start that could not take the last one
// back). Failures are silent.
import { checkForUpdate, updateStatus } from "../../host/commands";
import type { UpdateStatus } from "../../model/app-records";
import { preferences as pagePreferences, type Preferences } from "../../store/preferences";
import { CHECK_INTERVAL_MS, checkTime } from "./update-texts";

/** How long the first check waits for an idle moment, and how long it waits where there are none. */
export const IDLE_TIMEOUT_MS = 5_000;
export const NO_IDLE_DELAY_MS = 2_000;

export interface AutomaticCheckDeps {
  preferences: Pick<Preferences, "automaticUpdates" | "lastCheckedAt" | "setLastCheckedAt">;
  now: () => number;
  /** The page's idle callback, where the web view has one. */
  requestIdle?: (run: () => void, options: { timeout: number }) => void;
}

function pageDeps(): AutomaticCheckDeps {
  const idle = typeof window !== "undefined" ? window.requestIdleCallback : undefined;
  return {
    preferences: pagePreferences,
    now: () => Date.now(),
    requestIdle: typeof idle === "function" ? (run, options) => idle.call(window, run, options) : undefined,
  };
}

/**
 * Whether a check is due: automatic checks on, and the last one missing,
 * unreadable or a day old, or its answer not held by the update path (`checked`).
 */
export function checkDue(deps: Pick<AutomaticCheckDeps, "preferences" | "now">, checked = true): boolean {
  if (!deps.preferences.automaticUpdates) return false;
  if (!checked) return true;
  const last = checkTime(deps.preferences.lastCheckedAt);
  return last === undefined || deps.now() - last >= CHECK_INTERVAL_MS;
}

export interface UpdateShell {
  getState(): { updateStatus?: UpdateStatus; setUpdateStatus(status: UpdateStatus): void };
}

/**
 * Starts the automatic check; `live` says whether the shell is still there
 * (once it is not, the daily timer stops). Resolves once the first status
 * is known and the checks are scheduled.
 */
export async function startUpdates(
  shell: UpdateShell,
  live: () => boolean,
  deps: AutomaticCheckDeps = pageDeps(),
): Promise<void> {
  let status: UpdateStatus;
  try {
    status = await updateStatus();
  } catch {
    return;
  }
  if (!live()) return;
  shell.getState().setUpdateStatus(status);
  if (status.state === "unavailable") return;

  let checked = status.checked;
  const run = async () => {
    // A check the person ran meanwhile (Check now) holds an answer too.
    const held = shell.getState().updateStatus?.checked ?? checked;
    if (!live() || !checkDue(deps, held)) return;
    try {
      const answer = await checkForUpdate(false);
      if (!live()) return;
      checked = answer.checked;
      await deps.preferences.setLastCheckedAt();
      shell.getState().setUpdateStatus(answer);
    } catch {
      // A failed automatic check records nothing; the next one tries again.
    }
  };
  if (deps.requestIdle !== undefined) deps.requestIdle(() => void run(), { timeout: IDLE_TIMEOUT_MS });
  else setTimeout(() => void run(), NO_IDLE_DELAY_MS);
  const daily = setInterval(() => {
    if (!live()) clearInterval(daily);
    else void run();
  }, CHECK_INTERVAL_MS);
}
