export { ConflictBanner } from "./panel-header";
export { TicketPanel, type TicketPanelProps } from "./ticket-panel";
export { RawFileView } from "./raw-file-view";
export type {
  ActivityFeedProps,
  AttachmentScope,
  AttachmentsRailProps,
  AttachmentViewerProps,
  ComposerUploadParts,
  ComposerUploadsProps,
  DescriptionEditorProps,
  DescriptionViewProps,
  PanelPieces,
} from "./pieces";
