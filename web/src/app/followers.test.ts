import { createAppStore } from "../store/app-store";
import { createShellStore } from "../store/shell-store";
import { changed, project, removed, snapshot } from "../testing/fixtures";
import { indexedRow } from "../testing/rows";
import {
  followClock,
  followPanelSignals,
  followSettingsReads,
  followUnreachable,
  SETTINGS_READ_MS,
  type ClockTimers,
} from "./followers";

function openStore() {
  const app = createAppStore({ projects: [project("a")] });
  app.getState().setActiveProjectId("a");
  app.getState().applySnapshot(snapshot("a", 0, [indexedRow("TW-1"), indexedRow("TW-2")]));
  return app;
}

describe("the ticket panel's signals", () => {
  it("carry the event count of changes and removals of the open ticket only", () => {
    const app = openStore();
    const shell = createShellStore({ selectedKey: "TW-1" });
    const stop = followPanelSignals(app, shell);
    app.getState().applyEvent(changed("a", 1, "TW-2"));
    expect(shell.getState()).toMatchObject({ reloadSignal: 0, removedSignal: 0 });
    app.getState().applyEvent(changed("a", 2, "TW-1"));
    expect(shell.getState()).toMatchObject({ reloadSignal: 2, removedSignal: 0 });
    // A restarted engine numbers from 1 again; the count still moves on.
    app.getState().rebase(snapshot("a", 0, [...app.getState().tickets]));
    app.getState().applyEvent(changed("a", 1, "TW-1"));
    expect(shell.getState().reloadSignal).toBe(3);
    app.getState().applyEvent(removed("a", 2, "TW-1"));
    expect(shell.getState()).toMatchObject({ reloadSignal: 3, removedSignal: 4 });
    stop();
  });
});

describe("settings open beside the project's changes", () => {
  it("read the project file again on its events, one read at a time and one more for those that came meanwhile", async () => {
    const app = openStore();
    const shell = createShellStore();
    const ends: Array<() => void> = [];
    const stop = followSettingsReads(app, shell, () => new Promise<void>((resolve) => ends.push(resolve)));
    app.getState().applyEvent(changed("a", 1, "TW-1"));
    expect(ends).toHaveLength(0);
    shell.getState().setSettingsSection("labels");
    for (const sequence of [2, 3, 4]) app.getState().applyEvent(changed("a", sequence, "TW-2"));
    expect(ends).toHaveLength(1);
    ends[0]!();
    await vi.waitFor(() => expect(ends).toHaveLength(2));
    ends[1]!();
    await Promise.resolve();
    expect(ends).toHaveLength(2);
    stop();
  });
});

describe("settings open, with no event coming", () => {
  it("read the project file again every two seconds while they are open, and stop when they close", () => {
    const app = openStore();
    const shell = createShellStore();
    const ticks: Array<() => void> = [];
    const cleared: unknown[] = [];
    const timers: ClockTimers = {
      now: () => 0,
      setInterval: (run, ms) => {
        expect(ms).toBe(SETTINGS_READ_MS);
        ticks.push(run);
        return ticks.length;
      },
      clearInterval: (handle) => cleared.push(handle),
      setTimeout: () => 0,
      clearTimeout: () => undefined,
    };
    let reads = 0;
    const stop = followSettingsReads(app, shell, () => ((reads += 1), Promise.resolve()), timers);
    expect(ticks).toHaveLength(0);
    shell.getState().setSettingsSection("labels");
    expect(ticks).toHaveLength(1);
    ticks[0]!();
    expect(reads).toBe(1);
    shell.getState().setSettingsSection("general");
    expect(ticks).toHaveLength(1);
    shell.getState().setSettingsSection(undefined);
    expect(cleared).toEqual([1]);
    stop();
  });
});

describe("a project that stops being reachable", () => {
  it("drops an open creation form and a pending confirmation", () => {
    const app = openStore();
    const shell = createShellStore({ creation: "quick", pendingRemoval: "b" });
    const stop = followUnreachable(app, shell);
    app.getState().markProjectReachable("a", false);
    expect(shell.getState()).toMatchObject({ creation: "none", pendingRemoval: undefined });
    shell.getState().setCreation("full");
    app.getState().markProjectReachable("a", true);
    expect(shell.getState().creation).toBe("full");
    stop();
  });
});

describe("the clock", () => {
  function fakeTimers(start: number) {
    let now = start;
    const timers: { at: number; every?: number; run: () => void; id: number }[] = [];
    let next = 1;
    const api: ClockTimers = {
      now: () => now,
      setInterval: (run, ms) => (timers.push({ at: now + ms, every: ms, run, id: next }), next++),
      setTimeout: (run, ms) => (timers.push({ at: now + ms, run, id: next }), next++),
      clearInterval: (id) => timers.splice(timers.findIndex((timer) => timer.id === id) >>> 0, 1),
      clearTimeout: (id) => timers.splice(timers.findIndex((timer) => timer.id === id) >>> 0, 1),
    };
    const advance = (ms: number) => {
      const end = now + ms;
      for (;;) {
        const due = timers.filter((timer) => timer.at <= end).sort((a, b) => a.at - b.at)[0];
        if (!due) break;
        now = due.at;
        if (due.every) due.at += due.every;
        else timers.splice(timers.indexOf(due), 1);
        due.run();
      }
      now = end;
    };
    return { api, advance, pending: () => timers.length };
  }

  it("ticks each second while a mark lives, sweeps it after two minutes, then stops", () => {
    const start = new Date(2026, 2, 10, 12).getTime();
    const { api, advance, pending } = fakeTimers(start);
    const app = openStore();
    const shell = createShellStore();
    const stop = followClock(app, shell, api);
    expect(pending()).toBe(1); // midnight only
    app.getState().applyEvent(changed("a", 1, "TW-1"), start);
    advance(1000);
    expect(shell.getState().now).toBe(start + 1000);
    advance(119_000);
    expect(app.getState().externalMarks.size).toBe(0);
    expect(pending()).toBe(1);
    advance(5000);
    expect(shell.getState().now).toBe(start + 120_000);
    stop();
    expect(pending()).toBe(0);
  });

  it("moves each minute while ages are on screen, each second while a mark lives too, and not at all without either", () => {
    const start = new Date(2026, 2, 10, 12).getTime();
    const { api, advance, pending } = fakeTimers(start);
    const app = openStore();
    const shell = createShellStore({ now: start - 3_600_000 });
    const stop = followClock(app, shell, api);
    advance(600_000);
    expect(shell.getState().now).toBe(start); // set at start only
    expect(pending()).toBe(1); // midnight only

    // Shown: the clock starts from now, then moves each minute, not each second.
    const hideFeed = shell.getState().showAges();
    const hideRail = shell.getState().showAges();
    expect(shell.getState().now).toBe(start + 600_000);
    advance(59_999);
    expect(shell.getState().now).toBe(start + 600_000);
    advance(1);
    expect(shell.getState().now).toBe(start + 660_000);
    advance(240_000);
    expect(shell.getState().now).toBe(start + 900_000);

    // A mark makes it tick each second; once it is swept, each minute again.
    app.getState().applyEvent(changed("a", 1, "TW-1"), start + 900_000);
    advance(1000);
    expect(shell.getState().now).toBe(start + 901_000);
    advance(120_000);
    expect(app.getState().externalMarks.size).toBe(0);
    const swept = shell.getState().now;
    advance(swept + 59_999 - api.now());
    expect(shell.getState().now).toBe(swept);
    advance(1);
    expect(shell.getState().now).toBe(swept + 60_000);

    // Still shown by one part, it goes on; shown by none, it stops.
    hideFeed();
    hideFeed();
    advance(60_000);
    expect(shell.getState().now).toBe(swept + 120_000);
    hideRail();
    expect(pending()).toBe(1);
    advance(600_000);
    expect(shell.getState().now).toBe(swept + 120_000);
    stop();
    expect(pending()).toBe(0);
  });

  it("moves on a second after each local midnight", () => {
    const start = new Date(2026, 2, 10, 23, 59, 0).getTime();
    const { api, advance } = fakeTimers(start);
    const shell = createShellStore();
    const stop = followClock(openStore(), shell, api);
    advance(60_000);
    expect(shell.getState().now).toBe(start);
    advance(1000);
    expect(shell.getState().now).toBe(new Date(2026, 2, 11, 0, 0, 1).getTime());
    advance(86_400_000);
    expect(shell.getState().now).toBe(new Date(2026, 2, 12, 0, 0, 1).getTime());
    stop();
  });
});
