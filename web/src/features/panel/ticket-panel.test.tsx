// @vitest-environment jsdom
// The ticket panel as the user works it, on the strict fake host: the title's
// keys, a held draft against an outside change with Keep mine, the missing
// state keeping what was typed, a held conflict from the shell, and the raw
// view of a file that does not parse.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { userEvent } from "@testing-library/user-event";
import { connectHost } from "../../host/bridge";
import { writeStore } from "../../store/write-store";
import type { EditTicketRequest, Ticket, TicketDetail } from "../../model/records";
import { StrictFakeHost } from "../../testing/fake-host";
import { appStore } from "../../store/app-store";
import { shellStore } from "../../store/shell-store";
import { project } from "../../testing/fixtures";
import { indexedRow } from "../../testing/rows";
import { resetPageStores } from "../../testing/shell";
import type { PanelPieces } from "./pieces";
import { TicketPanel, type TicketPanelProps } from "./ticket-panel";
import { agentEdit, detail } from "./test-details";

const pieces: PanelPieces = {
  DescriptionView: ({ markdown }) => <p>{markdown}</p>,
  DescriptionEditor: ({ value, onChange }) => (
    <textarea aria-label="Description" value={value} onChange={(event) => onChange(event.target.value)} />
  ),
  ActivityFeed: () => null,
  AttachmentsRail: () => null,
  AttachmentViewer: () => null,
  ComposerUploads: ({ children }) =>
    children({
      dragging: false,
      pending: false,
      onPaste: () => {},
      dropTarget: { onDragEnter: () => {}, onDragOver: () => {}, onDragLeave: () => {}, onDrop: () => {} },
      status: null,
      toolbar: null,
    }),
};

let host: StrictFakeHost;
let file: TicketDetail;
let hash: number;

function props(overrides: Partial<TicketPanelProps> = {}): TicketPanelProps {
  return {
    projectId: "p",
    ticketKey: "TW-1a",
    projectPath: "~/code/atlas",
    mark: undefined,
    reloadSignal: 0,
    removedSignal: 0,
    heldConflict: undefined,
    archived: false,
    degraded: false,
    shortcutsLive: true,
    panelWidth: undefined,
    onPanelWidth: vi.fn(),
    pieces,
    onClose: vi.fn(),
    onArchive: vi.fn(),
    onWrite: vi.fn(),
    onReparsed: vi.fn(),
    onError: vi.fn(),
    ...overrides,
  };
}

function setFile(fields: Partial<Ticket> | null) {
  hash += 1;
  file = detail("TW-1a", `h${hash}`, fields);
}

async function open(
  overrides: Partial<TicketPanelProps> = {},
  fields: Partial<Ticket> | null = { title: "Old title" },
) {
  resetPageStores();
  appStore.setState({ projects: [project("p")], activeProjectId: "p" });
  shellStore.getState().setNow(0);
  hash = 0;
  setFile(fields);
  host = new StrictFakeHost()
    .on("read_ticket", () => file)
    .on("edit_ticket", (call) => {
      const request = call.args.request as EditTicketRequest;
      if (request.expectedHash !== file.contentHash) {
        throw { __appError: { code: "conflict", message: "TW-1a changed on disk.", recoverable: true } };
      }
      const checklist = [...(file.ticket?.checklist ?? [])];
      const move = request.edit.moveChecklistItem;
      if (move !== undefined) {
        const [item] = checklist.splice(
          checklist.findIndex((candidate) => candidate.id === move.itemId),
          1,
        );
        checklist.splice(
          move.after == null ? 0 : checklist.findIndex((candidate) => candidate.id === move.after) + 1,
          0,
          item!,
        );
      }
      setFile({
        ...file.ticket,
        checklist,
        ...(request.edit.title === undefined ? {} : { title: request.edit.title }),
      });
      return { ticket: indexedRow("TW-1a", { contentHash: file.contentHash }), generation: hash, changes: [] };
    })
    .on("open_ticket_file", () => null);
  connectHost(host);
  const given = props(overrides);
  const view = render(<TicketPanel {...given} />);
  await act(() => host.idle());
  return { given, view, user: userEvent.setup() };
}

const edits = () => host.callsOf("edit_ticket").map((call) => call.args.request as EditTicketRequest);
const title = () => screen.getByRole("textbox", { name: "Title" });

afterEach(() => {
  cleanup();
  connectHost(undefined);
});

describe("the title", () => {
  it("leaves the field on Enter and sends the trimmed title; a blank one puts the file's back", async () => {
    const { user } = await open();
    expect(document.activeElement).toBe(screen.getByRole("complementary", { name: "Ticket TW-1a" }));
    await user.click(title());
    fireEvent.change(title(), { target: { value: "  New title " } });
    await user.keyboard("{Enter}");
    await act(() => host.idle());
    expect(document.activeElement).not.toBe(title());
    expect(edits().map((request) => request.edit)).toEqual([{ title: "New title" }]);
    expect(writeStore.getState().toast?.message).toBe("TW-1a renamed · New title");

    await user.click(title());
    fireEvent.change(title(), { target: { value: "  " } });
    await user.tab();
    expect(title()).toHaveProperty("value", "New title");
    expect(edits()).toHaveLength(1);
  });

  it("puts the file's title back on Escape and closes the panel", async () => {
    const { user, given } = await open();
    await user.click(title());
    await user.keyboard("xyz{Escape}");
    expect(title()).toHaveProperty("value", "Old title");
    expect(given.onClose).toHaveBeenCalledTimes(1);
  });
});

describe("the panel's keys", () => {
  it("opens Status with S outside a field, closes the panel on Escape, and leaves both to an open menu", async () => {
    const { user, given } = await open();
    await user.keyboard("s");
    expect(screen.getByRole("menu", { name: "Status" })).toBeTruthy();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("menu", { name: "Status" })).toBeNull();
    expect(given.onClose).not.toHaveBeenCalled();
    await user.keyboard("{Escape}");
    expect(given.onClose).toHaveBeenCalledTimes(1);
  });

  it("ignores S and Escape while another layer is open", async () => {
    const { user, given } = await open({ shortcutsLive: false });
    await user.keyboard("s{Escape}");
    expect(screen.queryByRole("menu", { name: "Status" })).toBeNull();
    expect(given.onClose).not.toHaveBeenCalled();
  });

  it("moves a checklist item with Alt+Arrow, keeping the focus on its control, sent as one move", async () => {
    const checklist = [
      { id: "a", text: "one", checked: false },
      { id: "b", text: "two", checked: false },
    ];
    const { user } = await open({}, { title: "t", checklist });
    screen.getByRole("button", { name: "Remove one" }).focus();
    await user.keyboard("{Alt>}{ArrowDown}{/Alt}");
    expect([...document.querySelectorAll(".checklist-text")].map((element) => element.textContent)).toEqual([
      "two",
      "one",
    ]);
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Remove one" }));
    await act(() => host.idle());
    expect(edits().map((request) => request.edit)).toEqual([{ moveChecklistItem: { itemId: "a", after: "b" } }]);
  });
});

describe("an outside change under a draft", () => {
  it("keeps the draft, shows the banner with who changed the file, and Keep mine writes it over the new hash", async () => {
    const { user, view, given } = await open();
    await user.click(title());
    fireEvent.change(title(), { target: { value: "Mine" } });
    setFile({ title: "Theirs", activity: [agentEdit("2026-03-02T09:00:00.000Z")] });
    view.rerender(<TicketPanel {...given} reloadSignal={1} />);
    await act(() => host.idle());
    const banner = screen.getByRole("alert");
    expect(banner.textContent).toContain(
      "TW-1a changed on disk while you were editing. Your unsaved edit is preserved either way. Last edited by Codex (agent).",
    );
    expect(title()).toHaveProperty("value", "Mine");
    await user.click(screen.getByRole("button", { name: "Keep mine" }));
    await act(() => host.idle());
    expect(edits().map((request) => [request.expectedHash, request.edit])).toEqual([["h2", { title: "Mine" }]]);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("Reload file drops the draft for the file's text", async () => {
    const { user, view, given } = await open();
    await user.click(title());
    await user.keyboard(" and mine");
    setFile({ title: "Theirs" });
    view.rerender(<TicketPanel {...given} reloadSignal={1} />);
    await act(() => host.idle());
    await user.click(screen.getByRole("button", { name: "Reload file" }));
    await act(() => host.idle());
    expect(title()).toHaveProperty("value", "Theirs");
    expect(edits()).toEqual([]);
  });
});

describe("a file that went away", () => {
  it("shows the missing state with the comment being typed", async () => {
    const { view, given } = await open();
    fireEvent.change(screen.getByRole("textbox", { name: "Comment" }), { target: { value: "half a thought" } });
    view.rerender(<TicketPanel {...given} removedSignal={1} />);
    const alert = screen.getByRole("alert");
    expect(alert.textContent).toContain("Ticket file is no longer available");
    expect(alert.textContent).toContain("Unsaved draft kept in this panel");
    expect(alert.textContent).toContain("Comment: half a thought");
  });
});

describe("a held conflict from the shell", () => {
  it("is taken once: the banner shows it and the file is read again", async () => {
    const error = { code: "conflict" as const, message: "TW-1a changed on disk.", recoverable: true };
    const held = { error, edit: { status: "done" as const } };
    const { view, given } = await open({ heldConflict: held });
    expect(screen.getByRole("alert").textContent).toContain("TW-1a changed on disk.");
    const reads = host.callsOf("read_ticket").length;
    act(() => shellStore.getState().setNow(5));
    view.rerender(<TicketPanel {...given} heldConflict={held} />);
    await act(() => host.idle());
    expect(host.callsOf("read_ticket")).toHaveLength(reads);
  });
});

describe("a file that does not parse", () => {
  it("shows every line as text, marks the offending one, and Retry parse reads it again", async () => {
    const { user, given } = await open({ degraded: true }, null);
    file = {
      ...file,
      raw: "---\ntitle: <b>x</b>\n\n---",
      diagnostic: { code: "parse_failed", message: "Bad YAML", line: 2 },
    };
    // The panel opened on the degraded row; the detail that arrived already has the raw text.
    await user.click(screen.getByRole("button", { name: "Retry parse" }));
    await act(() => host.idle());
    const lines = [...document.querySelectorAll(".raw-line")];
    expect(lines.map((line) => line.querySelector(".raw-line-text")?.textContent)).toEqual([
      "---",
      "title: <b>x</b>",
      " ",
      "---",
    ]);
    expect(lines[1]?.className).toBe("raw-line offending");
    expect(document.querySelector(".raw-file b")).toBeNull();
    expect(screen.getByRole("alert").textContent).toBe("ticket.md:2 — Bad YAML");
    expect(writeStore.getState().toast?.message).toBe("TW-1a still does not parse");

    setFile({ title: "Fixed" });
    await user.click(screen.getByRole("button", { name: "Retry parse" }));
    await act(() => host.idle());
    expect(writeStore.getState().toast?.message).toBe("TW-1a parsed");
    expect(given.onReparsed).toHaveBeenCalledTimes(1);
  });
});

describe("checklist additions behind a write", () => {
  it("go out together once the write is in, against the hash the read after it gave", async () => {
    const { user } = await open({}, { title: "t", checklist: [{ id: "a", text: "one", checked: false }] });
    let release: () => void = () => {};
    const gate = new Promise<void>((resolve) => {
      release = resolve;
    });
    host.on("edit_ticket", async (call) => {
      const request = call.args.request as EditTicketRequest;
      if (request.expectedHash !== file.contentHash) {
        throw { __appError: { code: "conflict", message: "TW-1a changed on disk.", recoverable: true } };
      }
      if (request.edit.checklist !== undefined) await gate;
      setFile({ ...file.ticket });
      return { ticket: indexedRow("TW-1a", { contentHash: file.contentHash }), generation: hash, changes: [] };
    });
    await user.click(screen.getByRole("checkbox", { name: "one" }));
    const add = screen.getByRole("textbox", { name: "Add a checklist item" });
    await user.type(add, "two{Enter}");
    await user.type(add, "three{Enter}");
    release();
    await act(() => host.idle());
    expect(edits().map((request) => [request.expectedHash, request.edit])).toEqual([
      ["h1", { checklist: [{ itemId: "a", checked: true }] }],
      ["h2", { addChecklistItems: ["two", "three"] }],
    ]);
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
