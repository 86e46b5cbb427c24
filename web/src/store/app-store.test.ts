import { agentChange, changed, keys, project, rebuilt, removed, snapshot, unavailable } from "../testing/fixtures";
import { indexedRow, degradedRow } from "../testing/rows";
import { createAppStore, type AppStore } from "./app-store";
import { MARK_LIVE_MS } from "./marks";

const NOW = 1_000_000;

function opened(sequence = 4, rows = [indexedRow("TW-1"), indexedRow("TW-2")]): AppStore {
  const store = createAppStore({ projects: [project("a"), project("b", { order: 1 })] });
  store.getState().setActiveProjectId("a");
  store.getState().applySnapshot(snapshot("a", sequence, rows));
  return store;
}

describe("the sequence rules", () => {
  it("apply 5 and 6, open a gap at 8, drop 9 and 10, and take the repair's snapshot at 10", () => {
    const store = opened(4);
    const { applyEvent } = store.getState();
    applyEvent(changed("a", 5, "TW-5"), NOW);
    applyEvent(changed("a", 6, "TW-6"), NOW);
    expect(store.getState()).toMatchObject({ lastSequence: 6, reconciling: false, eventCount: 2 });

    applyEvent(changed("a", 8, "TW-8"), NOW);
    expect(store.getState()).toMatchObject({ lastSequence: 6, reconciling: true, loading: true });
    expect(keys(store.getState().tickets)).not.toContain("TW-8");

    applyEvent(changed("a", 9, "TW-9"), NOW);
    applyEvent(changed("a", 10, "TW-10"), NOW);
    expect(store.getState().lastSequence).toBe(6);
    expect(keys(store.getState().tickets)).toEqual(["TW-1", "TW-2", "TW-5", "TW-6"]);

    const repaired = [indexedRow("TW-1"), indexedRow("TW-10"), indexedRow("TW-9"), indexedRow("TW-8")];
    store.getState().applySnapshot(snapshot("a", 10, repaired));
    store.getState().setLoading(false);
    expect(store.getState()).toMatchObject({ lastSequence: 10, reconciling: false, loading: false });
    expect(keys(store.getState().tickets)).toEqual(["TW-1", "TW-8", "TW-9", "TW-10"]);
    applyEvent(changed("a", 10, "TW-11"), NOW);
    expect(store.getState().lastSequence).toBe(10);
  });

  it.each([
    {
      echo: "the repair's own index event",
      envelope: rebuilt("a", 11, snapshot("a", 10, [indexedRow("TW-1")], 3)),
      counted: true,
    },
    {
      echo: "another rebuild's index event",
      envelope: rebuilt("a", 11, snapshot("a", 9, [indexedRow("TW-1")], 2)),
      counted: false,
    },
    {
      echo: "the repair's event after another one",
      envelope: rebuilt("a", 12, snapshot("a", 10, [indexedRow("TW-1")], 3)),
      counted: false,
    },
  ])(
    "count $echo, kept during the repair, only when it follows the repair's snapshot with rows no older",
    ({ envelope, counted }) => {
      const store = opened(4);
      store.getState().applyEvent(changed("a", 6, "TW-6"), NOW);
      store.getState().applyEvent(envelope, NOW);
      expect(store.getState()).toMatchObject({ reconciling: true, lastSequence: 4, eventCount: 0 });

      store.getState().applySnapshot(snapshot("a", 10, [indexedRow("TW-1")], 3));
      expect(store.getState()).toMatchObject({ reconciling: false, lastSequence: counted ? 11 : 10 });
      store.getState().applyEvent(changed("a", 12, "TW-1", agentChange("codex")), NOW);
      // The next outside change is live, with its mark, or else a gap of its own.
      expect(store.getState().reconciling).toBe(!counted);
      expect(store.getState().externalMarks.has("TW-1")).toBe(counted);
    },
  );

  // A timeline of one lost event (5), as the engine numbers it. The gap (6)
  // asks for a rebuild, whose answer is the index as it stands, numbered 6 at
  // generation 6. The rebuild reads the sequence when it starts and announces
  // its rows with the next number; an outside change the watcher emits while
  // it runs takes a number before that. All of it may come before the answer.
  const before = indexedRow("TW-1", { title: "Changed by event 6" });
  const later = indexedRow("TW-2", { title: "Changed by event 7" });
  it.each([
    {
      what: "the rebuild's index event",
      during: [rebuilt("a", 7, snapshot("a", 6, [before, indexedRow("TW-2")], 7))],
      last: 7,
      titles: ["Changed by event 6", "Ticket TW-2"],
    },
    {
      what: "an outside change while the rebuild runs, then the rebuild's index event",
      during: [changed("a", 7, "TW-2", agentChange("codex")), rebuilt("a", 8, snapshot("a", 6, [before, later], 8))],
      last: 8,
      titles: ["Changed by event 6", "Changed by event 7"],
    },
    {
      what: "the rebuild's index event, then an outside change numbered before it",
      during: [rebuilt("a", 8, snapshot("a", 6, [before, later], 8)), changed("a", 7, "TW-2", agentChange("codex"))],
      last: 8,
      titles: ["Changed by event 6", "Changed by event 7"],
    },
  ])("apply $what, kept during the repair, after its answer: one gap, one repair", ({ during, last, titles }) => {
    const store = opened(4);
    const { applyEvent } = store.getState();
    applyEvent(changed("a", 6, "TW-1"), NOW);
    for (const envelope of during) applyEvent(envelope, NOW);
    expect(store.getState()).toMatchObject({ reconciling: true, lastSequence: 4, eventCount: 0 });
    expect(keys(store.getState().tickets)).toEqual(["TW-1", "TW-2"]);
    expect(store.getState().tickets[0]).toMatchObject({ title: "Ticket TW-1" });

    store.getState().applySnapshot(snapshot("a", 6, [before, indexedRow("TW-2")], 6), NOW);
    store.getState().setLoading(false);
    const repaired = store.getState();
    expect(repaired).toMatchObject({ reconciling: false, loading: false, lastSequence: last, generation: last });
    expect(repaired.eventCount).toBe(during.length);
    expect(repaired.tickets.map((row) => (row.state === "indexed" ? row.title : row.key))).toEqual(titles);
    expect(repaired.externalMarks.has("TW-2")).toBe(during.length > 1);

    // The next outside change is live, not a second gap.
    applyEvent(changed("a", last + 1, "TW-1"), NOW);
    expect(store.getState()).toMatchObject({ reconciling: false, loading: false, lastSequence: last + 1 });
    expect(store.getState().tickets[0]).toMatchObject({ title: `Changed by event ${last + 1}` });
  });

  it("keep lastSequence when a snapshot of the same project is behind it, and the marks and last event too", () => {
    const store = opened(4);
    store.getState().applyEvent(changed("a", 5, "TW-1", agentChange("codex")), NOW);
    const { lastEvent, externalMarks } = store.getState();
    store.getState().applySnapshot(snapshot("a", 2, [indexedRow("TW-1")], 7));
    expect(store.getState()).toMatchObject({ lastSequence: 5, generation: 7, lastEvent, externalMarks });
  });

  it("take a snapshot of another project as a fresh start, lower or not", () => {
    const store = opened(40);
    store.getState().applyEvent(changed("a", 41, "TW-1", agentChange("codex")), NOW);
    store.getState().applySnapshot(snapshot("b", 3, [indexedRow("TW-9")]));
    const state = store.getState();
    expect(state).toMatchObject({ activeProjectId: "b", lastSequence: 3, lastEvent: undefined });
    expect(state.externalMarks.size).toBe(0);
    expect(keys(state.tickets)).toEqual(["TW-9"]);
  });

  it("drop another project's events and duplicates, and apply nothing while a gap is repaired", () => {
    const store = opened(4);
    const before = store.getState();
    store.getState().applyEvent(changed("b", 5, "TW-7"), NOW);
    store.getState().applyEvent(changed("a", 4, "TW-7"), NOW);
    store.getState().applyEvent(changed("a", 3, "TW-7"), NOW);
    expect(store.getState()).toBe(before);
    store.getState().applyEvent(changed("a", 7, "TW-7"), NOW);
    const repairing = store.getState();
    store.getState().applyEvent(changed("a", 4, "TW-7"), NOW);
    store.getState().applyEvent(changed("b", 8, "TW-7"), NOW);
    expect(store.getState()).toBe(repairing);
    store.getState().applyEvent(changed("a", 5, "TW-7"), NOW);
    expect(store.getState()).toMatchObject({
      tickets: before.tickets,
      lastSequence: 4,
      eventCount: 0,
      reconciling: true,
    });
  });

  // The page's own opening and an outside write race: the snapshot read
  // before the write can come after the write's event.
  it.each([
    { snapshotRead: "before the write", sequence: 0, rows: [] as string[] },
    { snapshotRead: "after the write", sequence: 1, rows: ["TW-1"] },
  ])("keep an event that comes before the opened project's snapshot read $snapshotRead", ({ sequence, rows }) => {
    const store = createAppStore({ projects: [project("a")] });
    // As the page opens a project: loading until its snapshot is in.
    store.getState().setActiveProjectId("a");
    store.getState().setLoading(true);
    store.getState().applyEvent(changed("a", 1, "TW-1"), NOW);
    store.getState().applySnapshot(
      snapshot(
        "a",
        sequence,
        rows.map((key) => indexedRow(key)),
      ),
    );
    expect(keys(store.getState().tickets)).toEqual(["TW-1"]);
    expect(store.getState()).toMatchObject({ lastSequence: 1, deferred: [] });
  });

  it("take the rows a project announces after its opening failed", () => {
    const store = createAppStore({ projects: [project("a")] });
    store.getState().setActiveProjectId("a");
    store.getState().setLoading(false);
    store.getState().applyEvent(rebuilt("a", 1, snapshot("a", 1, [indexedRow("TW-1")], 2)), NOW);
    expect(keys(store.getState().tickets)).toEqual(["TW-1"]);
    expect(store.getState()).toMatchObject({ generation: 2, lastSequence: 1 });
  });

  it("reset everything of the old project when another is opened, and leave loading alone", () => {
    const store = opened(4);
    store.getState().applyEvent(changed("a", 6, "TW-7"), NOW);
    store.getState().setError({ code: "io", message: "m", recoverable: true });
    store.getState().setActiveProjectId("b");
    expect(store.getState()).toMatchObject({
      activeProjectId: "b",
      tickets: [],
      generation: 0,
      lastSequence: 0,
      reconciling: false,
      loading: true,
      externalMarks: new Map(),
    });
    expect(store.getState().error).toBeUndefined();
  });
});

describe("the four events", () => {
  it("ticketChanged puts the row in by key and marks it; marks past their time go", () => {
    const store = opened(4);
    store.getState().applyEvent(changed("a", 5, "TW-1", agentChange(undefined, "agent-7")), NOW);
    store.getState().applyEvent(changed("a", 6, "TW-10"), NOW + MARK_LIVE_MS);
    const { tickets, externalMarks, lastEvent } = store.getState();
    expect(keys(tickets)).toEqual(["TW-1", "TW-2", "TW-10"]);
    expect([...externalMarks]).toEqual([
      ["TW-10", { actorType: "unknown", actorLabel: "actor unknown", at: NOW + MARK_LIVE_MS }],
    ]);
    expect(lastEvent?.sequence).toBe(6);
  });

  it("ticketChanged clears the error; ticketRemoved takes the row and its mark", () => {
    const store = opened(4);
    store.getState().setError({ code: "io", message: "m", recoverable: true });
    store.getState().applyEvent(changed("a", 5, "TW-2", agentChange("codex")), NOW);
    expect(store.getState().error).toBeUndefined();
    store.getState().applyEvent(removed("a", 6, "TW-2"), NOW);
    expect(keys(store.getState().tickets)).toEqual(["TW-1"]);
    expect(store.getState().externalMarks.size).toBe(0);
  });

  it("indexRebuilt replaces the rows and generation, marks the project reachable, and keeps the marks", () => {
    const store = opened(4);
    store.getState().markProjectReachable("a", false);
    store.getState().applyEvent(changed("a", 5, "TW-1", agentChange("codex")), NOW);
    const marks = store.getState().externalMarks;
    store.getState().applyEvent(rebuilt("a", 6, snapshot("a", 99, [indexedRow("TW-3"), degradedRow("TW-1")], 9)), NOW);
    const state = store.getState();
    expect(keys(state.tickets)).toEqual(["TW-1", "TW-3"]);
    expect(state).toMatchObject({ generation: 9, lastSequence: 6, externalMarks: marks });
    expect(state.projects[0]?.reachable).toBe(true);
  });

  it("projectUnavailable marks the project unreachable and clears the error", () => {
    const store = opened(4);
    store.getState().setError({ code: "io", message: "m", recoverable: true });
    store.getState().applyEvent(unavailable("a", 5), NOW);
    expect(store.getState().projects.map((p) => p.reachable)).toEqual([false, true]);
    expect(store.getState()).toMatchObject({ lastSequence: 5, error: undefined });
  });

  it("applies events with no project open, as the repair of a gap expects", () => {
    const store = createAppStore();
    store.getState().applyEvent(changed("a", 1, "TW-1"), NOW);
    expect(store.getState().lastSequence).toBe(1);
  });
});

describe("rows", () => {
  it("stay sorted by the page's key order and keep the objects a change did not touch", () => {
    const rows = [indexedRow("TW-10a"), indexedRow("TW-9k"), indexedRow("TW-1")];
    const store = opened(0, rows);
    const before = store.getState().tickets;
    expect(keys(before)).toEqual(["TW-1", "TW-9k", "TW-10a"]);

    store.getState().applyEvent(changed("a", 1, "TW-9k"), NOW);
    const after = store.getState().tickets;
    expect(after[0]).toBe(before[0]);
    expect(after[2]).toBe(before[2]);
    expect(after[1]).not.toBe(before[1]);

    // A snapshot with the same rows as fresh objects keeps the old ones, and the list.
    store.getState().applySnapshot(
      snapshot(
        "a",
        1,
        after.map((row) => structuredClone(row)),
      ),
    );
    expect(store.getState().tickets).toBe(after);
  });

  it("take a local write in place, with its generation, without its mark and without touching the sequence", () => {
    const store = opened(4);
    store.getState().applyEvent(changed("a", 5, "TW-2", agentChange("codex")), NOW);
    store.getState().setError({ code: "io", message: "m", recoverable: true });
    const written = indexedRow("TW-2", { title: "Written here" });
    store.getState().applyLocalWrite(written, 12);
    const state = store.getState();
    expect(state.tickets[1]).toBe(written);
    expect(state).toMatchObject({ generation: 12, lastSequence: 5, externalMarks: new Map(), error: undefined });
  });

  it("review, removal and sweeps change nothing when there is nothing to do", () => {
    const store = opened(4);
    store.getState().applyEvent(changed("a", 5, "TW-1", agentChange("codex")), NOW);
    const state = store.getState();
    store.getState().reviewTicket("TW-2");
    store.getState().removeTicket("TW-9");
    store.getState().sweepMarks(NOW + MARK_LIVE_MS - 1);
    expect(store.getState()).toBe(state);
    store.getState().sweepMarks(NOW + MARK_LIVE_MS);
    expect(store.getState().externalMarks.size).toBe(0);
  });
});

describe("projects", () => {
  const ids = (store: AppStore) => store.getState().projects.map((p) => `${p.id}${p.order}`);

  it("reorder only by a full list of known ids, renumbering from 0", () => {
    const store = createAppStore({ projects: [project("a"), project("b", { order: 1 }), project("c", { order: 2 })] });
    const before = store.getState().projects;
    store.getState().reorderProjects(["c", "a"]);
    store.getState().reorderProjects(["c", "a", "x"]);
    store.getState().reorderProjects(["c", "a", "a"]);
    expect(store.getState().projects).toBe(before);
    store.getState().reorderProjects(["c", "a", "b"]);
    expect(ids(store)).toEqual(["c0", "a1", "b2"]);
  });

  it("upsert by order, a new record after others of its order, keeping records already in place", () => {
    const a = project("a");
    const store = createAppStore({ projects: [a, project("b", { order: 1 }), project("c", { order: 2 })] });
    store.getState().upsertProject(project("d", { order: 1 }));
    expect(ids(store)).toEqual(["a0", "b1", "d2", "c3"]);
    expect(store.getState().projects[0]).toBe(a);
    store.getState().upsertProject(project("c", { order: 0, name: "Renamed" }));
    expect(ids(store)).toEqual(["a0", "c1", "b2", "d3"]);
  });

  it("remove a project, and with the open one everything shown of it", () => {
    const store = opened(4);
    store.getState().applyEvent(changed("a", 5, "TW-1", agentChange("codex")), NOW);
    store.getState().removeProjectReference("b");
    expect(store.getState().activeProjectId).toBe("a");
    store.getState().upsertProject(project("b", { order: 0 }));
    store.getState().removeProjectReference("a");
    const state = store.getState();
    expect(ids(store)).toEqual(["b0"]);
    expect(state).toMatchObject({
      activeProjectId: undefined,
      tickets: [],
      lastEvent: undefined,
      externalMarks: new Map(),
    });
  });
});
