import type { AppError, IndexedRow, Status, StreamEnvelope, WriteResult } from "../model/records";
import { createAppStore, type AppStore } from "./app-store";
import { showRowOptimistically } from "./optimistic";
import { rowByKey } from "./row-list";
import { refuse, StrictFakeHost, TextRefusal, type HostCall } from "../testing/fake-host";
import { indexedRow } from "../testing/rows";
import { connectHost } from "../host/bridge";
import { editTicket } from "../host/commands";
import { HELD_CHANGE_TEXT, runProjectWrite, runWrite, type WriteOp } from "./run-write";
import { toastButtons } from "./toasts";
import { createWriteStore, type WriteStore } from "./write-store";

const P = "p-1";
const hash = (n: number) => String(n).repeat(64).slice(0, 64);

// One ticket on a pretend disk: an edit is written only when it names the
// hash the file holds, as the program checks it.
class Disk {
  row: IndexedRow = indexedRow("TW-1", { contentHash: hash(1), status: "todo" });
  generation = 1;
  failure: AppError | TextRefusal | undefined;

  answer(call: HostCall): WriteResult {
    const request = call.args.request as { expectedHash: string; edit: { status: Status } };
    if (this.failure) {
      const failure = this.failure;
      this.failure = undefined;
      if (failure instanceof TextRefusal) throw failure;
      refuse(failure);
    }
    if (request.expectedHash !== this.row.contentHash) {
      refuse({ code: "conflict", message: "", recoverable: true, context: { ticketKey: "TW-1" } });
    }
    this.change({ status: request.edit.status });
    return { ticket: this.row, generation: this.generation, changes: [{ field: "status" }] };
  }

  change(fields: Partial<IndexedRow>): IndexedRow {
    this.generation += 1;
    this.row = { ...this.row, ...fields, contentHash: hash(this.generation) };
    return this.row;
  }
}

let host: StrictFakeHost;
let disk: Disk;
let store: AppStore;
let writes: WriteStore;

beforeEach(() => {
  disk = new Disk();
  host = new StrictFakeHost().on("edit_ticket", (call) => disk.answer(call));
  connectHost(host);
  store = createAppStore({ activeProjectId: P, tickets: [disk.row], generation: 1 });
  writes = createWriteStore();
});
afterEach(() => connectHost(undefined));

// An agent edits the file; the watcher's event reaches the page.
function changedOutside(): IndexedRow {
  const outside = disk.change({ title: "Edited by an agent" });
  const envelope: StreamEnvelope = {
    contractVersion: 1,
    sequence: store.getState().lastSequence + 1,
    projectId: P,
    emittedAt: "2026-01-10T08:00:00.000Z",
    event: {
      type: "ticketChanged",
      data: { ticket: outside, source: "external", coalescedEvents: 1, detectedInMs: 3 },
    },
  };
  store.getState().applyEvent(envelope);
  return outside;
}

const shown = () => rowByKey(store.getState().tickets, "TW-1") as IndexedRow;
const sentHashes = () =>
  host.callsOf("edit_ticket").map((call) => (call.args.request as { expectedHash: string }).expectedHash);

// A status change as the board makes it: shown at once, written with the
// hash the page last read, its Undo the inverse change without an Undo of its own.
function statusOp(status: Status, extra: Partial<WriteOp> = {}, undoable = true): WriteOp {
  const row = shown();
  const expectedHash = row.contentHash;
  return {
    path: row.relativePath,
    apply: () => showRowOptimistically({ ...row, status }, store),
    write: () => editTicket({ projectId: P, ticketKey: "TW-1", expectedHash, edit: { status } }),
    onWritten: (result) => store.getState().applyLocalWrite(result.ticket, result.generation),
    toast: () => `TW-1 moved to ${status}`,
    undo: undoable ? () => statusOp(row.status as Status, {}, false) : undefined,
    ...extra,
  };
}

function press(label: string): void {
  const toast = writes.getState().toast;
  if (!toast) throw new Error("no toast");
  const button = toastButtons(toast, writes).find((candidate) => candidate.label === label);
  if (!button) throw new Error(`no ${label} button`);
  button.run();
}

const buttonLabels = () => {
  const toast = writes.getState().toast;
  return toast ? toastButtons(toast, writes).map((button) => button.label) : [];
};

describe("runWrite", () => {
  it("shows the change at once, applies the answer, and offers an Undo one level deep", async () => {
    const running = runWrite(statusOp("done"), writes);
    expect(shown().status).toBe("done");
    expect(writes.getState()).toMatchObject({ inFlight: 1, writing: ".tarnwick/tickets/TW-1/ticket.md" });
    const result = await running;
    expect(result?.ticket.contentHash).toBe(hash(2));
    expect(shown()).toBe(result?.ticket);
    expect(writes.getState()).toMatchObject({ inFlight: 0, settled: ".tarnwick/tickets/TW-1/ticket.md", settledAt: 1 });
    expect(writes.getState().toast).toMatchObject({ id: 1, message: "TW-1 moved to done", tone: "default" });
    expect(buttonLabels()).toEqual(["Undo"]);

    press("Undo");
    await host.idle();
    expect(shown().status).toBe("todo");
    expect(sentHashes()).toEqual([hash(1), hash(2)]);
    expect(writes.getState().toast).toMatchObject({ id: 2, message: "TW-1 moved to todo" });
    expect(buttonLabels()).toEqual([]);
  });

  it("takes the change back on a failure and offers a Retry that applies it again", async () => {
    disk.failure = { code: "io", message: "Saving ticket failed", recoverable: true, context: { cause: "readOnly" } };
    await expect(runWrite(statusOp("done", { failure: () => "Could not move TW-1" }), writes)).resolves.toBeUndefined();
    expect(shown().status).toBe("todo");
    expect(writes.getState()).toMatchObject({ inFlight: 0, settledAt: 0 });
    expect(writes.getState().toast).toMatchObject({
      tone: "danger",
      message:
        "Could not move TW-1. Give yourself write access to it and to its folder, then try again. The file was left as it was.",
    });
    expect(buttonLabels()).toEqual(["Retry"]);

    press("Retry");
    expect(writes.getState().toast).toBeUndefined();
    expect(shown().status).toBe("done");
    await host.idle();
    expect(shown().contentHash).toBe(hash(2));
    expect(writes.getState().toast?.message).toBe("TW-1 moved to done");
  });

  it.each([
    {
      name: "with a review",
      review: true,
      message: `TW-1 changed on disk. Your version was not written over it. ${HELD_CHANGE_TEXT}`,
      buttons: ["Open ticket"],
    },
    {
      name: "without one",
      review: false,
      message: "TW-1 changed on disk. Your version was not written over it.",
      buttons: [],
    },
  ])("answers a conflict $name with the conflict text and no Retry", async ({ review, message, buttons }) => {
    const reviewed: AppError[] = [];
    const op = statusOp("done", review ? { review: (error) => reviewed.push(error) } : {});
    disk.change({ title: "Changed elsewhere" });
    await runWrite(op, writes);
    expect(shown().status).toBe("todo");
    expect(writes.getState().toast).toMatchObject({ tone: "danger", message });
    expect(buttonLabels()).toEqual(buttons);
    if (review) {
      press("Open ticket");
      expect(reviewed.map((error) => error.code)).toEqual(["conflict"]);
      expect(writes.getState().toast).toBeUndefined();
    }
  });

  it("leaves everything to a caller that handles the error", async () => {
    disk.failure = { code: "io", message: "no", recoverable: true };
    await runWrite(statusOp("done", { handles: (error) => error.code === "io" }), writes);
    expect(shown().status).toBe("done");
    expect(writes.getState().inFlight).toBe(0);
    expect(writes.getState().toast).toBeUndefined();
  });

  it("keeps a row an event brought in while the write was out", async () => {
    disk.failure = { code: "io", message: "no", recoverable: true };
    const running = runWrite(statusOp("done"), writes);
    const outside = changedOutside();
    await running;
    expect(shown()).toBe(outside);
  });

  it("retries with the hash the write was built with, so a change made since takes the conflict path", async () => {
    disk.failure = { code: "io", message: "Saving ticket failed", recoverable: true };
    await runWrite(statusOp("done"), writes);
    // The page even shows the newer file: still, the retry must not write over it unseen.
    expect(changedOutside()).toBe(shown());
    press("Retry");
    await host.idle();
    expect(sentHashes()).toEqual([hash(1), hash(1)]);
    expect(shown().title).toBe("Edited by an agent");
    expect(writes.getState().toast?.message).toBe("TW-1 changed on disk. Your version was not written over it.");
    expect(buttonLabels()).toEqual([]);
  });

  it("shows a plain-text refusal as its text, and never rejects", async () => {
    disk.failure = new TextRefusal("invalid args `request` for command `edit_ticket`: missing field `edit`");
    await runWrite(statusOp("done"), writes);
    expect(writes.getState().toast?.message).toBe(
      "invalid args `request` for command `edit_ticket`: missing field `edit`.",
    );

    const thrown = runWrite({ write: () => Promise.reject(new Error("script fault")) }, writes);
    await expect(thrown).resolves.toBeUndefined();
    expect(writes.getState().toast?.message).toBe("script fault.");
    expect(writes.getState().inFlight).toBe(0);
  });
});

describe("runProjectWrite", () => {
  const reference = { id: P, name: "Plans" };

  it("writes the project file, applies the answer and raises its toast with Undo", async () => {
    const seen: string[] = [];
    const undo = () => seen.push("undo");
    const ok = await runProjectWrite(
      {
        message: "Theme changed",
        write: async () => reference,
        onWritten: (result) => seen.push(`written ${result.name}`),
        optimistic: (on) => seen.push(`optimistic ${on}`),
        undo,
      },
      { writes, setError: () => seen.push("error") },
    );
    expect(ok).toBe(true);
    expect(seen).toEqual(["optimistic true", "written Plans"]);
    expect(writes.getState()).toMatchObject({ inFlight: 0, settled: "tarnwick.yaml", settledAt: 1 });
    expect(writes.getState().toast).toMatchObject({ message: "Theme changed", tone: "default", undo });
  });

  it.each([
    { refusal: undefined, toast: undefined, banner: "The label ux is already defined in this project" },
    { refusal: "toast" as const, toast: "The label ux is already defined in this project", banner: undefined },
  ])("takes a refusal back and shows it (refusal $refusal)", async ({ refusal, toast, banner }) => {
    const seen: string[] = [];
    const errors: AppError[] = [];
    const error: AppError = {
      code: "parse_failed",
      message: "The label ux is already defined in this project",
      recoverable: true,
    };
    const ok = await runProjectWrite(
      {
        message: "Label added",
        write: () => Promise.reject(error),
        onWritten: () => seen.push("written"),
        optimistic: (on) => seen.push(`optimistic ${on}`),
        refusal,
      },
      { writes, setError: (e) => errors.push(e) },
    );
    expect(ok).toBe(false);
    expect(seen).toEqual(["optimistic true", "optimistic false"]);
    expect(writes.getState()).toMatchObject({ inFlight: 0, settledAt: 0 });
    expect(writes.getState().toast?.message).toBe(toast);
    expect(errors[0]?.message).toBe(banner);
  });
});
