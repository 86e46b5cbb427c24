// A ticket's files: the attachments rail, the rows it lists and the full-size image viewer.
export { AttachmentRail, COLLAPSED_ROWS, type AttachmentRailProps } from "./attachment-rail";
export { AttachmentViewer, type AttachmentViewerProps } from "./attachment-viewer";
export { railRows, rowName, type RailRow } from "./rail-rows";
