// @vitest-environment jsdom
// The open ticket panel in the shell, with the pieces it really hosts: the
// description editor saving to the file, the feed listing the comments, the
// rail listing the files and leading to the comment that added one, and a
// file pasted into the composer turning into a link before the comment goes out.
import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { userEvent } from "@testing-library/user-event";
import { connectHost } from "../host/bridge";
import type { ActivityEvent, Attachment, EditTicketRequest, Ticket, TicketDetail } from "../model/records";
import { selectTicket } from "../store/navigation";
import type { StrictFakeHost } from "../testing/fake-host";
import { project } from "../testing/fixtures";
import { indexedRow } from "../testing/rows";
import { renderShell, shellHost } from "../testing/shell";

const SHOT: Attachment = {
  id: "att_1",
  file: "attachments/att_1-shot.png",
  name: "shot.png",
  mediaType: "image/png",
  size: 2048,
  addedAt: "2026-03-01T10:00:00.000Z",
  addedBy: { type: "human", id: "local" },
};

function comment(id: string, body: string): ActivityEvent {
  const actor = { type: "human", id: "local" } as const;
  return { id, kind: "comment", occurredAt: "2026-03-01T11:00:00.000Z", actor, changes: [], body };
}

let host: StrictFakeHost;
let ticket: Ticket;
let generation: number;

function detail(): TicketDetail {
  return {
    key: "TW-1",
    relativePath: ".tarnwick/tickets/TW-1/ticket.md",
    contentHash: `h${generation}`,
    byteLength: 100,
    readOnly: false,
    ticket,
    raw: "",
    rawTruncated: false,
    missingAttachments: [],
    orphanAttachments: [],
    missingReferences: [],
    outsideReferences: [],
    unopenableAttachments: [],
  };
}

/** The file's answer to a write: the ticket changed, a new hash. */
function written() {
  generation += 1;
  return { ticket: indexedRow("TW-1", { contentHash: `h${generation}` }), generation, changes: [] };
}

async function openPanel() {
  generation = 1;
  ticket = {
    id: "id-TW-1",
    key: "TW-1",
    title: "Fix the export",
    status: "todo",
    priority: "none",
    labels: [],
    createdAt: "2026-03-01T10:00:00.000Z",
    updatedAt: "2026-03-01T10:00:00.000Z",
    description: "The export **drops** rows.",
    checklist: [],
    attachments: [SHOT],
    references: [],
    activity: [comment("ev-1", `Seen on the March export: ![shot.png](./${SHOT.file})`)],
    historyIncomplete: false,
    unknownKeys: [],
    recordDiagnostics: [],
  };
  host = shellHost({
    projects: [project("a", { reachable: true })],
    stored: { activeProjectId: "a" },
    rows: { a: [indexedRow("TW-1")] },
  })
    .on("read_ticket", () => detail())
    .on("edit_ticket", (call) => {
      const { expectedHash, edit } = call.args.request as EditTicketRequest;
      if (expectedHash !== `h${generation}`) throw new Error(`stale hash ${expectedHash}`);
      if (edit.description !== undefined) ticket = { ...ticket, description: edit.description };
      if (edit.comment !== undefined) {
        ticket = { ...ticket, activity: [...ticket.activity, comment("ev-2", edit.comment)] };
      }
      return written();
    })
    .on("attach_bytes", (call) => {
      const name = call.attach!.fileName;
      const attachment = { ...SHOT, id: "att_2", file: `attachments/att_2-${name}`, name, mediaType: "text/plain" };
      ticket = { ...ticket, attachments: [...ticket.attachments, attachment] };
      return { attachment, written: written() };
    });
  await renderShell(host);
  await act(async () => {
    selectTicket("TW-1");
    await host.idle();
  });
  await act(() => host.idle());
  return screen.getByRole("complementary", { name: "Ticket TW-1" });
}

const settle = async () => {
  for (let i = 0; i < 5; i++) await act(() => host.idle());
};
const sent = () => host.callsOf("edit_ticket").map((call) => (call.args.request as EditTicketRequest).edit);

afterEach(() => {
  cleanup();
  connectHost(undefined);
});

test("the panel shows the description as Markdown, the comment and the file; the editor saves", async () => {
  const panel = await openPanel();
  expect(within(panel).getByText("drops").closest("strong")).not.toBeNull();
  expect(within(panel).getByText(/Seen on the March export/)).toBeTruthy();
  const user = userEvent.setup();
  await user.click(within(panel).getByRole("button", { name: /^References/ }));
  expect(within(panel).getByText("shot.png").closest(".attachment-name")).not.toBeNull();

  await user.click(within(panel).getByRole("button", { name: "Edit description" }));
  expect(panel.querySelector(".description-editor [role=toolbar]")?.getAttribute("aria-label")).toBe("Formatting");
  const field = within(panel).getByRole("textbox", { name: "Description" });
  expect(document.activeElement).toBe(field);
  await user.type(field, " Since March.");
  await user.click(within(panel).getByRole("button", { name: /^Save/ }));
  await settle();
  expect(sent()).toEqual([{ description: "The export **drops** rows. Since March." }]);
  expect(within(panel).queryByRole("textbox", { name: "Description" })).toBeNull();
  expect(within(panel).getByText(/Since March\./)).toBeTruthy();
});

test("a file pasted into the composer becomes a link in the comment, which shows in the feed once posted", async () => {
  const panel = await openPanel();
  const field = within(panel).getByRole("textbox", { name: "Comment" }) as HTMLTextAreaElement;
  fireEvent.change(field, { target: { value: "Log attached: " } });
  field.setSelectionRange(field.value.length, field.value.length);
  const file = { name: "log.txt", size: 4, type: "text/plain", arrayBuffer: async () => new Uint8Array(4).buffer };
  fireEvent.paste(field, { clipboardData: { files: [file] } });
  expect(field.value).toBe("Log attached: [Attaching log.txt…]()");
  // Posting waits for the upload, so the comment never goes out with the placeholder.
  fireEvent.keyDown(field, { key: "Enter", ctrlKey: true });
  await settle();
  expect(sent()).toEqual([]);
  const uploads = host.callsOf("attach_bytes").map((call) => [call.attach!.fileName, call.attach!.expectedHash]);
  expect(uploads).toEqual([["log.txt", "h1"]]);
  expect(field.value).toBe("Log attached: [log.txt](./attachments/att_2-log.txt)");
  // The upload opens the rail, where the new file is listed.
  expect(within(panel).getByText("log.txt").closest(".attachment-name")).not.toBeNull();

  fireEvent.keyDown(field, { key: "Enter", ctrlKey: true });
  await settle();
  expect(sent()).toEqual([{ comment: "Log attached: [log.txt](./attachments/att_2-log.txt)" }]);
  expect(field.value).toBe("");
  // The feed renders the comment's link as the stored file, not as its Markdown.
  const entry = panel.querySelector('[data-event="ev-2"] .entry-body');
  expect(entry?.textContent).toContain("Log attached:");
  expect(entry?.textContent).toContain("log.txt");
  expect(entry?.textContent).not.toContain("](./attachments");
});

test("a file added in a comment leads from the rail to that comment, on the Comments tab", async () => {
  const panel = await openPanel();
  const user = userEvent.setup();
  await user.click(within(panel).getByRole("tab", { name: /^Activity/ }));
  await user.click(within(panel).getByRole("button", { name: /^References/ }));
  await user.click(within(panel).getByRole("button", { name: "Go to the comment that added shot.png" }));
  expect(
    within(panel)
      .getByRole("tab", { name: /^Comments/ })
      .getAttribute("aria-selected"),
  ).toBe("true");
  expect(panel.querySelector('[data-event="ev-1"]')?.classList.contains("reference-target")).toBe(true);
});
