// The shell's standing reactions to the stores, each installed while the
// shell is mounted and each returning the function that stops it:
// - the active project and the appearance are written to the preferences
//   whenever they change;
// - the ticket panel's signals: someone else changed or removed the open
//   ticket;
// - a project that stops being reachable drops an open creation form and a
//   pending confirmation;
// - while settings are open, the project file is read again on each of the
//   project's events and every two seconds, so labels the command line tool
//   added beside them show;
// - the clock: every second while an outside-change mark is live (sweeping
//   the marks that are not), else every minute while ages ("2m ago") are on
//   screen, and once just after each local midnight.
import { msUntilNextMidnight } from "../model/local-days";
import type { AppStore } from "../store/app-store";
import type { Preferences } from "../store/preferences";
import type { ShellStore } from "../store/shell-store";

export function followPreferenceWrites(app: AppStore, preferences: Preferences): () => void {
  return app.subscribe((state, previous) => {
    if (state.activeProjectId !== previous.activeProjectId) void preferences.setActiveProjectId(state.activeProjectId);
    if (state.appearance !== previous.appearance) void preferences.setAppearance(state.appearance);
  });
}

/**
 * Event numbers start again when a project's engine restarts, so the signals
 * carry the store's count of applied events, which never repeats.
 */
export function followPanelSignals(app: AppStore, shell: ShellStore): () => void {
  return app.subscribe((state, previous) => {
    if (state.eventCount === previous.eventCount || state.lastEvent === undefined) return;
    const selected = shell.getState().selectedKey;
    if (selected === undefined) return;
    const { event } = state.lastEvent;
    if (event.type === "ticketChanged" && event.data.ticket.key === selected) {
      shell.getState().setSignals({ reloadSignal: state.eventCount });
    } else if (event.type === "ticketRemoved" && event.data.ticketKey === selected) {
      shell.getState().setSignals({ removedSignal: state.eventCount });
    }
  });
}

/**
 * Reads the projects again while settings are open: on every project event,
 * and every SETTINGS_READ_MS besides, since a change of the project file
 * alone (a label the command line tool added) raises no event: the engine
 * watches the tickets folder only. One read at a time, and one more after it
 * for the events that came while it ran, however many they were.
 */
export function followSettingsReads(
  app: AppStore,
  shell: ShellStore,
  reread: () => Promise<void>,
  timers: ClockTimers = pageTimers,
): () => void {
  let reading = false;
  let again = false;
  const open = () => shell.getState().settingsSection !== undefined;
  const read = () => {
    if (reading) {
      again = true;
      return;
    }
    reading = true;
    void reread().finally(() => {
      reading = false;
      if (again && open()) {
        again = false;
        read();
      }
    });
  };
  let polling: unknown;
  const poll = () => {
    if (open() && polling === undefined) polling = timers.setInterval(read, SETTINGS_READ_MS);
    if (!open() && polling !== undefined) {
      timers.clearInterval(polling);
      polling = undefined;
    }
  };
  poll();
  const stopEvents = app.subscribe((state, previous) => {
    if (state.eventCount === previous.eventCount || !open()) return;
    read();
  });
  const stopShell = shell.subscribe(poll);
  return () => {
    stopEvents();
    stopShell();
    if (polling !== undefined) timers.clearInterval(polling);
  };
}

function activeReachable(app: AppStore): boolean {
  const { projects, activeProjectId } = app.getState();
  return projects.find((project) => project.id === activeProjectId)?.reachable ?? false;
}

export function followUnreachable(app: AppStore, shell: ShellStore): () => void {
  let reachable = activeReachable(app);
  return app.subscribe((state, previous) => {
    if (state.projects === previous.projects && state.activeProjectId === previous.activeProjectId) return;
    const was = reachable && state.activeProjectId === previous.activeProjectId;
    reachable = activeReachable(app);
    if (!was || reachable) return;
    const { creation, pendingRemoval } = shell.getState();
    if (creation !== "none") shell.getState().setCreation("none");
    if (pendingRemoval !== undefined) shell.getState().setPendingRemoval(undefined);
  });
}

export interface ClockTimers {
  now(): number;
  setInterval(run: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const pageTimers: ClockTimers = {
  now: () => Date.now(),
  setInterval: (run, ms) => globalThis.setInterval(run, ms),
  clearInterval: (handle) => globalThis.clearInterval(handle as ReturnType<typeof setInterval>),
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export const CLOCK_TICK_MS = 1_000;

/** How often open settings read the project file again. */
export const SETTINGS_READ_MS = 2_000;
/** Ages read in whole minutes past the first one: a tick a minute keeps them true. */
export const AGE_TICK_MS = 60_000;

export function followClock(app: AppStore, shell: ShellStore, timers: ClockTimers = pageTimers): () => void {
  let ticking: unknown;
  let every: number | undefined;
  let midnight: unknown;
  const tick = () => {
    const now = timers.now();
    shell.getState().setNow(now);
    app.getState().sweepMarks(now);
  };
  const follow = () => {
    const wanted =
      app.getState().externalMarks.size > 0 ? CLOCK_TICK_MS : shell.getState().agesShown > 0 ? AGE_TICK_MS : undefined;
    if (wanted === every) return;
    if (ticking !== undefined) timers.clearInterval(ticking);
    ticking = undefined;
    every = wanted;
    if (wanted === undefined) return;
    // The clock may be a day old when the first mark or age comes: start from now.
    shell.getState().setNow(timers.now());
    ticking = timers.setInterval(tick, wanted);
  };
  const waitForMidnight = () => {
    midnight = timers.setTimeout(() => {
      shell.getState().setNow(timers.now());
      waitForMidnight();
    }, msUntilNextMidnight(timers.now()));
  };
  shell.getState().setNow(timers.now());
  follow();
  waitForMidnight();
  const stopMarks = app.subscribe((state, previous) => {
    if (state.externalMarks !== previous.externalMarks) follow();
  });
  const stopAges = shell.subscribe((state, previous) => {
    if (state.agesShown !== previous.agesShown) follow();
  });
  return () => {
    stopMarks();
    stopAges();
    if (ticking !== undefined) timers.clearInterval(ticking);
    timers.clearTimeout(midnight);
  };
}
