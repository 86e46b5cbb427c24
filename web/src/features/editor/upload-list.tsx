// What an upload field shows beside itself: the rows of the files going up
// (or refused, with why), the batch summary for screen readers, and the label
// that appears while files are dragged over the field.
import { sizeText } from "../../components/markdown";
import type { UploadRow } from "./uploads";
import { AttachGlyph } from "./glyphs";

export interface UploadListProps {
  /** The rows to show; the list is hidden while there are none. */
  readonly rows: readonly UploadRow[];
  /** The last batch's outcome, read out politely and not shown. */
  readonly summary: string;
  /** Removes one row. */
  readonly onDismiss: (id: string) => void;
}

export function UploadList({ rows, summary, onDismiss }: UploadListProps) {
  return (
    <>
      <div className="attach-status" role="status" aria-live="polite" hidden={rows.length === 0}>
        {rows.map((row) => (
          <div key={row.id} className={`attach-row ${row.state}`}>
            {row.state === "pending" ? (
              <>
                <span className="attach-spinner" aria-hidden="true" />
                <span>
                  Attaching {row.name} · {sizeText(row.size)}…
                </span>
              </>
            ) : row.state === "done" ? (
              <>
                <span className="attach-check" aria-hidden="true">
                  ✓
                </span>
                <span>Attached {row.name}</span>
              </>
            ) : (
              <>
                <span className="attach-message">
                  {row.message}
                  {row.hint === undefined ? null : <span className="hint"> {row.hint}</span>}
                </span>
                <button type="button" className="ghost small" aria-label="Dismiss" onClick={() => onDismiss(row.id)}>
                  ✕
                </button>
              </>
            )}
          </div>
        ))}
      </div>
      <span className="visually-hidden" role="status" aria-live="polite">
        {summary}
      </span>
    </>
  );
}

export interface DropLabelProps {
  /** The ticket the dropped files go to. */
  readonly ticketKey: string;
  /** Files are over the field; the label shows only then. */
  readonly visible: boolean;
}

export function DropLabel({ ticketKey, visible }: DropLabelProps) {
  if (!visible) return null;
  return (
    <div className="drop-label" aria-hidden="true">
      <AttachGlyph />
      <span>Drop to attach to {ticketKey}</span>
      <small>Images, text and video, up to 10 MB each</small>
    </div>
  );
}
