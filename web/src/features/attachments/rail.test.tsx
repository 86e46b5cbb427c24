// @vitest-environment jsdom
import { fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { scope } from "../../components/markdown/test-fixtures";
import type { ActivityEvent, Attachment, Reference, Ticket, TicketDetail } from "../../model/records";
import { AttachmentRail, type AttachmentRailProps } from "./attachment-rail";
import { AttachmentViewer } from "./attachment-viewer";
import { railRows, type RailRow } from "./rail-rows";

const NOW = Date.parse("2026-01-02T00:00:00.000Z");
const DAY_AGO = "2026-01-01T00:00:00.000Z";
const agent = { type: "agent" as const, name: "Builder" };

function attachment(id: string, name: string, mediaType: string, size = 2048): Attachment {
  return { id, file: `attachments/${id}-${name}`, name, mediaType, size, addedAt: DAY_AGO, addedBy: agent };
}
function reference(id: string, path: string): Reference {
  return { id, path, addedAt: DAY_AGO, addedBy: { type: "human", id: "local" } };
}
function comment(id: string, occurredAt: string, body: string): ActivityEvent {
  return { id, kind: "comment", occurredAt, actor: { type: "human", id: "local" }, changes: [], body };
}

const shot = attachment("att_1", "shot.png", "image/png");
const clip = attachment("att_2", "clip.mp4", "video/mp4");
const notes = attachment("att_3", "notes.pdf", "application/pdf");
const gone = attachment("att_4", "gone.txt", "text/plain");

function detail(overrides: Partial<TicketDetail> = {}, ticket: Partial<Ticket> = {}): TicketDetail {
  return {
    key: "TW-7",
    relativePath: ".tarnwick/tickets/TW-7/ticket.md",
    contentHash: "h",
    byteLength: 1,
    readOnly: false,
    raw: "",
    rawTruncated: false,
    missingAttachments: [gone.id],
    orphanAttachments: [
      { file: "attachments/att_9-old.png", size: 1500, mediaType: "image/png" },
      { file: "attachments/stray.log", size: 12 },
    ],
    missingReferences: ["ref_2"],
    outsideReferences: ["ref_2", "ref_3"],
    unopenableAttachments: [],
    ticket: {
      id: "t",
      key: "TW-7",
      title: "T",
      status: "todo",
      priority: "none",
      labels: [],
      createdAt: DAY_AGO,
      updatedAt: DAY_AGO,
      description: `See ![](./${shot.file})`,
      checklist: [],
      attachments: [shot, clip, notes, gone],
      references: [
        reference("ref_1", "docs/specs/plan.md"),
        reference("ref_2", "/tmp/x.md"),
        reference("ref_3", "/srv/y.md"),
      ],
      activity: [
        comment("ev3", "2026-01-01T12:00:00.000Z", `later [clip](./${clip.file})`),
        comment("ev2", "2026-01-01T06:00:00.000Z", `first [clip](./${clip.file}) and ![](./${shot.file})`),
        {
          id: "ev4",
          kind: "update",
          occurredAt: "2026-01-01T18:00:00.000Z",
          actor: { type: "human", id: "local" },
          changes: [{ field: "attachments.att_9.removed", from: "Old screenshot" }],
          body: "",
        },
      ],
      historyIncomplete: false,
      unknownKeys: [],
      recordDiagnostics: [],
      ...ticket,
    },
    ...overrides,
  };
}

function Rail(overrides: Partial<AttachmentRailProps>) {
  const [open, setOpen] = useState(true);
  return (
    <AttachmentRail
      rows={railRows(detail())}
      open={open}
      onToggle={() => setOpen(!open)}
      landed={[]}
      acknowledged={[]}
      now={NOW}
      scope={scope({ projectId: "p-1", ticketKey: "TW-7" })}
      onRemove={() => {}}
      onReattach={() => {}}
      onAttach={() => {}}
      onAddReference={() => {}}
      onOpenReference={() => {}}
      onRevealReference={() => {}}
      onGoToComment={() => {}}
      {...overrides}
    />
  );
}

const rowElements = () => [...document.querySelectorAll<HTMLElement>(".attachment-row")];
const cells = (row: HTMLElement) =>
  [".attachment-name", ".attachment-meta", ".attachment-state"].map((s) => row.querySelector(s)?.textContent ?? "");

test("rows: files, then stray files, then references, each with its meta and state", () => {
  render(<Rail />);
  fireEvent.click(screen.getByRole("button", { name: "View all 9" }));
  expect(rowElements().map((row) => [row.className, ...cells(row)])).toEqual([
    ["attachment-row", "shot.png", "image/png · 2 KB · Builder · 1d", ""],
    ["attachment-row", "clip.mp4", "video/mp4 · 2 KB · Builder · 1d", ""],
    ["attachment-row", "notes.pdf", "application/pdf · 2 KB · Builder · 1d", ""],
    ["attachment-row missing", "gone.txt", "File not found · text/plain · Builder · 1d", "missing"],
    ["attachment-row orphan", "Old screenshot", "Removed 6h — file kept · image/png · 2 KB", "not attached"],
    ["attachment-row orphan", "stray.log", "Found in attachments/ · 12 B", "not attached"],
    ["attachment-row", "plan.md", "docs/specs/ · You · 1d", ""],
    ["attachment-row missing", "x.md", "File not found · /tmp/x.md", "missing"],
    ["attachment-row", "y.md", "/srv/ · You · 1d", "outside project"],
  ]);
  const [image, video, , missing] = rowElements();
  expect(image!.querySelector("img")!.getAttribute("src")).toBe(
    "tarnwick-attachment://localhost/p-1/TW-7/attachments/att_1-shot.png",
  );
  expect(image!.querySelector("img")!.getAttribute("loading")).toBe("lazy");
  expect(video!.querySelector(".attachment-thumb img")).toBeNull();
  const looked = missing!.querySelector(".attachment-meta")!.getAttribute("title");
  expect(looked).toBe("Looked for attachments/att_4-gone.txt");
  expect(screen.getByText("outside project").title).toBe(
    "This file is not in the project folder, so agents and other machines may not find it.",
  );
  fireEvent.click(screen.getByRole("button", { name: "Show fewer" }));
  expect(rowElements()).toHaveLength(5);
});

test("a file added in a comment links to the earliest comment naming it, unless the description names it", () => {
  const onGoToComment = vi.fn();
  render(<Rail onGoToComment={onGoToComment} />);
  expect(screen.getAllByRole("button", { name: /^Go to the comment/ })).toHaveLength(1);
  fireEvent.click(screen.getByRole("button", { name: "Go to the comment that added clip.mp4" }));
  expect(onGoToComment).toHaveBeenCalledWith("ev2");
});

test("collapsed, five rows show and the landed ones beyond them; acknowledged rows carry the mark", () => {
  render(<Rail landed={["ref_3"]} acknowledged={["ref_3"]} markClass="mark-agent" />);
  expect(rowElements().map((row) => row.querySelector(".attachment-name")!.textContent)).toEqual([
    "shot.png",
    "clip.mp4",
    "notes.pdf",
    "gone.txt",
    "Old screenshot",
    "y.md",
  ]);
  expect(rowElements()[5]!.className).toBe("attachment-row acknowledged mark-agent");
  expect(screen.getByRole("button", { name: "References 9" }).getAttribute("aria-expanded")).toBe("true");
  fireEvent.click(screen.getByRole("button", { name: "References 9" }));
  expect(rowElements()).toHaveLength(0);
});

test("an empty, open section explains itself", () => {
  render(<Rail rows={[]} />);
  expect(document.querySelector(".attachments-empty")!.textContent).toMatch(/^Nothing here yet\. Paste or drop/);
});

function menuOf(name: string): string[] {
  fireEvent.click(screen.getByRole("button", { name: `Actions for ${name}` }));
  const menu = screen.getByRole("menu", { name: `Actions for ${name}` });
  const items = within(menu)
    .queryAllByRole("menuitem")
    .map((item) => item.textContent ?? "");
  fireEvent.keyDown(document.activeElement!, { key: "Escape" });
  return items;
}

test.each<[string, string[], Partial<TicketDetail>?]>([
  ["shot.png", ["View", "Show in Finder", "RemoveFile kept"]],
  ["notes.pdf", ["Open", "Show in Finder", "RemoveFile kept"]],
  ["notes.pdf", ["Show in Finder", "RemoveFile kept"], { unopenableAttachments: [notes.id] }],
  ["gone.txt", ["RemoveFile kept"]],
  ["stray.log", ["Show in Finder", "Re-attach"]],
  ["plan.md", ["Open", "Show in Finder", "Remove"]],
  ["x.md", ["Remove"]],
])("the menu of %s", (name, items, overrides = {}) => {
  const unopenable = overrides.unopenableAttachments ?? [];
  render(<Rail scope={scope({ unopenableAttachments: unopenable })} />);
  fireEvent.click(screen.getByRole("button", { name: "View all 9" }));
  expect(menuOf(name)).toEqual(items);
});

test("the row menus call back with their row; a removal that takes the focus gives it to the toggle", () => {
  const onRemove = vi.fn();
  const onReattach = vi.fn();
  const actions = { view: vi.fn(), open: vi.fn(), reveal: vi.fn() };
  const { rerender } = render(<Rail onRemove={onRemove} onReattach={onReattach} scope={scope(actions)} />);
  fireEvent.click(screen.getByRole("button", { name: "Actions for shot.png" }));
  expect(screen.getByRole("menu", { name: "Actions for shot.png" }).style.minWidth).toBe("220px");
  fireEvent.click(screen.getByRole("menuitem", { name: "View" }));
  expect(actions.view).toHaveBeenCalledWith(shot);
  fireEvent.click(screen.getByRole("button", { name: "Actions for Old screenshot" }));
  fireEvent.click(screen.getByRole("menuitem", { name: "Re-attach" }));
  expect((onReattach.mock.calls[0]![0] as RailRow).id).toBe("attachments/att_9-old.png");

  fireEvent.click(screen.getByRole("button", { name: "Actions for notes.pdf" }));
  fireEvent.click(screen.getByRole("menuitem", { name: /^Remove/ }));
  expect((onRemove.mock.calls[0]![0] as RailRow).id).toBe(notes.id);
  const without = railRows(detail({}, { attachments: [shot, clip, gone] }));
  (document.activeElement as HTMLElement | null)?.blur();
  rerender(<Rail rows={without} onRemove={onRemove} />);
  expect(document.activeElement).toBe(screen.getByRole("button", { name: "References 8" }));
});

test("Add opens its menu of attaching and referencing", () => {
  const onAttach = vi.fn();
  const onAddReference = vi.fn();
  render(<Rail onAttach={onAttach} onAddReference={onAddReference} />);
  fireEvent.click(screen.getByRole("button", { name: "Add" }));
  // At least 280 px wide, and wider when a row needs it.
  expect(screen.getByRole("menu", { name: "Add" }).style.minWidth).toBe("280px");
  expect(
    within(screen.getByRole("menu", { name: "Add" }))
      .getAllByRole("menuitem")
      .map((i) => i.textContent),
  ).toEqual(["Attach a file…Copied into the ticket", "Add a reference…Linked where it is"]);
  fireEvent.click(screen.getByRole("menuitem", { name: /^Add a reference/ }));
  expect([onAttach.mock.calls.length, onAddReference.mock.calls.length]).toEqual([0, 1]);
});

test("the viewer is a modal that keeps its keys, cycles Tab and closes by Escape or a press beside the image", () => {
  const onClose = vi.fn();
  const outer = vi.fn();
  const actions = { view: vi.fn(), open: vi.fn(), reveal: vi.fn() };
  render(
    <div onKeyDown={outer}>
      <AttachmentViewer
        attachment={shot}
        scope={scope({ projectId: "p-1", ticketKey: "TW-7", ...actions })}
        onClose={onClose}
      />
    </div>,
  );
  const dialog = screen.getByRole("dialog", { name: "shot.png" });
  expect(document.activeElement).toBe(screen.getByRole("button", { name: "Close" }));
  expect(within(dialog).getByRole("img", { name: "shot.png" }).getAttribute("src")).toBe(
    "tarnwick-attachment://localhost/p-1/TW-7/attachments/att_1-shot.png",
  );
  expect(dialog.textContent).toContain("image/png · 2 KB");
  fireEvent.keyDown(document.activeElement!, { key: "Tab" });
  expect(document.activeElement).toBe(screen.getByRole("button", { name: "Open" }));
  fireEvent.keyDown(document.activeElement!, { key: "Tab", shiftKey: true });
  expect(document.activeElement).toBe(screen.getByRole("button", { name: "Close" }));
  fireEvent.click(screen.getByRole("button", { name: "Show in Finder" }));
  expect(actions.reveal).toHaveBeenCalledWith(shot);
  fireEvent.click(within(dialog).getByRole("img"));
  expect(onClose).not.toHaveBeenCalled();
  fireEvent.click(dialog.querySelector(".viewer-stage")!);
  fireEvent.keyDown(document.activeElement!, { key: "Escape" });
  expect(onClose).toHaveBeenCalledTimes(2);
  expect(outer).not.toHaveBeenCalled();
});
