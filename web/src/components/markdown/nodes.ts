// The tree the Markdown parser produces and the view renders. Every node
// maps to one fixed element; nothing in it is markup taken from the text.
import type { Attachment } from "./types";

export type Alignment = "left" | "center" | "right" | "none";

export type AttachmentKind = "image" | "video" | "file";

export type Inline =
  | { readonly type: "text"; readonly value: string }
  | { readonly type: "break" }
  | { readonly type: "code"; readonly value: string }
  | { readonly type: "strong"; readonly children: readonly Inline[] }
  | { readonly type: "emphasis"; readonly children: readonly Inline[] }
  | { readonly type: "link"; readonly href: string; readonly children: readonly Inline[] }
  | {
      readonly type: "attachment";
      readonly kind: AttachmentKind;
      readonly attachment: Attachment;
      readonly alt: string;
    }
  | { readonly type: "unavailableAttachment"; readonly name: string; readonly removed: boolean };

export interface ListItem {
  readonly task: boolean;
  readonly checked: boolean;
  readonly children: readonly Inline[];
}

export type Block =
  | { readonly type: "heading"; readonly level: number; readonly children: readonly Inline[] }
  | { readonly type: "codeBlock"; readonly info: string; readonly value: string }
  | { readonly type: "blockquote"; readonly children: readonly Block[] }
  | {
      readonly type: "list";
      readonly ordered: boolean;
      /** The first item's number; ordered lists only. */
      readonly start?: number;
      readonly items: readonly ListItem[];
    }
  | {
      readonly type: "table";
      readonly header: readonly (readonly Inline[])[];
      readonly rows: readonly (readonly (readonly Inline[])[])[];
      readonly alignments: readonly Alignment[];
    }
  | { readonly type: "paragraph"; readonly children: readonly Inline[] };
