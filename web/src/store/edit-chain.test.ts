import { connectHost } from "../host/bridge";
import { editTicket } from "../host/commands";
import { runWrite } from "./run-write";
import { createWriteStore, type WriteStore } from "./write-store";
import type { AppError, IndexedRow, TicketEdit } from "../model/records";
import { createAppStore, type AppStore } from "./app-store";
import { indexedRow } from "../testing/rows";
import { chainOp, type ChainDeps } from "./edit-chain";
import { TestDisk } from "../testing/test-disk";
import { moveChain, propertyChain, statusChain } from "./ticket-chains";
import { PATIENCE } from "../testing/patience";

const P = "p-1";
const hash = (n: number) => String(n).repeat(64);
const refused: AppError = { code: "io", message: "The disk is full", recoverable: true };

let disk: TestDisk;
let store: AppStore;
let writes: WriteStore;
let reviewed: { key: string; error: AppError; edit: TicketEdit }[];

function setUp(rows: IndexedRow[]) {
  disk = new TestDisk(rows);
  connectHost(disk.host());
  store = createAppStore({ activeProjectId: P, tickets: rows, generation: 1 });
  writes = createWriteStore();
  reviewed = [];
}

function deps(): ChainDeps {
  return {
    store,
    editTicket,
    review: (key, error, edit) => reviewed.push({ key, error, edit }),
    now: () => Date.UTC(2026, 2, 1),
  };
}

afterEach(() => connectHost(undefined));

// Three unranked tickets and one below them: moving TW-4 under TW-2 ranks
// TW-1 and TW-2 first, then TW-4.
function manualMove() {
  const rows = [
    indexedRow("TW-1", { contentHash: hash(1) }),
    indexedRow("TW-2", { contentHash: hash(2) }),
    indexedRow("TW-3", { contentHash: hash(3) }),
    indexedRow("TW-4", { contentHash: hash(4), status: "backlog" }),
  ];
  setUp(rows);
  const chain = moveChain(
    P,
    rows[3] as IndexedRow,
    {
      status: "todo",
      rank: "a2",
      backfill: [
        { key: "TW-1", rank: "a0" },
        { key: "TW-2", rank: "a1" },
      ],
    },
    new Map(rows.map((row) => [row.key, row])),
  );
  if (chain === undefined) throw new Error("the move changes something");
  return { rows, chain };
}

describe("an edit chain", () => {
  it("writes the backfill first and the ticket last, and Undo sends the inverses in the same order", async () => {
    const { chain } = manualMove();
    await runWrite(chainOp(chain, deps()), writes);
    expect(disk.writes.map((write) => [write.key, write.edit])).toEqual([
      ["TW-1", { rank: "a0" }],
      ["TW-2", { rank: "a1" }],
      ["TW-4", { status: "todo", rank: "a2" }],
    ]);
    const toast = writes.getState().toast;
    expect(toast?.message).toBe("TW-4 → Todo");
    const answered = ["TW-1", "TW-2", "TW-4"].map((key) => disk.rows.get(key)?.contentHash);
    expect(store.getState().tickets.map((row) => row.contentHash)).toEqual([
      answered[0],
      answered[1],
      hash(3),
      answered[2],
    ]);

    toast?.undo?.();
    await vi.waitFor(() => expect(disk.writes).toHaveLength(6), PATIENCE);
    expect(disk.writes.slice(3).map((write) => [write.key, write.expectedHash, write.edit])).toEqual([
      ["TW-1", answered[0], { rank: null }],
      ["TW-2", answered[1], { rank: null }],
      ["TW-4", answered[2], { status: "backlog", rank: null }],
    ]);
    await vi.waitFor(() => expect(writes.getState().toast?.message).toBe("TW-4 back in Backlog"), PATIENCE);
    expect(writes.getState().toast?.undo).toBeUndefined();
    expect(disk.content("TW-4")).toEqual({ ...indexedRow("TW-4", { status: "backlog" }), contentHash: undefined });
  });

  it.each([0, 1, 2])(
    "refused at write %i takes back the earlier writes, last first, with the hashes they returned",
    async (at) => {
      const { rows, chain } = manualMove();
      disk.refusals.set(at, refused);
      // The take-backs may fail too; the toast still names the first refusal.
      if (at === 2) disk.refusals.set(3, { code: "io", message: "Still full", recoverable: true });
      await runWrite(chainOp(chain, deps()), writes);

      const keys = ["TW-1", "TW-2", "TW-4"];
      const made = disk.writes.slice(0, at);
      const takenBack = disk.writes.slice(at + 1);
      expect(disk.writes[at]?.key).toBe(keys[at]);
      expect(takenBack.map((write) => write.key)).toEqual(made.map((write) => write.key).reverse());
      for (const write of takenBack) {
        expect(write.edit).toEqual({ rank: null });
      }
      const toast = writes.getState().toast;
      expect(toast?.tone).toBe("danger");
      expect(toast?.message).toContain("TW-4 could not be moved. The disk is full");
      expect(toast?.undo).toBeUndefined();
      // Each file taken back holds what it held before; the page shows the disk.
      for (const row of rows) {
        if (at === 2 && row.key === "TW-2") continue;
        expect(disk.content(row.key)).toEqual({ ...row, contentHash: undefined });
      }
      const shown = new Map(store.getState().tickets.map((row) => [row.key, row]));
      for (const key of ["TW-1", "TW-3", "TW-4"])
        expect(shown.get(key)?.contentHash).toBe(disk.rows.get(key)?.contentHash);
    },
  );

  it("hands the take-back's hash to Retry, so a second try goes through", async () => {
    const { chain } = manualMove();
    disk.refusals.set(1, refused);
    await runWrite(chainOp(chain, deps()), writes);
    const retry = writes.getState().toast?.retry;
    retry?.();
    await vi.waitFor(() => expect(writes.getState().toast?.message).toBe("TW-4 → Todo"), PATIENCE);
    expect(disk.rows.get("TW-4")).toMatchObject({ status: "todo", rank: "a2" });
  });

  it("shows every entry at once and puts the rows back on a failure", async () => {
    const { rows, chain } = manualMove();
    disk.refusals.set(0, refused);
    const pending = runWrite(chainOp(chain, deps()), writes);
    expect(store.getState().tickets.map((row) => (row.state === "indexed" ? row.rank : ""))).toEqual([
      "a0",
      "a1",
      undefined,
      "a2",
    ]);
    await pending;
    expect(store.getState().tickets).toEqual(rows);
  });

  it("on a conflict offers the ticket with the edit held, and no Retry", async () => {
    const row = indexedRow("TW-1", { contentHash: hash(1) });
    setUp([row]);
    disk.rows.set("TW-1", { ...row, contentHash: hash(9) });
    const chain = statusChain(P, row, "done");
    await runWrite(chainOp(chain!, deps()), writes);
    const toast = writes.getState().toast;
    expect(toast?.tone).toBe("danger");
    expect(toast?.retry).toBeUndefined();
    toast?.review?.();
    expect(reviewed).toEqual([
      { key: "TW-1", error: expect.objectContaining({ code: "conflict" }), edit: { status: "done" } },
    ]);
  });
});

describe("the chains of the views", () => {
  const row = indexedRow("TW-7", { status: "todo", rank: "a5", due: "2026-03-04" });
  const rows = new Map([
    ["TW-7", row],
    ["TW-8", indexedRow("TW-8", { rank: "a1" })],
  ]);

  it.each([
    ["the same status", { status: "todo" as const }],
    ["the same rank", { rank: "a5" }],
    ["a backfill that gives rows the keys they have", { backfill: [{ key: "TW-8", rank: "a1" }] }],
    ["a backfill of a row that is gone", { backfill: [{ key: "TW-99", rank: "a1" }] }],
  ])("send nothing for a move to %s", (_, move) => {
    expect(moveChain(P, row, move, rows)).toBeUndefined();
  });

  it("word a move within the column and its inverse", () => {
    const chain = moveChain(P, row, { rank: "a9" }, rows);
    expect(chain).toMatchObject({
      edit: { rank: "a9" },
      inverse: { rank: "a5" },
      toast: "TW-7 moved",
      inverseToast: "TW-7 back where it was",
    });
  });

  it("clear a property with null and give the old value back", () => {
    expect(propertyChain(P, row, "due", null)).toMatchObject({
      optimistic: { due: undefined },
      edit: { due: null },
      inverse: { due: "2026-03-04" },
      toast: "TW-7 Due cleared",
      inverseToast: "TW-7 Due → 2026-03-04",
    });
    expect(propertyChain(P, row, "due", "2026-03-04")).toBeUndefined();
    expect(propertyChain(P, row, "estimate", "")).toBeUndefined();
  });
});
