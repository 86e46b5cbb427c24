// What the creation forms host but do not draw themselves: the description
// editor of the full panel and the uploads of quick create's description.
// Both take pasted, dropped and chosen files only to hold them: nothing is
// sent before the ticket exists. The shell hands them in as components.

import type { ClipboardEvent, ComponentType, DragEvent, ReactNode, RefObject } from "react";
import type { HeldFile } from "../../host/commands";

export interface CreateDescriptionProps {
  /** The key the ticket will most likely get; files are taken only while it is known. */
  ticketKey: string | undefined;
  value: string;
  onChange: (text: string) => void;
  placeholder: string;
  /** Takes the files within the size limit; the refused ones are listed by the piece. */
  hold: (files: HeldFile[]) => void;
}

/** What the description's uploads hand quick create to draw. */
export interface HeldUploadParts {
  /** Files are being dragged over the field. */
  dragging: boolean;
  /** The field's paste handler; none while the key is not known. */
  onPaste?: (event: ClipboardEvent<HTMLElement>) => void;
  /** Handlers for the element files may be dropped on; none while the key is not known. */
  dropTarget: {
    onDragEnter?: (event: DragEvent<HTMLElement>) => void;
    onDragOver?: (event: DragEvent<HTMLElement>) => void;
    onDragLeave?: (event: DragEvent<HTMLElement>) => void;
    onDrop?: (event: DragEvent<HTMLElement>) => void;
  };
  /** The label over the field while files are dragged over it. */
  dropLabel: ReactNode;
  /** The rows of refused files. */
  uploadList: ReactNode;
}

export interface HeldUploadsProps {
  /** The key the ticket will most likely get; files are taken only while it is known. */
  ticketKey: string | undefined;
  /** The text field the files are pasted into. */
  field: RefObject<HTMLTextAreaElement | null>;
  value: string;
  onChange: (text: string) => void;
  hold: (files: HeldFile[]) => void;
  /** Draws the field with the uploads' handlers and pieces. */
  children: (uploads: HeldUploadParts) => ReactNode;
}

export interface CreatePieces {
  /** The full panel's description: the editor without preview, holding its files. */
  DescriptionEditor: ComponentType<CreateDescriptionProps>;
  /** Quick create's description uploads, holding the files. */
  HeldUploads: ComponentType<HeldUploadsProps>;
}
