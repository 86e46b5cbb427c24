// The panel's write gate on the strict fake host: one write at a time, the
// checklist additions queued into one edit, uploads and writes waiting for
// each other, the banner holding writes back, and Keep mine sending the held
// edit over the file as it is after the re-read.
import { connectHost } from "../../host/bridge";
import { writeStore } from "../../store/write-store";
import type { EditTicketRequest, Ticket, TicketEdit, WriteResult } from "../../model/records";
import { refuse, StrictFakeHost } from "../../testing/fake-host";
import { indexedRow } from "../../testing/rows";
import { resetPageStores } from "../../testing/shell";
import { PanelController } from "./panel-controller";
import { checkEdit, descriptionEdit, removeItemEdit, renameItemEdit, titleEdit, type PanelEdit } from "./panel-edits";
import { INITIAL_PANEL, panelReducer, type PanelFields, type PanelState } from "./panel-state";
import { detail } from "./test-details";

interface Deferred {
  promise: Promise<void>;
  release: () => void;
}

function deferred(): Deferred {
  let release = () => {};
  const promise = new Promise<void>((resolve) => (release = resolve));
  return { promise, release };
}

let host: StrictFakeHost;
let state: PanelState;
let hash: number;
let fields: Partial<Ticket>;
let gate: Deferred | undefined;
let readGate: Deferred | undefined;
let conflictOnce: boolean;
const written: WriteResult[] = [];

function answer(): WriteResult {
  hash += 1;
  return { ticket: indexedRow("TW-1a", { contentHash: `h${hash}` }), generation: hash, changes: [] };
}

function setup(): PanelController {
  resetPageStores();
  state = INITIAL_PANEL;
  hash = 1;
  fields = {
    checklist: [
      { id: "a", text: "one", checked: false },
      { id: "b", text: "two", checked: false },
    ],
  };
  gate = undefined;
  readGate = undefined;
  conflictOnce = false;
  written.length = 0;
  host = new StrictFakeHost()
    .on("read_ticket", async () => {
      const read = detail("TW-1a", `h${hash}`, fields);
      if (readGate !== undefined) await readGate.promise;
      return read;
    })
    .on("edit_ticket", async () => {
      const wait = gate;
      if (wait !== undefined) await wait.promise;
      if (conflictOnce) {
        conflictOnce = false;
        hash += 1;
        refuse({
          code: "conflict",
          message: "TW-1a changed on disk.",
          recoverable: true,
          context: { ticketKey: "TW-1a" },
        });
      }
      return answer();
    })
    .on("attach_bytes", async () => {
      const wait = gate;
      if (wait !== undefined) await wait.promise;
      return { attachment: { id: "att" }, written: answer() };
    });
  connectHost(host);
  return new PanelController({
    projectId: "p",
    ticketKey: "TW-1a",
    dispatch: (action) => (state = panelReducer(state, action)),
    state: () => state,
    onWrite: (result) => written.push(result),
    onError: (error) => {
      throw new Error(error.message);
    },
  });
}

const edits = () => host.callsOf("edit_ticket").map((call) => call.args.request as EditTicketRequest);
const item = (id: string) => ({ id, text: id, checked: false });

afterEach(() => connectHost(undefined));

describe("one panel write at a time", () => {
  it("drops a second toggle made while the first is in flight", async () => {
    const panel = setup();
    await panel.read("open");
    gate = deferred();
    const first = panel.send(checkEdit("TW-1a", item("a"), true));
    await host.delivered();
    const second = await panel.send(checkEdit("TW-1a", item("b"), true));
    gate.release();
    expect(await first).toBe(true);
    expect(second).toBe(false);
    expect(edits().map((request) => request.edit)).toEqual([{ checklist: [{ itemId: "a", checked: true }] }]);
  });

  it("sends typed text made while a write is in flight after it, with the new hash", async () => {
    const panel = setup();
    await panel.read("open");
    gate = deferred();
    readGate = deferred();
    const first = panel.send(checkEdit("TW-1a", item("a"), true));
    await host.delivered();
    const renamed = panel.send(renameItemEdit("TW-1a", item("b"), "two, reworded"));
    gate.release();
    gate = undefined;
    // Still reading the first write's answer: the rename waits for it too.
    await host.delivered();
    expect(edits()).toHaveLength(1);
    readGate.release();
    readGate = undefined;
    expect(await first).toBe(true);
    expect(await renamed).toBe(true);
    expect(edits().map((request) => [request.expectedHash, request.edit])).toEqual([
      ["h1", { checklist: [{ itemId: "a", checked: true }] }],
      ["h2", { editChecklistItem: { itemId: "b", text: "two, reworded" } }],
    ]);
  });

  it("runs an Undo in the panel's turn, over its own later write's hash, and typed text waiting beside it still goes", async () => {
    const panel = setup();
    await panel.read("open");
    expect(await panel.send(checkEdit("TW-1a", item("a"), true))).toBe(true);
    const undo = writeStore.getState().toast!.undo!;
    gate = deferred();
    const second = panel.send(checkEdit("TW-1a", item("b"), true));
    await host.delivered();
    const renamed = panel.send(titleEdit("TW-1a", "Renamed", "Title"));
    const undone = undo() as Promise<unknown>;
    await host.delivered();
    // Neither goes while the second write is out.
    expect(edits()).toHaveLength(2);
    gate.release();
    gate = undefined;
    await Promise.all([second, renamed, undone]);
    await host.idle();
    const sent = edits().map((request) => [request.expectedHash, request.edit]);
    expect(sent.slice(0, 2)).toEqual([
      ["h1", { checklist: [{ itemId: "a", checked: true }] }],
      ["h2", { checklist: [{ itemId: "b", checked: true }] }],
    ]);
    // The undo and the rename, one after the other, each over the hash the write before it gave.
    expect(sent.slice(2).map(([, edit]) => edit)).toEqual(
      expect.arrayContaining([{ checklist: [{ itemId: "a", checked: false }] }, { title: "Renamed" }]),
    );
    expect(sent.slice(2).map(([expected]) => expected)).toEqual(["h3", "h4"]);
  });

  it("queues three additions behind a write and sends them in one edit after it, with the new hash", async () => {
    const panel = setup();
    await panel.read("open");
    gate = deferred();
    const first = panel.send(checkEdit("TW-1a", item("a"), true));
    await host.delivered();
    panel.addItems(["x"]);
    panel.addItems(["y"]);
    panel.addItems(["z"]);
    gate.release();
    gate = undefined;
    await first;
    await host.idle();
    expect(edits().map((request) => [request.expectedHash, request.edit])).toEqual([
      ["h1", { checklist: [{ itemId: "a", checked: true }] }],
      ["h2", { addChecklistItems: ["x", "y", "z"] }],
    ]);
  });

  it("keeps checklist additions queued behind a write while typed text waits for it too, and sends both", async () => {
    const panel = setup();
    await panel.read("open");
    gate = deferred();
    const first = panel.send(checkEdit("TW-1a", item("a"), true));
    await host.delivered();
    panel.addItems(["x"]);
    const renamed = panel.send(renameItemEdit("TW-1a", item("b"), "two, reworded"));
    gate.release();
    gate = undefined;
    expect(await first).toBe(true);
    expect(await renamed).toBe(true);
    await host.idle();
    expect(edits().map((request) => [request.expectedHash, request.edit])).toEqual([
      ["h1", { checklist: [{ itemId: "a", checked: true }] }],
      ["h2", { editChecklistItem: { itemId: "b", text: "two, reworded" } }],
      ["h3", { addChecklistItems: ["x"] }],
    ]);
    expect(panel.waitingItems).toEqual([]);
  });

  it("lets an edit wait for an upload in flight, then sends it with the hash the upload left", async () => {
    const panel = setup();
    await panel.read("open");
    gate = deferred();
    const upload = panel.upload({
      kind: "bytes",
      file: { name: "a.txt", arrayBuffer: async () => new ArrayBuffer(1) },
    });
    await host.delivered();
    const edit = panel.send(checkEdit("TW-1a", item("a"), true));
    await host.delivered();
    expect(edits()).toEqual([]);
    gate.release();
    gate = undefined;
    await upload;
    expect(await edit).toBe(true);
    expect(edits().map((request) => request.expectedHash)).toEqual(["h2"]);
  });
});

describe("a conflict", () => {
  it("holds the edit in the banner, sends nothing more, keeps queued items, and Keep mine sends it with the re-read hash", async () => {
    const panel = setup();
    await panel.read("open");
    conflictOnce = true;
    expect(await panel.send(checkEdit("TW-1a", item("a"), true))).toBe(false);
    expect(state.conflict?.edit).toEqual({ checklist: [{ itemId: "a", checked: true }] });
    // The refusal raised no toast of its own: the banner shows it.
    expect(writeStore.getState().toast).toBeUndefined();

    expect(await panel.send(checkEdit("TW-1a", item("b"), true))).toBe(false);
    panel.addItems(["later"]);
    await host.idle();
    expect(edits()).toHaveLength(1);

    expect(await panel.keepMine()).toBe(true);
    await host.idle();
    expect(state.conflict).toBeUndefined();
    expect(
      edits()
        .slice(1)
        .map((request) => [request.expectedHash, request.edit]),
    ).toEqual([
      ["h2", { checklist: [{ itemId: "a", checked: true }] }],
      ["h3", { addChecklistItems: ["later"] }],
    ]);
  });

  it.each(["Keep mine", "Reload file"])("adds checklist items refused with the file once, after %s", async (choice) => {
    const panel = setup();
    await panel.read("open");
    conflictOnce = true;
    panel.addItems(["once"]);
    await host.idle();
    expect(state.conflict?.edit).toEqual({ addChecklistItems: ["once"] });
    if (choice === "Keep mine") await panel.keepMine();
    else await panel.reload();
    await host.idle();
    expect(state.conflict).toBeUndefined();
    expect(edits().map((request) => request.edit)).toEqual([
      { addChecklistItems: ["once"] },
      { addChecklistItems: ["once"] },
    ]);
  });

  it.each<{ typed: string; change: PanelEdit; fields?: PanelFields; held?: TicketEdit }>([
    { typed: "a checklist rename", change: renameItemEdit("TW-1a", item("b"), "two, reworded") },
    { typed: "a comment edit", change: { edit: { editComment: { eventId: "e1", text: "reworded" } } } },
    { typed: "a title", change: titleEdit("TW-1a", "My title", ""), fields: { titleDraft: "My title" } },
    {
      typed: "a description",
      change: descriptionEdit("TW-1a", "My words", ""),
      fields: { descriptionDraft: "My words" },
    },
    // Never sent, a new comment stays in the composer and is not held.
    { typed: "a new comment", change: { edit: { comment: "hello" } }, held: {} },
  ])("holds $typed that waited for a write the banner refused, and Keep mine sends it", async (c) => {
    const panel = setup();
    await panel.read("open");
    gate = deferred();
    conflictOnce = true;
    const refused = panel.send(checkEdit("TW-1a", item("a"), true));
    await host.delivered();
    // The editor closes as the text goes; it waits for the write in flight.
    if (c.fields !== undefined) state = panelReducer(state, { type: "fields", fields: c.fields });
    const typed = panel.send(c.change);
    gate.release();
    gate = undefined;
    expect(await refused).toBe(false);
    expect(await typed).toBe(false);
    await host.idle();
    expect(edits()).toHaveLength(1);
    const held = c.held ?? c.change.edit;
    expect(state.conflict?.edit).toEqual({ checklist: [{ itemId: "a", checked: true }], ...held });
    if (held.description !== undefined) expect(state).toMatchObject({ editing: true, descriptionDraft: "My words" });

    expect(await panel.keepMine()).toBe(true);
    expect(edits()[1]?.edit).toEqual({ checklist: [{ itemId: "a", checked: true }], ...held });
  });

  it("Reload file drops the held edit and shows the file", async () => {
    const panel = setup();
    await panel.read("open");
    conflictOnce = true;
    await panel.send(checkEdit("TW-1a", item("a"), true));
    await panel.reload();
    expect(state.conflict).toBeUndefined();
    expect(edits()).toHaveLength(1);
  });
});

describe("a conflict on a command of its own", () => {
  // A re-attach or a new reference is no edit "Keep mine" could send again,
  // and a chosen file's token is spent: the toast says what did not happen.
  it.each([
    {
      what: "a re-attach",
      command: "reattach_attachment",
      run: (panel: PanelController) => panel.reattach("att_1-shot.png", "shot.png"),
      told: "shot.png was not re-attached. Re-attach it to try again.",
    },
    {
      what: "a new reference",
      command: "add_chosen_reference",
      run: (panel: PanelController) => panel.addReference(),
      told: "plan.md was not added as a reference. Choose it again to add it.",
    },
  ])("offers no Keep mine for $what, says so, and reads the file again", async ({ command, run, told }) => {
    const panel = setup();
    host.on("choose_reference", () => [{ token: "t-1", name: "plan.md", size: 4 }]);
    host.on(command, () => {
      hash += 1;
      refuse({
        code: "conflict",
        message: "TW-1a changed on disk.",
        recoverable: true,
        context: { ticketKey: "TW-1a" },
      });
    });
    await panel.read("open");
    await run(panel);
    await host.idle();
    expect(state.conflict).toBeUndefined();
    const toast = writeStore.getState().toast;
    expect(toast).toMatchObject({ message: `TW-1a changed on disk. ${told}`, tone: "danger" });
    expect(toast?.retry).toBeUndefined();
    expect(toast?.review).toBeUndefined();
    expect(state.detail?.contentHash).toBe("h2");
    // Nothing stands in the way of the next write.
    expect(await panel.send(checkEdit("TW-1a", item("a"), true))).toBe(true);
    expect(edits().map((request) => request.expectedHash)).toEqual(["h2"]);
  });
});

describe("Undo of a panel write", () => {
  it("sends the inverse with the answer's hash; a removal after an item without id offers none", async () => {
    const panel = setup();
    fields = {
      checklist: [
        { id: "a", text: "one", checked: false },
        { text: "hand", checked: false },
        { id: "c", text: "three", checked: false },
      ],
    };
    await panel.read("open");
    await panel.send(removeItemEdit("TW-1a", fields.checklist ?? [], "c")!);
    expect(writeStore.getState().toast).toMatchObject({ message: "TW-1a removed · three", undo: undefined });

    await panel.send(removeItemEdit("TW-1a", fields.checklist ?? [], "a")!);
    writeStore.getState().toast?.undo?.();
    await host.idle();
    expect(edits().at(-1)).toMatchObject({
      expectedHash: "h3",
      edit: { restoreChecklistItem: { text: "one", checked: false, after: null } },
    });
    expect(writeStore.getState().toast?.message).toBe("TW-1a restored · one");
  });
});

describe("the page's own writes made elsewhere", () => {
  const elsewhere = (key: string, contentHash: string) => writeStore.getState().wrote(indexedRow(key, { contentHash }));

  it("reads the file after a write of this ticket the panel did not make, once per new hash, and not after its own", async () => {
    const panel = setup();
    const stop = panel.followWrites();
    await panel.read("open");
    const reads = () => host.callsOf("read_ticket").length;

    await panel.send(checkEdit("TW-1a", item("a"), true));
    await host.idle();
    expect(reads()).toBe(2); // the open read and the one after its own write

    hash += 1; // the palette wrote the file: h3
    elsewhere("TW-1a", "h3");
    elsewhere("TW-1a", "h3");
    elsewhere("TW-9z", "h9");
    await host.idle();
    expect(reads()).toBe(3);
    expect(state.detail?.contentHash).toBe("h3");
    elsewhere("TW-1a", "h3");
    await host.idle();
    expect(reads()).toBe(3);

    stop();
    hash += 1;
    elsewhere("TW-1a", "h4");
    await host.idle();
    expect(reads()).toBe(3);
    // The next edit names the hash the page wrote last, not the one before.
    await panel.send(checkEdit("TW-1a", item("b"), true));
    expect(edits().at(-1)?.expectedHash).toBe("h3");
  });
});

describe("an edit right after a write the panel did not send", () => {
  // The user clicks while the panel still reads the file that write left.
  it.each([
    {
      door: "the page elsewhere",
      write: async () => {
        hash += 1;
        writeStore.getState().wrote(indexedRow("TW-1a", { contentHash: `h${hash}` }));
      },
    },
    {
      door: "a toast's Undo",
      write: async () => {
        writeStore.getState().toast?.undo?.();
      },
    },
  ])("waits for that read and goes over the file as written ($door)", async ({ write }) => {
    const panel = setup();
    const stop = panel.followWrites();
    await panel.read("open");
    await panel.send(checkEdit("TW-1a", item("a"), true));
    readGate = deferred();
    const reads = host.callsOf("read_ticket").length;
    await write(); // the file is at h3 now
    await vi.waitFor(() => expect(host.callsOf("read_ticket").length).toBeGreaterThan(reads));
    const sent = panel.send(checkEdit("TW-1a", item("b"), true));
    await host.delivered();
    readGate.release();
    readGate = undefined;
    expect(await sent).toBe(true);
    expect(edits().at(-1)).toMatchObject({ expectedHash: "h3", edit: { checklist: [{ itemId: "b", checked: true }] } });
    stop();
  });
});

describe("Keep mine of a held draft", () => {
  it("sends the title and description as they are now, and closes the editor once written", async () => {
    const panel = setup();
    await panel.read("open");
    state = panelReducer(state, { type: "fields", fields: { editing: true, descriptionDraft: "Half" } });
    hash += 1;
    await panel.read("external");
    expect(state.conflict?.edit).toEqual({ description: "Half" });
    state = panelReducer(state, {
      type: "fields",
      fields: { descriptionDraft: "Half and the rest", titleDraft: "New" },
    });

    expect(await panel.keepMine()).toBe(true);
    expect(edits().map((request) => [request.expectedHash, request.edit])).toEqual([
      ["h2", { description: "Half and the rest", title: "New" }],
    ]);
    expect([state.conflict, state.editing]).toEqual([undefined, false]);
  });

  it("keeps a refused comment with the banner, out of the composer, and posts it once", async () => {
    const panel = setup();
    await panel.read("open");
    conflictOnce = true;
    expect(await panel.send({ edit: { comment: "Held" } })).toBe(false);
    await host.idle();
    expect([state.conflict?.edit, state.composerText]).toEqual([{ comment: "Held" }, ""]);
    state = panelReducer(state, { type: "fields", fields: { composerText: "Typed meanwhile" } });
    expect(await panel.keepMine()).toBe(true);
    expect(edits().map((request) => request.edit)).toEqual([{ comment: "Held" }, { comment: "Held" }]);
    expect([state.conflict, state.composerText]).toEqual([undefined, "Typed meanwhile"]);
  });

  it("opens the editor again with a refused description", async () => {
    const panel = setup();
    await panel.read("open");
    conflictOnce = true;
    expect(await panel.send({ edit: { description: "Mine" } })).toBe(false);
    await host.idle();
    expect([state.editing, state.descriptionDraft, state.conflict?.edit]).toEqual([
      true,
      "Mine",
      { description: "Mine" },
    ]);
  });
});
