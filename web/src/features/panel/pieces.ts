// What the ticket panel hosts but does not draw itself: the description's
// view and editor, the activity feed and the attachments rail. The shell
// hands them in as components, with the panel's state and actions as props.

import type { ComponentType } from "react";
import type { PendingFile } from "../../host/commands";
import type { LabelDefinitions } from "../../model/labels";
import type { Attachment, OrphanAttachment, Ticket, TicketDetail } from "../../model/records";

/**
 * The attachments the Markdown, the rail and the viewer may show, and what
 * they may do with them: the same shape the Markdown view reads.
 */
export interface AttachmentScope {
  readonly projectId: string;
  readonly ticketKey: string;
  readonly attachments: readonly Attachment[];
  readonly missingAttachments: readonly string[];
  readonly orphanAttachments: readonly OrphanAttachment[];
  readonly unopenableAttachments: readonly string[];
  readonly view: (attachment: Attachment) => void;
  readonly open: (attachment: Attachment) => void;
  readonly reveal: (attachment: Attachment) => void;
}

export interface DescriptionViewProps {
  markdown: string;
  scope: AttachmentScope;
}

export interface DescriptionEditorProps {
  ticketKey: string;
  value: string;
  onChange: (text: string) => void;
  canSave: boolean;
  onSave: () => void;
  onCancel: () => void;
  scope: AttachmentScope;
  /** Uploads a pasted, dropped or chosen file; resolves with the stored attachment. */
  upload: (file: PendingFile) => Promise<Attachment>;
}

export interface ActivityFeedProps {
  ticket: Ticket;
  /** Every event, or the comments alone. */
  tab: "activity" | "comments";
  posting?: string;
  scope: AttachmentScope;
  /** The page clock, for ages. */
  now: number;
  labels: LabelDefinitions;
  onEditComment: (eventId: string, text: string) => void;
  onDeleteComment: (eventId: string) => void;
}

export interface AttachmentsRailProps {
  detail: TicketDetail;
  ticket: Ticket;
  scope: AttachmentScope;
  open: boolean;
  onToggle: () => void;
  acknowledged: readonly string[];
  landed: readonly string[];
  /** The actor type of the ticket's outside-change mark, while it lasts. */
  markClass?: string;
  now: number;
  onRemoveAttachment: (id: string) => void;
  onRemoveReference: (id: string) => void;
  onReattach: (file: string, name: string) => void;
  onAddReference: () => void;
  onAttachFiles: () => void;
  onOpenReference: (id: string) => void;
  onRevealReference: (id: string) => void;
}

export interface AttachmentViewerProps {
  attachment: Attachment;
  scope: AttachmentScope;
  onClose: () => void;
}

export interface PanelPieces {
  DescriptionView: ComponentType<DescriptionViewProps>;
  DescriptionEditor: ComponentType<DescriptionEditorProps>;
  ActivityFeed: ComponentType<ActivityFeedProps>;
  AttachmentsRail: ComponentType<AttachmentsRailProps>;
  AttachmentViewer: ComponentType<AttachmentViewerProps>;
}
