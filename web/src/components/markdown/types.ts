// The parts of a ticket's records that the Markdown view reads. The field
// names are those of the records the desktop sends with a ticket's detail,
// so the shared record types fit these shapes as they are.

import type * as records from "../../model/records";

/** One attachment record of a ticket (only the fields the view reads). */
export type Attachment = Readonly<Pick<records.Attachment, "id" | "file" | "name" | "mediaType" | "size">>;

/** A file in the ticket's attachments folder that no record names. */
export type OrphanAttachment = Readonly<records.OrphanAttachment>;

/**
 * What the parser needs to turn links to the ticket's own files into
 * attachment nodes: the records, the ids of those whose file is gone, and
 * the stray files still in the folder.
 */
export interface AttachmentIndex {
  readonly attachments: readonly Attachment[];
  readonly missingAttachments: readonly string[];
  readonly orphanAttachments: readonly OrphanAttachment[];
}

/**
 * The ticket an attachment belongs to, its files, and what the page does
 * when one is activated. The panel that shows the ticket builds it.
 */
export interface AttachmentScope extends AttachmentIndex {
  readonly projectId: string;
  readonly ticketKey: string;
  /** Ids of attachments the system will not open; they are revealed instead. */
  readonly unopenableAttachments: readonly string[];
  /** Shows an image full size. */
  readonly view: (attachment: Attachment) => void;
  /** Opens the file in its default application. */
  readonly open: (attachment: Attachment) => void;
  /** Shows the file in the file manager. */
  readonly reveal: (attachment: Attachment) => void;
}
