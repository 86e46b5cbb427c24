// The texts and text edits of uploads into a description or comment: the
// placeholder a file holds in the text while it uploads, the link that takes
// its place, and the rows of the upload list.
import type { FileLike } from "../../host/commands";
import type { AppError, ChosenFile, ErrorCode } from "../../model/records";
import { sizeText } from "../../components/markdown";

/** The most bytes one attachment may have. */
export const ATTACHMENT_LIMIT = 10_000_000;

/** A file of the page (pasted or dropped), as the browser gives it. */
export interface PageFile extends FileLike {
  readonly size: number;
  /** The media type the browser guessed; empty when it has none. */
  readonly type: string;
}

/** A file to upload: one the page holds, or one picked in the native dialog. */
export type UploadFile = { kind: "bytes"; file: PageFile } | { kind: "chosen"; chosen: ChosenFile };

export interface UploadRow {
  readonly id: string;
  readonly name: string;
  readonly state: "pending" | "done" | "refused";
  readonly size: number;
  readonly message?: string;
  readonly hint?: string;
}

const IMAGE_NAME = /\.(png|jpe?g|gif|tiff?|webp|avif|heic|heif|svg)$/i;

export function uploadName(file: UploadFile): string {
  return file.kind === "bytes" ? file.file.name : file.chosen.name;
}

export function uploadSize(file: UploadFile): number {
  return file.kind === "bytes" ? file.file.size : file.chosen.size;
}

/** A page file is an image by its media type or its name; a chosen one by its name alone. */
export function isImageUpload(file: UploadFile): boolean {
  if (file.kind === "bytes" && file.file.type.startsWith("image/")) return true;
  return IMAGE_NAME.test(uploadName(file));
}

/** A name as link text: backslashes and square brackets escaped. */
export function escapeLinkText(name: string): string {
  return name.replace(/[\\[\]]/g, (character) => `\\${character}`);
}

export function placeholderFor(name: string, image: boolean): string {
  return `${image ? "!" : ""}[Attaching ${escapeLinkText(name)}…]()`;
}

export function linkFor(name: string, file: string, image: boolean): string {
  return `${image ? "!" : ""}[${escapeLinkText(name)}](./${file})`;
}

export function tooLargeError(name: string, size: number): AppError {
  return {
    code: "too_large",
    message: `${name} is ${sizeText(size)}. Attachments can be up to 10 MB.`,
    recoverable: true,
  };
}

const HINTS: Partial<Record<ErrorCode, string>> = {
  too_large: "Trim or compress it, or put it somewhere else and link to it.",
  unsupported_media_type: "Tarnwick checks what a file contains, not just its name.",
  conflict: "The file stays on disk. You can re-attach it from References later.",
};

/** The refused row of a failed upload: the error's message (worded for a conflict) and the hint for its code. */
export function refusedRow(row: UploadRow, error: AppError, ticketKey: string): UploadRow {
  const message =
    error.code === "conflict" ? `${ticketKey} changed on disk before ${row.name} could be added.` : error.message;
  const hint = HINTS[error.code];
  return { ...row, state: "refused", message, ...(hint === undefined ? {} : { hint }) };
}

export function summaryText(attached: number, total: number): string {
  return `${attached} of ${total} files attached. ${total - attached} could not be.`;
}

/** A caret or selection end after `text[at, at + removed)` became `inserted` characters long. */
export function shiftedPosition(position: number, at: number, removed: number, inserted: number): number {
  if (position >= at + removed) return position + inserted - removed;
  if (position > at) return at;
  return position;
}

export interface TextChange {
  readonly value: string;
  readonly at: number;
  readonly removed: number;
  readonly inserted: number;
}

/** The first occurrence of the placeholder replaced by the link; none when it is no longer in the text. */
export function replacePlaceholder(value: string, placeholder: string, link: string): TextChange | undefined {
  const at = value.indexOf(placeholder);
  if (at === -1) return undefined;
  return {
    value: value.slice(0, at) + link + value.slice(at + placeholder.length),
    at,
    removed: placeholder.length,
    inserted: link.length,
  };
}

/** The first occurrence of the placeholder removed with one line feed beside it (after it, else before it). */
export function removePlaceholder(value: string, placeholder: string): TextChange | undefined {
  const found = value.indexOf(placeholder);
  if (found === -1) return undefined;
  let at = found;
  let end = found + placeholder.length;
  if (value[end] === "\n") end += 1;
  else if (at > 0 && value[at - 1] === "\n") at -= 1;
  return { value: value.slice(0, at) + value.slice(end), at, removed: end - at, inserted: 0 };
}
