// Creating a ticket on the strict fake host: the provisional card under the
// next free key, the minted row in its place, the held files attached one
// after the other, Undo archiving, and a refused create taken back.
import { connectHost } from "../../host/bridge";
import type { HeldFile } from "../../host/commands";
import { writeStore } from "../../store/write-store";
import type { CreateTicketRequest, EditTicketRequest, TicketRow } from "../../model/records";
import { appStore } from "../../store/app-store";
import { refuse, StrictFakeHost } from "../../testing/fake-host";
import { project } from "../../testing/fixtures";
import { indexedRow } from "../../testing/rows";
import { resetPageStores } from "../../testing/shell";
import { pendingName, provisionalKeyOf, sendCreate, type CreateShell } from "./create-flow";

let host: StrictFakeHost;
let shell: CreateShell & { calls: string[] };

const hash = (n: number) => String(n).repeat(64).slice(0, 64);

function start(tickets: TicketRow[] = [indexedRow("TW-7b"), indexedRow("TW-41k")]) {
  resetPageStores();
  appStore.setState({ projects: [project("p")], activeProjectId: "p", generation: 3, tickets });
  host = new StrictFakeHost();
  connectHost(host);
  const calls: string[] = [];
  shell = {
    calls,
    close: () => calls.push("close"),
    focusCard: (key) => calls.push(`focus ${key}`),
    openTicket: (key) => calls.push(`open ${key}`),
    openHeld: (key) => calls.push(`held ${key}`),
    reopen: (request, held) => calls.push(`reopen ${[request.title, ...held.map(pendingName)].join(" + ")}`),
  };
}

function minted(request: CreateTicketRequest, key = "TW-42x") {
  return {
    ticket: indexedRow(key, { title: request.title, contentHash: hash(1) }),
    generation: 4,
    changes: [],
  };
}

const file = (name: string): HeldFile => ({
  kind: "bytes",
  file: { name, size: name.length, arrayBuffer: async () => new TextEncoder().encode(name).buffer as ArrayBuffer },
});

afterEach(() => connectHost(undefined));

describe("creating a ticket", () => {
  it("shows the card under the next key at once and swaps it for the minted row", async () => {
    start();
    expect(provisionalKeyOf()).toBe("TW-42");
    let seen: readonly TicketRow[] = [];
    host.on("create_ticket", (call) => {
      seen = appStore.getState().tickets;
      return minted(call.args.request as CreateTicketRequest);
    });
    await sendCreate(
      { title: "Ship it", checklist: [{ text: "a", checked: true }, { text: "b" }] },
      { openPanel: false, keepOpen: false, held: [] },
      shell,
    );

    const provisional = seen.find((row) => row.key === "TW-42");
    expect(provisional).toMatchObject({ id: "", contentHash: "", checkedCount: 1, checklistCount: 2 });
    expect(host.callsOf("create_ticket")[0]?.args.request).toEqual({
      projectId: "p",
      title: "Ship it",
      checklist: [{ text: "a", checked: true }, { text: "b" }],
    });
    expect(appStore.getState().tickets.map((row) => row.key)).toEqual(["TW-7b", "TW-41k", "TW-42x"]);
    expect(writeStore.getState().toast?.message).toBe("TW-42x created");
    expect(shell.calls).toEqual(["close", "focus TW-42", "focus TW-42x"]);
  });

  it("sends nothing before the project has loaded", async () => {
    start();
    appStore.setState({ generation: 0 });
    expect(provisionalKeyOf()).toBeUndefined();
    await sendCreate({ title: "x" }, { openPanel: false, keepOpen: false, held: [] }, shell);
    expect(host.calls).toEqual([]);
    expect(shell.calls).toEqual([]);
  });

  it("attaches held files in order, each naming the hash the answer before it gave, and goes on past a refusal", async () => {
    start();
    host.on("create_ticket", (call) => minted(call.args.request as CreateTicketRequest));
    let round = 1;
    host.on("attach_bytes", (call) => {
      if (call.attach?.fileName === "bad.png") {
        refuse({ code: "unsupported_media_type", message: "Not an image.", recoverable: true });
      }
      round += 1;
      return {
        attachment: { id: `a${round}`, file: `attachments/${call.attach?.fileName}`, name: "", mediaType: "", size: 1 },
        written: {
          ticket: indexedRow("TW-42x", { contentHash: hash(round), attachmentCount: round - 1 }),
          generation: 4 + round,
          changes: [],
        },
      };
    });
    await sendCreate(
      { title: "With files" },
      { openPanel: true, keepOpen: false, held: [file("one.txt"), file("bad.png"), file("two.txt")] },
      shell,
    );
    expect(host.callsOf("attach_bytes").map((call) => [call.attach?.fileName, call.attach?.expectedHash])).toEqual([
      ["one.txt", hash(1)],
      ["bad.png", hash(2)],
      ["two.txt", hash(2)],
    ]);
    expect(appStore.getState().tickets.find((row) => row.key === "TW-42x")?.contentHash).toBe(hash(3));
    expect(writeStore.getState().toast).toMatchObject({
      message: "bad.png was not attached to TW-42x. Not an image.",
      tone: "danger",
    });
    // The panel opens once the files are done, and the view was not asked to focus the card after.
    expect(shell.calls).toEqual(["close", "focus TW-42", "open TW-42x"]);
  });

  it("keeps the view open with Create more and focuses no card", async () => {
    start();
    host.on("create_ticket", (call) => minted(call.args.request as CreateTicketRequest));
    await sendCreate({ title: "More" }, { openPanel: false, keepOpen: true, held: [] }, shell);
    expect(shell.calls).toEqual([]);
  });

  it("undoes by archiving with the latest hash of the ticket, and keeps the file", async () => {
    start();
    host.on("create_ticket", (call) => minted(call.args.request as CreateTicketRequest));
    await sendCreate({ title: "Oops" }, { openPanel: false, keepOpen: false, held: [] }, shell);
    // An attachment (or an agent) changed the ticket after the create answered.
    appStore.getState().applyLocalWrite(indexedRow("TW-42x", { contentHash: hash(5) }), 9);
    host.on("edit_ticket", (call) => ({
      ticket: indexedRow("TW-42x", { archivedAt: "2026-03-02T10:00:00.000Z", contentHash: hash(6) }),
      generation: 10,
      changes: [],
      echo: call.args.request,
    }));
    writeStore.getState().toast?.undo?.();
    await host.idle();
    const request = host.callsOf("edit_ticket")[0]?.args.request as EditTicketRequest;
    expect(request).toEqual({ projectId: "p", ticketKey: "TW-42x", expectedHash: hash(5), edit: { archived: true } });
    expect(host.calls.map((call) => call.command)).not.toContain("delete_ticket");
    expect(writeStore.getState().toast?.message).toBe("TW-42x archived — v0 never deletes a ticket file");
  });

  it("takes the card back on a refusal and offers Retry", async () => {
    start();
    let fail = true;
    host.on("create_ticket", (call) => {
      if (fail) refuse({ code: "io", message: "Disk full.", recoverable: true });
      return minted(call.args.request as CreateTicketRequest);
    });
    await sendCreate({ title: "Later" }, { openPanel: false, keepOpen: false, held: [] }, shell);
    expect(appStore.getState().tickets.map((row) => row.key)).toEqual(["TW-7b", "TW-41k"]);
    const toast = writeStore.getState().toast;
    expect(toast?.message).toMatch(/^The ticket could not be created\. /);
    fail = false;
    toast?.retry?.();
    await host.idle();
    expect(appStore.getState().tickets.map((row) => row.key)).toEqual(["TW-7b", "TW-41k", "TW-42x"]);
  });

  it("names what was refused: the error's own sentence follows, so the advice after it has its folder", async () => {
    start();
    host.on("create_ticket", () =>
      refuse({
        code: "permission_denied",
        message: "Creating the ticket directory failed for TW-42. The file or the folder it is in is read-only.",
        recoverable: true,
        context: { cause: "readOnly", path: "/home/ada/atlas/.tarnwick/tickets/TW-42" },
      }),
    );
    await sendCreate({ title: "Read-only" }, { openPanel: false, keepOpen: false, held: [] }, shell);
    expect(writeStore.getState().toast?.message).toBe(
      "The ticket could not be created. Creating the ticket directory failed for TW-42. The file or the folder it is in is read-only. Give yourself write access to it and to its folder, then try again. The file was left as it was.",
    );
  });

  // Quick create closes as it sends; a refusal brings it back with what was sent, and the files it held.
  it.each([
    {
      options: { reopenOnRefusal: true, keepOpen: false, held: [file("shot.png")] },
      refused: true,
      calls: ["close", "focus TW-42", "reopen Later + shot.png"],
    },
    { options: { reopenOnRefusal: true, keepOpen: false }, refused: false, calls: ["close", "focus TW-42"] },
    // With Create more the view never closed; the full editor does not come back.
    { options: { reopenOnRefusal: true, keepOpen: true }, refused: true, calls: [] },
    { options: { reopenOnRefusal: false, keepOpen: false }, refused: true, calls: ["close", "focus TW-42"] },
  ])("asks for the view again only after a refusal of a view it closed: $options, refused $refused", async (each) => {
    start();
    host.on("create_ticket", (call) => {
      if (each.refused) refuse({ code: "io", message: "Disk full.", recoverable: true });
      return minted(call.args.request as CreateTicketRequest);
    });
    await sendCreate({ title: "Later" }, { openPanel: false, held: [], ...each.options }, shell);
    expect(shell.calls.filter((call) => !call.startsWith("focus TW-42x"))).toEqual(each.calls);
  });
});
