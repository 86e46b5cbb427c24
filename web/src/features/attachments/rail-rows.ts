// The rows of a ticket's attachments rail, read from its detail: the files
// its records name, the stray files in its attachments folder, and the files
// it references where they are.
import type { ActivityEvent, Attachment, OrphanAttachment, Reference, TicketDetail } from "../../model/records";

export type RailRow =
  | {
      readonly kind: "file";
      readonly id: string;
      readonly attachment: Attachment;
      /** The record's file is gone from the folder. */
      readonly missing: boolean;
      /** The comment that added it, when the description does not mention the file. */
      readonly comment?: string;
    }
  | {
      readonly kind: "orphan";
      /** The file, "attachments/{name}". */
      readonly id: string;
      readonly orphan: OrphanAttachment;
      /** The name it had when it was removed, else its file name. */
      readonly name: string;
      /** When its record was removed, when that is known. */
      readonly removedAt?: string;
    }
  | {
      readonly kind: "doc";
      readonly id: string;
      readonly reference: Reference;
      readonly missing: boolean;
      /** The file lies outside the project folder. */
      readonly outside: boolean;
    };

function time(event: ActivityEvent): number {
  const at = Date.parse(event.occurredAt);
  return Number.isNaN(at) ? 0 : at;
}

function baseName(file: string): string {
  return file.slice(file.lastIndexOf("/") + 1);
}

const REMOVAL = /^attachments\.(.+)\.removed$/;

/** Files first, then stray files, then references; each in the ticket's order. */
export function railRows(detail: TicketDetail): RailRow[] {
  const ticket = detail.ticket;
  if (!ticket) return [];
  const byTime = [...ticket.activity].sort((a, b) => time(a) - time(b));
  const comments = byTime.filter((event) => event.kind === "comment");
  const files: RailRow[] = ticket.attachments.map((attachment) => {
    const comment = ticket.description.includes(attachment.file)
      ? undefined
      : comments.find((event) => event.body.includes(attachment.file))?.id;
    return {
      kind: "file",
      id: attachment.id,
      attachment,
      missing: detail.missingAttachments.includes(attachment.id),
      ...(comment === undefined ? {} : { comment }),
    };
  });
  const latestFirst = [...byTime].reverse();
  const orphans: RailRow[] = detail.orphanAttachments.map((orphan) => {
    const base = baseName(orphan.file);
    for (const event of latestFirst) {
      for (const change of event.changes) {
        const id = REMOVAL.exec(change.field)?.[1];
        if (id !== undefined && base.startsWith(`${id}-`)) {
          return { kind: "orphan", id: orphan.file, orphan, name: change.from || base, removedAt: event.occurredAt };
        }
      }
    }
    return { kind: "orphan", id: orphan.file, orphan, name: base };
  });
  const docs: RailRow[] = ticket.references.map((reference) => ({
    kind: "doc",
    id: reference.id,
    reference,
    missing: detail.missingReferences.includes(reference.id),
    outside: detail.outsideReferences.includes(reference.id),
  }));
  return [...files, ...orphans, ...docs];
}

export function rowName(row: RailRow): string {
  if (row.kind === "file") return row.attachment.name;
  if (row.kind === "orphan") return row.name;
  return baseName(row.reference.path);
}
