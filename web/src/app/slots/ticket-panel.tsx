// The open ticket's panel. Stand-in: its key and a close button.
import type { AppError, TicketEdit } from "../../model/records";
import type { ExternalMark } from "../../store/marks";

export interface TicketPanelProps {
  projectId: string;
  ticketKey: string;
  /** The project folder, the home folder written as "~". */
  projectPath: string;
  mark: ExternalMark | undefined;
  /** The event count of the last outside change of this ticket: reload on a new value. */
  reloadSignal: number;
  /** The event count of its removal: close on a new value. */
  removedSignal: number;
  heldConflict: { error: AppError; edit: TicketEdit } | undefined;
  now: number;
  /** The start of the local day. */
  today: number;
  archived: boolean;
  degraded: boolean;
  /** No palette, settings or creation form is open. */
  shortcutsLive: boolean;
  onClose: () => void;
}

export function TicketPanel({ ticketKey, onClose }: TicketPanelProps) {
  return (
    <aside className="ticket-panel" aria-label={ticketKey}>
      <div className="standin-panel-head">
        <strong>{ticketKey}</strong>
        <button type="button" className="ghost small" aria-label="Close ticket" onClick={onClose}>
          ✕
        </button>
      </div>
    </aside>
  );
}
