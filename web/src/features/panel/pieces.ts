// What the ticket panel hosts but does not draw itself: the description's
// view and editor, the activity feed and the attachments rail. The shell
// hands them in as components, with the panel's state and actions as props.

import type { ComponentType } from "react";
import type { PendingFile } from "../../host/commands";
import type { Attachment, Ticket, TicketDetail } from "../../model/records";

/** The attachments the Markdown, the rail and the viewer may show, and what they may do with them. */
export interface AttachmentScope {
  projectId: string;
  ticketKey: string;
  attachments: readonly Attachment[];
  missingAttachments: readonly string[];
  orphanFiles: readonly string[];
  unopenableAttachments: readonly string[];
  view: (attachment: Attachment) => void;
  open: (file: string) => void;
  reveal: (file: string) => void;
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
  onRemoveAttachment: (id: string) => void;
  onRemoveReference: (id: string) => void;
  onReattach: (file: string, name: string) => void;
  onAddReference: () => void;
  onAttachFiles: () => void;
  onOpenReference: (id: string) => void;
  onRevealReference: (id: string) => void;
}

export interface PanelPieces {
  DescriptionView: ComponentType<DescriptionViewProps>;
  DescriptionEditor: ComponentType<DescriptionEditorProps>;
  ActivityFeed: ComponentType<ActivityFeedProps>;
  AttachmentsRail: ComponentType<AttachmentsRailProps>;
}
