// What the ticket panel hosts but does not draw itself: the description's
// view and editor, the activity feed and the attachments rail. The shell
// hands them in as components, with the panel's state and actions as props;
// the project's labels and the clock they read from the stores.

import type { ClipboardEvent, ComponentType, DragEvent, ReactNode, RefObject } from "react";
import type { PendingFile } from "../../host/commands";
import type { Attachment, Ticket, TicketDetail } from "../../model/records";
import type { Attachment as ScopeAttachment, AttachmentScope } from "../../components/markdown";
import type { RefusalNote } from "../../components/row-edit-form";

/**
 * The attachments the Markdown, the rail and the viewer may show, and what
 * they may do with them: the scope the Markdown view reads.
 */
export type { AttachmentScope };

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
  /** A comment to scroll to and highlight. */
  markedEventId?: string;
  /** Gives why the edit was not sent, when it was not: the comment's editor then stays open with the text. */
  onEditComment: (eventId: string, text: string) => RefusalNote | undefined;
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
  onRemoveAttachment: (id: string) => void;
  onRemoveReference: (id: string) => void;
  onReattach: (file: string, name: string) => void;
  onAddReference: () => void;
  onAttachFiles: () => void;
  onOpenReference: (id: string) => void;
  onRevealReference: (id: string) => void;
  /** Shows the comment (by event id) that added a file. */
  onGoToComment: (eventId: string) => void;
}

export interface AttachmentViewerProps {
  attachment: ScopeAttachment;
  scope: AttachmentScope;
  onClose: () => void;
}

/** What the composer's uploads hand the composer to draw. */
export interface ComposerUploadParts {
  /** Files are being dragged over the composer. */
  dragging: boolean;
  /** Some file is still uploading: posting waits. */
  pending: boolean;
  onPaste: (event: ClipboardEvent<HTMLElement>) => void;
  /** Handlers for the element files may be dropped on. */
  dropTarget: {
    onDragEnter: (event: DragEvent<HTMLElement>) => void;
    onDragOver: (event: DragEvent<HTMLElement>) => void;
    onDragLeave: (event: DragEvent<HTMLElement>) => void;
    onDrop: (event: DragEvent<HTMLElement>) => void;
  };
  /** The drop label and the upload list. */
  status: ReactNode;
  /** The formatting toolbar of the comment field, with its attach button. */
  toolbar: ReactNode;
}

export interface ComposerUploadsProps {
  ticketKey: string;
  /** The comment field the placeholders go into. */
  field: RefObject<HTMLTextAreaElement | null>;
  value: string;
  onChange: (text: string) => void;
  upload: (file: PendingFile) => Promise<Attachment>;
  /** Draws the composer with the uploads' handlers and pieces. */
  children: (uploads: ComposerUploadParts) => ReactNode;
}

export interface PanelPieces {
  DescriptionView: ComponentType<DescriptionViewProps>;
  DescriptionEditor: ComponentType<DescriptionEditorProps>;
  ActivityFeed: ComponentType<ActivityFeedProps>;
  AttachmentsRail: ComponentType<AttachmentsRailProps>;
  AttachmentViewer: ComponentType<AttachmentViewerProps>;
  /** The uploads of files pasted, dropped or chosen into the comment composer. */
  ComposerUploads: ComponentType<ComposerUploadsProps>;
}
