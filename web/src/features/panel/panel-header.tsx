// The head of the ticket panel: the key to copy, the file's path, the disk
// line of that file, the archived state and its button, and the close
// button; and the banner of a change on disk that met the user's draft.
import type { ReactNode } from "react";
import { copyToClipboard } from "../../store/clipboard";
import { conflictText } from "../../host/errors";
import type { AppError } from "../../model/records";

export interface PanelHeaderProps {
  ticketKey: string;
  archived: boolean;
  /** The ticket parsed: only then can it be archived. */
  parsed: boolean;
  diskIndicator?: ReactNode;
  onArchive: (archived: boolean) => void;
  onClose: () => void;
}

export function PanelHeader(props: PanelHeaderProps) {
  const { ticketKey, archived, parsed } = props;
  const path = `.tarnwick/tickets/${ticketKey}/ticket.md`;
  return (
    <header className="panel-header">
      <button
        type="button"
        className="id-chip"
        aria-label={`Copy ${ticketKey}`}
        title={`Copy ${ticketKey}`}
        onClick={() => void copyToClipboard(ticketKey, `${ticketKey} copied`, `Could not copy ${ticketKey}`)}
      >
        {ticketKey}
      </button>
      <span className="path-chip plain" title={path}>
        {path.replace(/^\.tarnwick\//, "")}
      </span>
      {props.diskIndicator}
      <span className="panel-header-actions">
        {archived && <span className="archived-chip">archived</span>}
        {parsed && (
          <button type="button" className="ghost small" onClick={() => props.onArchive(!archived)}>
            {archived ? "Unarchive" : "Archive"}
          </button>
        )}
        <button type="button" className="ghost small" aria-label="Close ticket" onClick={props.onClose}>
          ✕
        </button>
      </span>
    </header>
  );
}

export interface ConflictBannerProps {
  error: AppError;
  onReload: () => void;
  onKeepMine: () => void;
}

export function ConflictBanner({ error, onReload, onKeepMine }: ConflictBannerProps) {
  return (
    <div className="conflict-banner" role="alert">
      <strong>⚠ Changed on disk while you were editing</strong>
      <p>{conflictText(error)}</p>
      <div className="conflict-actions">
        <button type="button" className="secondary small" onClick={onReload}>
          Reload file
        </button>
        <button type="button" className="ghost small" onClick={onKeepMine}>
          Keep mine
        </button>
      </div>
      <p className="conflict-note">
        Reload discards your draft. Keep mine writes your version over the newer file and records the change.
      </p>
    </div>
  );
}
