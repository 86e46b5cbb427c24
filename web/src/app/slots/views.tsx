// The board or list of the open project. Stand-in: one plain card per ticket.
import type { ExternalMarks } from "../../store/marks";
import type { OrderingId } from "../../model/orderings";
import type { LabelDefinition, PropertiesConfig, Status, TicketRow } from "../../model/records";
import { isArchived } from "../../model/rows";
import type { FocusRequest } from "../shell-store";

export interface WorkspaceViewProps {
  projectId: string;
  view: "board" | "list";
  /** The rows that pass the filter. */
  tickets: readonly TicketRow[];
  /** Every row of the project. */
  unfiltered: readonly TicketRow[];
  selectedKey: string | undefined;
  marks: ExternalMarks;
  labels: Readonly<Record<string, LabelDefinition>>;
  properties: PropertiesConfig;
  ordering: OrderingId;
  now: number;
  focusRequest: FocusRequest | undefined;
  /** Keep empty status columns; off while a filter left nothing to show. */
  scaffold: boolean;
  onSelect: (key: string) => void;
  onCreateInStatus: (status: Status) => void;
  /** Given only when the project has no ticket at all. */
  onCreateFirst?: () => void;
  /** Closes the ticket panel (archiving the open ticket does). */
  onClosePanel: () => void;
  /** Focuses the view's tab stop, else the header's primary button, on the next frame. */
  onFocusFirstTicket: () => void;
}

export function WorkspaceView({ view, tickets, selectedKey, onSelect, onCreateFirst }: WorkspaceViewProps) {
  const shown = view === "board" ? tickets.filter((row) => !isArchived(row)) : tickets;
  return (
    <div className="views-standin" aria-label={view === "board" ? "Board" : "List"}>
      {onCreateFirst !== undefined && (
        <button type="button" className="views-standin-card guide" aria-keyshortcuts="C" onClick={onCreateFirst}>
          <strong>Create your first ticket</strong>
          <span>Title it, give it a checklist, point an agent at the folder.</span>
        </button>
      )}
      {shown.map((row, index) => (
        <button
          key={row.key}
          type="button"
          className={row.key === selectedKey ? "views-standin-card selected" : "views-standin-card"}
          data-ticket-key={row.key}
          tabIndex={index === 0 ? 0 : -1}
          onClick={() => onSelect(row.key)}
        >
          <span className="views-standin-key">{row.key}</span>
          <strong>{row.state === "indexed" ? row.title : row.relativePath}</strong>
        </button>
      ))}
    </div>
  );
}
