// Files pasted or dropped into a create form before the ticket exists: held
// until the create is answered, then attached in order. A file over the
// desktop program's limit is listed as refused at once and never held.

import { useState, type ClipboardEvent, type DragEvent } from "react";
import { sizeText } from "../../components/markdown";
import type { PendingFile } from "../../host/commands";
import { pendingName } from "./create-flow";

/** The largest attachment the desktop program accepts, in bytes. */
export const ATTACHMENT_LIMIT = 10_000_000;

export interface RefusedFile {
  name: string;
  message: string;
}

export interface HeldFiles {
  held: PendingFile[];
  refused: RefusedFile[];
  dragging: boolean;
  add(files: readonly File[]): void;
  /** A file picked in the native dialog: the desktop program checks its size when it attaches it. */
  addPending(file: PendingFile): void;
  remove(index: number): void;
  clear(): void;
  /** Handlers for the field that takes the files. */
  fieldHandlers: {
    onPaste(event: ClipboardEvent): void;
    onDragOver(event: DragEvent): void;
    onDragLeave(): void;
    onDrop(event: DragEvent): void;
  };
}

function carriesFiles(event: DragEvent): boolean {
  return [...event.dataTransfer.types].includes("Files");
}

export function useHeldFiles(enabled: boolean): HeldFiles {
  const [held, setHeld] = useState<PendingFile[]>([]);
  const [refused, setRefused] = useState<RefusedFile[]>([]);
  const [dragging, setDragging] = useState(false);

  const add = (files: readonly File[]) => {
    if (!enabled || files.length === 0) return;
    const big = files.filter((file) => file.size > ATTACHMENT_LIMIT);
    const small = files.filter((file) => file.size <= ATTACHMENT_LIMIT);
    if (big.length > 0) {
      setRefused((list) => [
        ...list,
        ...big.map((file) => ({
          name: file.name,
          message: `${file.name} is ${sizeText(file.size)}. Attachments can be up to 10 MB.`,
        })),
      ]);
    }
    if (small.length > 0) setHeld((list) => [...list, ...small.map((file) => ({ kind: "bytes" as const, file }))]);
  };

  return {
    held,
    refused,
    dragging,
    add,
    addPending: (file) => {
      if (enabled) setHeld((list) => [...list, file]);
    },
    remove: (index) => setHeld((list) => list.filter((_, at) => at !== index)),
    clear: () => {
      setHeld([]);
      setRefused([]);
    },
    fieldHandlers: {
      onPaste: (event) => {
        const files = [...event.clipboardData.files];
        if (files.length === 0) return;
        event.preventDefault();
        add(files);
      },
      onDragOver: (event) => {
        if (!enabled || !carriesFiles(event)) return;
        event.preventDefault();
        event.dataTransfer.dropEffect = "copy";
        setDragging(true);
      },
      onDragLeave: () => setDragging(false),
      onDrop: (event) => {
        setDragging(false);
        if (!enabled || !carriesFiles(event)) return;
        event.preventDefault();
        add([...event.dataTransfer.files]);
      },
    },
  };
}

export function DropLabel({ ticketKey }: { ticketKey: string }) {
  return (
    <div className="drop-label" aria-hidden="true">
      <span className="drop-glyph">⇪</span> Drop to attach to {ticketKey}
      <small>Images, text and video, up to 10 MB each</small>
    </div>
  );
}

export function HeldFileList({ files }: { files: HeldFiles }) {
  return (
    <>
      {files.refused.length > 0 && (
        <ul className="upload-list">
          {files.refused.map((file, index) => (
            <li key={index} className="upload-row refused">
              {file.message}
            </li>
          ))}
        </ul>
      )}
      {files.held.length > 0 && (
        <div className="held-files">
          <span>Attached when the ticket is created:</span>
          {files.held.map((file, index) => {
            const name = pendingName(file);
            return (
              <span key={index} className="attachment-chip">
                {name}
                {file.kind === "bytes" && file.file instanceof File && (
                  <small className="attachment-size">{sizeText(file.file.size)}</small>
                )}
                <button
                  type="button"
                  className="ghost small"
                  aria-label={`Don’t attach ${name}`}
                  onClick={() => files.remove(index)}
                >
                  ✕
                </button>
              </span>
            );
          })}
        </div>
      )}
    </>
  );
}
