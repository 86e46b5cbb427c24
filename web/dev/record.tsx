// A page of a ticket's written record to look at in a browser: the
// description editor, the activity feed and the attachments rail, with the
// appearance and preset named by the address (?theme=dark&preset=plum) and
// one scene (?scene=editor|feed|rail|viewer). Not part of the application
// build; dev/shoot-record.mjs serves it and takes pictures of it.

import { StrictMode, useState } from "react";
import { createRoot } from "react-dom/client";
import "../src/styles/index.css";
import { AttachmentBaseContext, type AttachmentScope } from "../src/components/markdown";
import { ActivityFeed } from "../src/features/activity";
import { AttachmentRail, AttachmentViewer, railRows } from "../src/features/attachments";
import { DescriptionEditor, type UploadFile } from "../src/features/editor";
import type { ActivityEvent, Attachment, TicketDetail } from "../src/model/records";

const params = new URLSearchParams(location.search);
const scene = params.get("scene") ?? "editor";
document.documentElement.dataset.theme = params.get("theme") ?? "light";
document.documentElement.dataset.twTheme = params.get("preset") ?? "indigo";

const NOW = Date.parse("2026-03-10T12:00:00.000Z");
const agent = { type: "agent" as const, id: "claude-1", name: "Builder" };
const me = { type: "human" as const, id: "local" };

function attachment(id: string, name: string, mediaType: string, size: number): Attachment {
  const addedAt = "2026-03-09T09:00:00.000Z";
  return { id, file: `attachments/${id}-${name}`, name, mediaType, size, addedAt, addedBy: agent };
}
const shot = attachment("att_1", "login-error.png", "image/png", 182_400);
const clip = attachment("att_2", "repro.mp4", "video/mp4", 3_456_789);
const log = attachment("att_3", "server.log", "text/plain", 12_345);
const lost = attachment("att_4", "old-trace.json", "application/json", 999);

const description = [
  "## Steps to reproduce",
  "",
  "1. Open the **login** page and type a *wrong* password.",
  "2. Press `Enter` twice.",
  "",
  "- [x] Reproduced on the desktop app",
  "- [ ] Check the [server logs](https://example.com/logs)",
  "",
  `![Login error](./${shot.file}) and the log [server.log](./${log.file}).`,
  "",
  "| Build | Result |",
  "|:--|--:|",
  "| 0.4.0 | fails |",
].join("\n");

const events: ActivityEvent[] = [
  {
    id: "ev1",
    kind: "create",
    occurredAt: "2026-03-08T10:00:00.000Z",
    actor: me,
    changes: [{ field: "status", to: "todo" }],
    body: "",
  },
  {
    id: "ev2",
    kind: "update",
    occurredAt: "2026-03-09T08:00:00.000Z",
    actor: agent,
    changes: [
      { field: "status", from: "todo", to: "in_progress" },
      { field: "labels", from: "bug", to: "bug,ui" },
      { field: "priority", from: "none", to: "p1" },
      { field: "assignee", to: "builder" },
    ],
    body: "",
  },
  {
    id: "ev3",
    kind: "comment",
    occurredAt: "2026-03-09T09:00:00.000Z",
    actor: agent,
    changes: [],
    body: `# Findings\nThe token expires **before** the retry. See [repro.mp4](./${clip.file}).`,
  },
  {
    id: "ev4",
    kind: "comment",
    occurredAt: "2026-03-10T11:00:00.000Z",
    editedAt: "2026-03-10T11:10:00.000Z",
    actor: me,
    changes: [],
    body: "Thanks — I will check the `retry` path.",
  },
  {
    id: "ev5",
    kind: "external_change",
    occurredAt: "2026-03-10T11:30:00.000Z",
    actor: { type: "unknown" },
    changes: [{ field: "description" }],
    body: "",
  },
  {
    id: "ev6",
    kind: "update",
    occurredAt: "2026-03-10T11:40:00.000Z",
    actor: me,
    changes: [{ field: "attachments.att_9.removed", from: "first-draft.png" }],
    body: "",
  },
];

const detail: TicketDetail = {
  key: "TW-42",
  relativePath: ".tarnwick/tickets/TW-42/ticket.md",
  contentHash: "h",
  byteLength: 1,
  readOnly: false,
  raw: "",
  rawTruncated: false,
  missingAttachments: [lost.id],
  orphanAttachments: [{ file: "attachments/att_9-draft.png", size: 48_000, mediaType: "image/png" }],
  missingReferences: [],
  outsideReferences: ["ref_2"],
  unopenableAttachments: [],
  ticket: {
    id: "t1",
    key: "TW-42",
    title: "Login fails after retry",
    status: "in_progress",
    priority: "p1",
    labels: ["bug", "ui"],
    createdAt: "2026-03-08T10:00:00.000Z",
    updatedAt: "2026-03-10T11:40:00.000Z",
    description,
    checklist: [],
    attachments: [shot, clip, log, lost],
    references: [
      { id: "ref_1", path: "docs/specs/login.md", addedAt: "2026-03-09T10:00:00.000Z", addedBy: me },
      { id: "ref_2", path: "/Users/me/Desktop/notes.md", addedAt: "2026-03-09T10:00:00.000Z", addedBy: agent },
    ],
    activity: events,
    historyIncomplete: false,
    unknownKeys: [],
    recordDiagnostics: [],
  },
};

const scope: AttachmentScope = {
  projectId: "proj-1",
  ticketKey: "TW-42",
  attachments: detail.ticket!.attachments,
  missingAttachments: detail.missingAttachments,
  orphanAttachments: detail.orphanAttachments,
  unopenableAttachments: [],
  view: () => {},
  open: () => {},
  reveal: () => {},
};

const labels = { bug: { name: "Bug", color: "red" }, ui: { name: "UI", color: "blue" } };

/** Uploads that never finish, or are refused, so the list shows both. */
function attach(file: UploadFile): Promise<Attachment> {
  const name = file.kind === "bytes" ? file.file.name : file.chosen.name;
  if (name.endsWith(".exe")) {
    const message = `${name} is not a file Tarnwick attaches.`;
    return Promise.reject({ code: "unsupported_media_type", message, recoverable: true });
  }
  return new Promise(() => {});
}

function Editor() {
  const [value, setValue] = useState(description);
  return (
    <DescriptionEditor
      mode="full"
      value={value}
      onChange={setValue}
      scope={scope}
      uploads={{ ticketKey: "TW-42", attach, chooseFiles: async () => [] }}
      canSave
      onCancel={() => {}}
      onSave={() => {}}
    />
  );
}

function Rail() {
  const [open, setOpen] = useState(true);
  return (
    <AttachmentRail
      rows={railRows(detail)}
      open={open}
      onToggle={() => setOpen(!open)}
      landed={[]}
      acknowledged={["ref_2"]}
      markClass="agent"
      now={NOW}
      scope={scope}
      onRemove={() => {}}
      onReattach={() => {}}
      onAttach={() => {}}
      onAddReference={() => {}}
      onOpenReference={() => {}}
      onRevealReference={() => {}}
      onGoToComment={() => {}}
    />
  );
}

function Page() {
  const feed = (commentsAsLines: boolean) => (
    <ActivityFeed
      events={commentsAsLines ? events : events.filter((event) => event.kind === "comment")}
      now={NOW}
      labels={labels}
      checklist={[]}
      scope={scope}
      commentsAsLines={commentsAsLines}
      postingComment="Posting a **reply**"
      onEditComment={() => {}}
      onDeleteComment={() => {}}
      markedEventId={commentsAsLines ? undefined : "ev3"}
    />
  );
  return (
    <AttachmentBaseContext.Provider value="/attachments-dev/">
      <main style={{ display: "flex", gap: 24, padding: 24, alignItems: "flex-start" }}>
        {scene === "editor" ? (
          <div style={{ width: 640 }}>
            <Editor />
          </div>
        ) : null}
        {scene === "feed" ? (
          <>
            <div style={{ width: 520 }}>{feed(false)}</div>
            <div style={{ width: 520 }}>{feed(true)}</div>
          </>
        ) : null}
        {scene === "rail" ? (
          <div style={{ width: 320 }}>
            <Rail />
          </div>
        ) : null}
        {scene === "viewer" ? <AttachmentViewer attachment={shot} scope={scope} onClose={() => {}} /> : null}
      </main>
    </AttachmentBaseContext.Provider>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Page />
  </StrictMode>,
);
