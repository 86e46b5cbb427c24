// The main panel's header over a reachable project: the filter field, the
// ordering menu, the view switch and the button that opens quick create.
import { FILTER_FIELD_NAME } from "../components/focus";
import { MenuSelect } from "../components/menu-select";
import { ORDERINGS, type OrderingId } from "../model/orderings";
import type { ActiveWorkspace } from "../store/shell-store";
import { chordText } from "../model/chords";

function BoardGlyph() {
  return (
    <svg
      width="13"
      height="13"
      viewBox="0 0 14 14"
      fill="none"
      stroke="currentColor"
      strokeWidth="1.3"
      aria-hidden="true"
    >
      <rect x="1.5" y="2" width="3" height="10" rx="1" />
      <rect x="5.5" y="2" width="3" height="7" rx="1" />
      <rect x="9.5" y="2" width="3" height="8.5" rx="1" />
    </svg>
  );
}

function ListGlyph() {
  return (
    <svg
      width="13"
      height="13"
      viewBox="0 0 14 14"
      fill="none"
      stroke="currentColor"
      strokeWidth="1.3"
      aria-hidden="true"
    >
      <path d="M2 3.5h10M2 7h10M2 10.5h10" strokeLinecap="round" />
    </svg>
  );
}

export interface ViewSwitchProps {
  view: "board" | "list";
  onChange: (view: "board" | "list") => void;
}

export function ViewSwitch({ view, onChange }: ViewSwitchProps) {
  const choices = [
    { id: "board", label: "Board", glyph: <BoardGlyph /> },
    { id: "list", label: "List", glyph: <ListGlyph /> },
  ] as const;
  return (
    <div className="view-switch" role="group" aria-label="View">
      {choices.map((choice) => (
        <button
          key={choice.id}
          type="button"
          className="view-switch-button"
          aria-pressed={view === choice.id}
          onClick={() => onChange(choice.id)}
        >
          {choice.glyph}
          <span className="view-switch-label">{choice.label}</span>
        </button>
      ))}
    </div>
  );
}

export interface ContentHeaderProps {
  workspace: ActiveWorkspace;
  onFilter: (query: string) => void;
  onOrdering: (ordering: OrderingId) => void;
  onView: (view: "board" | "list") => void;
  onNewTicket: () => void;
}

export function ContentHeader({ workspace, onFilter, onOrdering, onView, onNewTicket }: ContentHeaderProps) {
  return (
    <header className="content-header">
      <label className="filter-field">
        <input
          className="input filter-input"
          type="text"
          name={FILTER_FIELD_NAME}
          placeholder="Filter tickets"
          aria-label="Filter tickets"
          aria-keyshortcuts="Meta+F"
          autoComplete="off"
          autoCorrect="off"
          spellCheck={false}
          value={workspace.filterQuery}
          onChange={(event) => onFilter(event.target.value)}
        />
        <kbd className="kbd-chip" aria-hidden="true">
          {chordText("F")}
        </kbd>
      </label>
      <div className="order-control">
        <span className="order-caption" aria-hidden="true">
          Order
        </span>
        <MenuSelect
          label="Order"
          value={workspace.ordering}
          options={ORDERINGS}
          onChange={(id) => onOrdering(id as OrderingId)}
        />
      </div>
      <ViewSwitch view={workspace.view} onChange={onView} />
      <button type="button" className="primary" aria-keyshortcuts="C" onClick={onNewTicket}>
        <span className="new-ticket-label">New ticket</span>
        <kbd className="kbd-chip">C</kbd>
      </button>
    </header>
  );
}
