// The page's Markdown: a parser of the subset descriptions and comments are
// written in, and the view that renders it.
export { MarkdownView, AttachmentBaseContext, type MarkdownViewProps } from "./markdown-view";
export { parseMarkdown } from "./block-parser";
export { attachmentAddress, DEFAULT_ATTACHMENT_BASE } from "./attachment-address";
export { sizeText, attachmentMeta } from "./size-text";
export type { Alignment, AttachmentKind, Block, Inline, ListItem } from "./nodes";
export type { Attachment, AttachmentIndex, AttachmentScope, OrphanAttachment } from "./types";
