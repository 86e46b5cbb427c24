// Ticket details for the panel's tests: a parsed ticket whose fields a test
// names, read back as the desktop program answers read_ticket.
import type { ActivityEvent, Ticket, TicketDetail } from "../../model/records";

export function ticket(key: string, fields: Partial<Ticket> = {}): Ticket {
  return {
    id: `id-${key}`,
    key,
    title: `Ticket ${key}`,
    status: "todo",
    priority: "none",
    labels: [],
    createdAt: "2026-03-01T10:00:00.000Z",
    updatedAt: "2026-03-01T10:00:00.000Z",
    description: "",
    checklist: [],
    attachments: [],
    references: [],
    activity: [],
    historyIncomplete: false,
    unknownKeys: [],
    recordDiagnostics: [],
    ...fields,
  };
}

export function detail(key: string, hash: string, fields: Partial<Ticket> | null = {}): TicketDetail {
  return {
    key,
    relativePath: `.tarnwick/tickets/${key}/ticket.md`,
    contentHash: hash,
    byteLength: 100,
    readOnly: false,
    ...(fields === null ? {} : { ticket: ticket(key, fields) }),
    raw: "---\ntitle: x\n---\n",
    rawTruncated: false,
    missingAttachments: [],
    orphanAttachments: [],
    missingReferences: [],
    outsideReferences: [],
    unopenableAttachments: [],
  };
}

export function agentEdit(at: string): ActivityEvent {
  return {
    id: `ev-${at}`,
    kind: "update",
    occurredAt: at,
    actor: { type: "agent", id: "codex", name: "Codex" },
    changes: [],
    body: "",
  };
}
