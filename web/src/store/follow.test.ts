// The store's followers of the program, against the strict fake host: the
// project events, the repair of a gap and the rebase after an engine restart.
import { connectHost } from "../host/bridge";
import { PROJECT_EVENT, updateProjectTheme } from "../host/commands";
import type { ProjectSnapshot, TicketRow } from "../model/records";
import { refuse, StrictFakeHost } from "../testing/fake-host";
import { changed, keys, project, snapshot } from "../testing/fixtures";
import { indexedRow } from "../testing/rows";
import { createAppStore, type AppStore } from "./app-store";
import { followGapRepair } from "./gap-repair";
import { followProjectEvents } from "./project-events";
import { followEngineRestarts } from "./rebase";
import { rowByKey } from "./row-list";

let host: StrictFakeHost;
let store: AppStore;
const stops: (() => unknown)[] = [];

function gate<T>(): { promise: Promise<T>; open: (value: T) => void } {
  let open: (value: T) => void = () => {};
  const promise = new Promise<T>((resolve) => {
    open = resolve;
  });
  return { promise, open };
}

async function start(sequence: number, rows: TicketRow[] = [indexedRow("TW-1"), indexedRow("TW-2")]): Promise<void> {
  host = new StrictFakeHost();
  connectHost(host);
  store = createAppStore({ projects: [project("a"), project("b", { order: 1 })] });
  store.getState().setActiveProjectId("a");
  store.getState().applySnapshot(snapshot("a", sequence, rows));
  stops.push(await followProjectEvents(store), followGapRepair(store), followEngineRestarts(store));
}

afterEach(async () => {
  for (const stop of stops.splice(0)) await stop();
  connectHost(undefined);
});

const titleOf = (key: string) => (rowByKey(store.getState().tickets, key) as { title?: string } | undefined)?.title;

describe("the repair of a gap", () => {
  it("asks for one resume rebuild and takes its snapshot in place of the missed events", async () => {
    await start(4);
    host.on("rebuild_index", () => snapshot("a", 10, [indexedRow("TW-1"), indexedRow("TW-8", { title: "From disk" })]));
    host.emit(PROJECT_EVENT, changed("a", 5, "TW-5"));
    host.emit(PROJECT_EVENT, changed("a", 7, "TW-7"));
    host.emit(PROJECT_EVENT, changed("a", 8, "TW-8"));
    await host.idle();
    expect(host.callsOf("rebuild_index").map((call) => call.args)).toEqual([{ projectId: "a", reason: "resume" }]);
    expect(keys(store.getState().tickets)).toEqual(["TW-1", "TW-8"]);
    expect(titleOf("TW-8")).toBe("From disk");
    expect(store.getState()).toMatchObject({ lastSequence: 10, reconciling: false, loading: false });
  });

  it("shows a failed repair as the error and stops repairing", async () => {
    await start(4);
    host.on("rebuild_index", () => refuse({ code: "project_unavailable", message: "gone", recoverable: true }));
    host.emit(PROJECT_EVENT, changed("a", 9, "TW-9"));
    await host.idle();
    expect(store.getState()).toMatchObject({
      reconciling: false,
      loading: false,
      error: { code: "project_unavailable" },
    });
  });

  it("drops an answer that comes after another project was opened", async () => {
    await start(4);
    const answer = gate<ProjectSnapshot>();
    host.on("rebuild_index", () => answer.promise);
    host.emit(PROJECT_EVENT, changed("a", 9, "TW-9"));
    await host.delivered();
    expect(host.callsOf("rebuild_index")).toHaveLength(1);
    store.getState().setActiveProjectId("b");
    store.getState().applySnapshot(snapshot("b", 2, [indexedRow("TW-20")]));
    answer.open(snapshot("a", 10, [indexedRow("TW-1")]));
    await host.idle();
    expect(store.getState()).toMatchObject({ activeProjectId: "b", lastSequence: 2 });
    expect(keys(store.getState().tickets)).toEqual(["TW-20"]);
  });

  it("gives up at once with no project open", async () => {
    await start(4);
    store.getState().setActiveProjectId(undefined);
    store.getState().setLoading(true);
    store.getState().applyEvent(changed("x", 5, "TW-5"));
    expect(store.getState()).toMatchObject({ reconciling: false, loading: false });
    expect(host.callsOf("rebuild_index")).toEqual([]);
  });
});

describe("the rebase after an engine restart", () => {
  it("takes the new engine's lower number as the base and applies only the held events above it", async () => {
    await start(40);
    const opened = gate<void>();
    host.on("update_project_theme", () => project("a", { theme: "plum" }));
    host.on("open_project", async () => {
      // The new engine starts and numbers from 1; its snapshot covers 1 and 2.
      host.emit(PROJECT_EVENT, changed("a", 2, indexedRow("TW-2", { title: "Covered by the snapshot" })));
      host.emit(PROJECT_EVENT, changed("a", 4, indexedRow("TW-4", { title: "Event 4" })));
      host.emit(PROJECT_EVENT, changed("a", 1, indexedRow("TW-1", { title: "Covered too" })));
      host.emit(PROJECT_EVENT, changed("a", 3, indexedRow("TW-3", { title: "Event 3" })));
      await opened.promise;
      return snapshot("a", 2, [indexedRow("TW-1", { title: "Disk" }), indexedRow("TW-2", { title: "Disk" })], 1);
    });
    await updateProjectTheme("a", "plum");
    await host.delivered();
    // Meanwhile the rows stay on screen and the events wait.
    expect(keys(store.getState().tickets)).toEqual(["TW-1", "TW-2"]);
    expect(store.getState().held).toHaveLength(4);

    opened.open();
    await host.idle();
    expect(store.getState()).toMatchObject({ lastSequence: 4, holds: 0, held: [], reconciling: false });
    expect(keys(store.getState().tickets)).toEqual(["TW-1", "TW-2", "TW-3", "TW-4"]);
    expect([titleOf("TW-1"), titleOf("TW-2"), titleOf("TW-3")]).toEqual(["Disk", "Disk", "Event 3"]);
    expect(host.callsOf("rebuild_index")).toEqual([]);

    // An outside edit after the restart arrives live.
    const count = store.getState().eventCount;
    host.emit(PROJECT_EVENT, changed("a", 5, indexedRow("TW-1", { title: "Edited from the command line" })));
    await host.idle();
    expect(titleOf("TW-1")).toBe("Edited from the command line");
    expect(store.getState().eventCount).toBe(count + 1);
  });

  it("applies the held events with the old numbering when the write was refused", async () => {
    await start(40);
    host.on("update_project_theme", () => {
      host.emit(PROJECT_EVENT, changed("a", 41, indexedRow("TW-1", { title: "Event 41" })));
      refuse({ code: "parse_failed", message: "not a theme", recoverable: true });
    });
    await expect(updateProjectTheme("a", "neon")).rejects.toMatchObject({ code: "parse_failed" });
    await host.idle();
    expect(titleOf("TW-1")).toBe("Event 41");
    expect(store.getState()).toMatchObject({ lastSequence: 41, holds: 0 });
    expect(host.callsOf("open_project")).toEqual([]);
  });

  it("starts the numbering from nothing when the fresh snapshot cannot be read", async () => {
    await start(40);
    host.on("update_project_theme", () => project("a"));
    host.on("open_project", () => refuse({ code: "io", message: "busy", recoverable: true }));
    await updateProjectTheme("a", "plum");
    await host.idle();
    host.emit(PROJECT_EVENT, changed("a", 1, indexedRow("TW-1", { title: "Event 1" })));
    await host.idle();
    expect(titleOf("TW-1")).toBe("Event 1");
    expect(store.getState().lastSequence).toBe(1);
  });

  it("leaves a project opened meanwhile alone, and a write of another project holds nothing", async () => {
    await start(40);
    const opened = gate<void>();
    host.on("update_project_theme", () => project("a"));
    host.on("open_project", async () => {
      await opened.promise;
      return snapshot("a", 0, []);
    });
    await updateProjectTheme("a", "plum");
    store.getState().setActiveProjectId("b");
    store.getState().applySnapshot(snapshot("b", 7, [indexedRow("TW-9")]));
    opened.open();
    await host.idle();
    expect(store.getState()).toMatchObject({ activeProjectId: "b", lastSequence: 7, holds: 0 });
    expect(keys(store.getState().tickets)).toEqual(["TW-9"]);

    await updateProjectTheme("a", "clay");
    await host.idle();
    expect(host.callsOf("open_project")).toHaveLength(1);
    expect(store.getState().holds).toBe(0);
  });
});
