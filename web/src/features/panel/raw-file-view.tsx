// A ticket file that does not read, shown exactly as it is on disk: one line
// per span, built from text nodes only, the offending line marked, with the
// way to open it in an editor and to read it again once fixed.

import { useEffect, useLayoutEffect, useRef, type KeyboardEvent, type RefObject } from "react";
import type { TicketDetail } from "../../model/records";

export interface RawFileViewProps {
  ticketKey: string;
  /** The project folder, the home folder written as "~". */
  projectPath: string;
  /** The file's path in the project. */
  relativePath: string;
  detail: TicketDetail | undefined;
  retrying: boolean;
  onRetry: () => void;
  onOpenInEditor: () => void;
  onClose: () => void;
}

export const READ_ONLY_NOTE =
  "Newer format, shown read-only. This ticket was written by a newer Tarnwick format. The file is shown exactly as it exists on disk, and this build will not rewrite it.";
export const UNREPAIRED_NOTE =
  "Shown without repair. The file is shown exactly as it exists on disk — Tarnwick never rewrites or discards content it cannot parse. Fix it in an editor, then Retry parse or wait for the watcher to read it again.";
export const TRUNCATED_NOTE = " This file is too large to show whole; only its first part is here.";

// Lines go in blocks of this many: the browser styles and lays out only the
// blocks in view (see .raw-chunk), not every line of a long file.
const CHUNK_LINES = 64;

const FOCUSABLE = 'button:not(:disabled), [tabindex]:not([tabindex="-1"])';

/** "{file name}:{line} — {message}", or the message alone without a line. */
export function diagnosticLine(relativePath: string, message: string, line: number | undefined): string {
  const name = relativePath.split("/").at(-1) ?? relativePath;
  return line === undefined ? message : `${name}:${line} — ${message}`;
}

export function RawFileView(props: RawFileViewProps) {
  const { ticketKey, projectPath, relativePath, detail, retrying } = props;
  const dialogRef = useRef<HTMLDivElement>(null);
  const fileRef = useRef<HTMLDivElement>(null);
  const closeRef = useRef<HTMLButtonElement>(null);
  const retryRef = useRef<HTMLButtonElement>(null);
  const focusedFor = useRef<"none" | "open" | "detail">("none");
  const fullPath = `${projectPath}/${relativePath}`;
  const readOnly = detail?.readOnly === true;

  // Once on opening and once when the detail arrives; a view opened before
  // the detail keeps the focus on its close button.
  useEffect(() => {
    if (focusedFor.current === "none") {
      focusedFor.current = detail === undefined ? "open" : "detail";
      (retryRef.current ?? closeRef.current)?.focus();
    } else if (focusedFor.current === "open" && detail !== undefined) {
      focusedFor.current = "detail";
      if (document.activeElement !== closeRef.current) (retryRef.current ?? closeRef.current)?.focus();
    }
  }, [detail]);

  const onKeyDown = (event: KeyboardEvent) => {
    const file = fileRef.current;
    if ((event.key === "PageDown" || event.key === "PageUp") && file !== null) {
      event.preventDefault();
      file.scrollTop += (event.key === "PageDown" ? 1 : -1) * file.clientHeight;
    } else if (event.key === "Tab") {
      const stops = [...(dialogRef.current?.querySelectorAll<HTMLElement>(FOCUSABLE) ?? [])];
      if (stops.length === 0) return;
      event.preventDefault();
      const at = stops.indexOf(document.activeElement as HTMLElement);
      const next = (at + (event.shiftKey ? -1 : 1) + stops.length) % stops.length;
      stops[at < 0 ? 0 : next]?.focus();
    } else if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      props.onClose();
    }
  };

  const diagnostic = detail?.diagnostic;

  return (
    <div
      className="modal-scrim raw-file-scrim"
      onMouseDown={(event) => event.target === event.currentTarget && props.onClose()}
    >
      <div
        ref={dialogRef}
        className="raw-file-view"
        role="dialog"
        aria-modal="true"
        aria-label={`Raw file ${fullPath}`}
        onKeyDown={onKeyDown}
      >
        <div className="raw-file-head">
          <span className="raw-file-glyph" aria-hidden="true">
            ⚠
          </span>
          <span className="raw-file-path">{fullPath}</span>
          <button
            ref={closeRef}
            type="button"
            className="ghost small"
            aria-label="Close raw file"
            onClick={props.onClose}
          >
            ✕
          </button>
        </div>
        {detail === undefined ? (
          <p className="panel-loading">Reading {ticketKey} from disk…</p>
        ) : (
          <>
            {diagnostic !== undefined && (
              <div className="raw-file-error" role="alert">
                {diagnosticLine(relativePath, diagnostic.message, diagnostic.line)}
              </div>
            )}
            <RawLines fileRef={fileRef} raw={detail.raw} offending={diagnostic?.line} />
            <div className="raw-file-foot">
              <p className="raw-file-note">
                {readOnly ? READ_ONLY_NOTE : UNREPAIRED_NOTE}
                {detail.rawTruncated ? TRUNCATED_NOTE : ""}
              </p>
              <button type="button" className="secondary small" title={fullPath} onClick={props.onOpenInEditor}>
                Open in editor
              </button>
              {!readOnly && (
                <button
                  ref={retryRef}
                  type="button"
                  className="primary small"
                  disabled={retrying}
                  onClick={props.onRetry}
                >
                  Retry parse
                </button>
              )}
            </div>
          </>
        )}
      </div>
    </div>
  );
}

/**
 * The file's lines, a span each with its number, in blocks of CHUNK_LINES.
 * Built straight into the element rather than through React: a file at the
 * size limit has thousands of lines, and only text nodes go in.
 */
function RawLines({
  fileRef,
  raw,
  offending,
}: {
  fileRef: RefObject<HTMLDivElement | null>;
  raw: string;
  offending: number | undefined;
}) {
  useLayoutEffect(() => {
    const file = fileRef.current;
    if (file === null) return;
    const lines = raw.split("\n");
    const blocks = document.createDocumentFragment();
    const span = (className: string, text: string) => {
      const element = document.createElement("span");
      element.className = className;
      element.textContent = text;
      return element;
    };
    for (let start = 0; start < lines.length; start += CHUNK_LINES) {
      const block = document.createElement("div");
      block.className = "raw-chunk";
      for (let index = start; index < Math.min(lines.length, start + CHUNK_LINES); index += 1) {
        const text = lines[index] ?? "";
        const line = span(index + 1 === offending ? "raw-line offending" : "raw-line", "");
        line.append(span("raw-line-number", String(index + 1)), span("raw-line-text", text === "" ? " " : text));
        block.append(line);
      }
      blocks.append(block);
    }
    file.replaceChildren(blocks);
  }, [fileRef, raw, offending]);
  return <div ref={fileRef} className="raw-file" tabIndex={0} aria-label="File content" />;
}
