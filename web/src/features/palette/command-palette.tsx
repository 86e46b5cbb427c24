// The command palette: a modal list of commands over the active project,
// with a picker for each thing a command chooses and a search of the whole
// ticket index. Keys stay inside it: Escape goes back a step (or closes),
// Tab cycles its controls, the arrows move the active row and wrap.
import { useEffect, useId, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { archiveTicket, changeWorkspace, openCreation, openProject, reviewConflict, selectTicket } from "../../store/navigation";
import { PriorityGlyph, StatusDot } from "../../components/badges";
import { ThemeSwatch } from "../../components/theme-swatch";
import { searchTickets } from "../../host/commands";
import { errorTitle, toAppError } from "../../host/errors";
import type { OrderingId } from "../../model/orderings";
import type { AppError, IndexedRow, Priority, ProjectReference, Property, Status, TicketRow } from "../../model/records";
import type { Appearance } from "../../model/themes";
import { appStore } from "../../store/app-store";
import { priorityChain, propertyChain, sendChain, statusChain } from "../../store/ticket-chains";
import {
  CRUMBS,
  dateLeadRow,
  filteredRows,
  limitNote,
  nextAppearance,
  ORDERING_NOTE,
  pickerRows,
  rootRows,
  SEARCH_LIMIT,
  SEARCH_NOTE,
  searchRow,
  ticketLeadRow,
  type PaletteContext,
  type PaletteMode,
  type PaletteRow,
  type PickerMode,
  type RowGlyph,
} from "./rows";

/** The search asks again this long after the last keystroke. */
export const SEARCH_DELAY_MS = 150;

export interface CommandPaletteProps {
  project: ProjectReference;
  /** The ticket the palette acts on: the focused one, else the open one, if indexed. */
  ticket: IndexedRow | undefined;
  tickets: readonly TicketRow[];
  projects: readonly ProjectReference[];
  appearance: Appearance;
  ordering: OrderingId;
  view: "board" | "list";
  /** Closes the palette; the focus goes back unless `returnFocus` is false. */
  onClose: (returnFocus?: boolean) => void;
  onToggleStar?: (projectId: string) => void;
  onTheme?: (projectId: string, theme: string) => void;
  /** The clock the date pickers count from. */
  now?: number;
}

const PROPERTY_MODES: readonly PickerMode[] = ["type", "estimate", "start", "due"];

function Glyph({ glyph }: { glyph: RowGlyph | undefined }): ReactNode {
  if (glyph === undefined) return <span className="palette-glyph" aria-hidden="true" />;
  let picture: ReactNode;
  switch (glyph.kind) {
    case "text":
      picture = glyph.text;
      break;
    case "status":
      picture = <StatusDot status={glyph.status} small decorative />;
      break;
    case "priority":
      picture = <PriorityGlyph priority={glyph.priority} small decorative />;
      break;
    case "swatch":
      picture = <ThemeSwatch preset={glyph.preset} />;
      break;
    case "label":
      picture = <span className={`label-dot label-${glyph.color}`} />;
      break;
    case "archive":
      picture = "▤";
      break;
  }
  return (
    <span className="palette-glyph" aria-hidden="true">
      {picture}
    </span>
  );
}

export function CommandPalette(props: CommandPaletteProps) {
  const { project, ticket, onClose } = props;
  const [mode, setMode] = useState<PaletteMode>("root");
  const [query, setQuery] = useState("");
  const [active, setActive] = useState(0);
  const [results, setResults] = useState<readonly TicketRow[] | undefined>(undefined);
  // The last search's refusal: the wait is over, and the rows stay as they were.
  const [searchFailure, setSearchFailure] = useState<AppError | undefined>(undefined);
  const inputRef = useRef<HTMLInputElement>(null);
  const dialogRef = useRef<HTMLDivElement>(null);
  const listId = useId();
  const [openedAt] = useState(() => Date.now());
  const now = props.now ?? openedAt;

  useEffect(() => {
    inputRef.current?.focus({ preventScroll: true });
  }, [mode]);

  // The search: the empty query at once, then each change after a pause.
  const asked = useRef(0);
  const searchedOnce = useRef(false);
  useEffect(() => {
    if (mode !== "search") {
      searchedOnce.current = false;
      return;
    }
    const ask = () => {
      const number = ++asked.current;
      setSearchFailure(undefined);
      searchTickets(project.id, query).then(
        (answer) => {
          if (asked.current !== number) return;
          setResults(answer.tickets);
          setSearchFailure(undefined);
        },
        (rejection) => {
          if (asked.current !== number) return;
          const error = toAppError(rejection);
          appStore.getState().setError(error);
          setSearchFailure(error);
        },
      );
    };
    if (!searchedOnce.current) {
      searchedOnce.current = true;
      ask();
      return;
    }
    const timer = setTimeout(ask, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [mode, query, project.id]);

  // Search answers live only while the palette stays open on them.
  useEffect(() => () => void (asked.current += 1), []);

  const openTicket = (key: string) => {
    onClose(false);
    selectTicket(key);
  };

  const context: PaletteContext = { ...props, now };
  const actions = {
    create: () => {
      onClose(false);
      openCreation("quick");
    },
    openTicket,
    openProject: (projectId: string) => {
      onClose();
      void openProject(projectId);
    },
    toggleStar: () => {
      onClose();
      props.onToggleStar?.(project.id);
    },
    nextAppearance: () => {
      onClose();
      appStore.getState().setAppearance(nextAppearance(props.appearance));
    },
    toggleArchive: () => {
      onClose();
      if (ticket !== undefined) archiveTicket(project.id, ticket);
    },
    switchView: () => {
      onClose();
      changeWorkspace({ view: props.view === "board" ? "list" : "board" });
    },
  };

  const choose = (picker: PickerMode, value: string | null | undefined) => {
    if (value === undefined) return;
    onClose();
    if (picker === "project" && value !== null) {
      void openProject(value);
    } else if (picker === "theme" && value !== null) {
      props.onTheme?.(project.id, value);
    } else if (picker === "ordering" && value !== null) {
      changeWorkspace({ ordering: value as OrderingId });
    } else if (ticket !== undefined) {
      if (picker === "status" && value !== null) sendChain(statusChain(project.id, ticket, value as Status), reviewConflict);
      else if (picker === "priority" && value !== null) {
        sendChain(priorityChain(project.id, ticket, value as Priority), reviewConflict);
      } else if (PROPERTY_MODES.includes(picker)) {
        sendChain(propertyChain(project.id, ticket, picker as Property, value), reviewConflict);
      }
    }
  };

  // Built on every render: a few dozen rows and one pass over the tickets for a typed key.
  const rows = ((): PaletteRow[] => {
    if (mode === "root") {
      return filteredRows(rootRows(context, actions), query, ticketLeadRow(query, context, openTicket));
    }
    if (mode === "search") return (results ?? []).map((row) => searchRow(row, openTicket));
    const own = pickerRows(mode, context);
    const lead = mode === "start" || mode === "due" ? dateLeadRow(query, own, ticket?.[mode], now) : undefined;
    return filteredRows(own, query, lead);
  })();

  const back = () => {
    setMode("root");
    setQuery("");
    setActive(0);
    setResults(undefined);
    setSearchFailure(undefined);
  };

  const run = (row: PaletteRow | undefined) => {
    if (row === undefined || row.disabled === true) return;
    if (row.opens !== undefined) {
      setMode(row.opens);
      setQuery("");
      setActive(0);
      return;
    }
    if (row.run !== undefined) row.run();
    else if (mode !== "root") choose(mode, row.value);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const chord = event.metaKey || event.ctrlKey;
    if (chord && event.key.toLowerCase() === "k") {
      event.preventDefault();
      event.stopPropagation();
      return;
    }
    switch (event.key) {
      case "Escape":
        event.preventDefault();
        event.stopPropagation();
        if (mode === "root") onClose();
        else back();
        return;
      case "ArrowDown":
      case "ArrowUp": {
        event.preventDefault();
        if (rows.length === 0) return;
        const step = event.key === "ArrowDown" ? 1 : -1;
        setActive((current) => (current + step + rows.length) % rows.length);
        return;
      }
      case "Enter":
        if (chord) return;
        event.preventDefault();
        run(rows[active]);
        return;
      case "Tab":
        event.preventDefault();
        cycleFocus(dialogRef.current, event.shiftKey);
        return;
    }
  };

  const crumb = mode === "root" ? undefined : CRUMBS[mode];
  const activeRow = rows[active];
  const searching = mode === "search" && results === undefined && searchFailure === undefined;

  const palette = (
    <div
      className="modal-scrim palette-scrim"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={dialogRef}
        className="command-palette"
        role="dialog"
        aria-modal="true"
        aria-label="Command palette"
        onKeyDown={onKeyDown}
      >
        <div className="palette-input-row">
          <span className="palette-search-glyph" aria-hidden="true">
            ⌕
          </span>
          {crumb !== undefined && (
            <button
              type="button"
              className="palette-crumb"
              aria-label={`Back to commands from ${crumb}`}
              onClick={back}
            >
              {crumb}
            </button>
          )}
          <input
            ref={inputRef}
            className="palette-input"
            type="text"
            role="combobox"
            aria-expanded="true"
            aria-controls={listId}
            aria-autocomplete="list"
            aria-activedescendant={activeRow === undefined ? undefined : `${listId}-${activeRow.id}`}
            aria-label="Command palette input"
            placeholder={mode === "root" ? "Type a command…" : "Search…"}
            value={query}
            spellCheck={false}
            autoComplete="off"
            onChange={(event) => {
              setQuery(event.target.value);
              setActive(0);
            }}
          />
          <kbd className="kbd-chip">esc</kbd>
        </div>
        <div
          id={listId}
          className="palette-list"
          role="listbox"
          aria-label={crumb === undefined ? "Commands" : `${crumb} options`}
        >
          {rows.map((row, index) => (
            <div
              key={row.id}
              id={`${listId}-${row.id}`}
              className={index === active ? "palette-row active" : "palette-row"}
              role="option"
              aria-selected={index === active}
              aria-disabled={row.disabled === true ? true : undefined}
              onMouseMove={() => {
                if (index !== active) setActive(index);
              }}
              onClick={() => run(row)}
            >
              <Glyph glyph={row.glyph} />
              {row.mono !== undefined && <span className="palette-mono">{row.mono}</span>}
              <span className="palette-text">
                <span className="palette-label">
                  {row.label}
                  {row.tag !== undefined && <span className="palette-tag"> · {row.tag}</span>}
                </span>
                {row.reason !== undefined && <span className="palette-reason">{row.reason}</span>}
              </span>
              {row.hint !== undefined && <kbd className="kbd-chip palette-hint">{row.hint}</kbd>}
              {row.current === true && (
                <span className="palette-current" aria-label="current">
                  ✓
                </span>
              )}
            </div>
          ))}
        </div>
        {rows.length === 0 && (
          <EmptyState
            mode={mode}
            query={query}
            searching={searching}
            failure={mode === "search" ? searchFailure : undefined}
            onClear={() => {
              setQuery("");
              setActive(0);
              inputRef.current?.focus();
            }}
          />
        )}
        {mode === "ordering" && <p className="palette-note">{ORDERING_NOTE}</p>}
        {mode === "search" && <p className="palette-note">{SEARCH_NOTE}</p>}
        {mode === "search" && results?.length === SEARCH_LIMIT && (
          <p className="palette-note">{limitNote(SEARCH_LIMIT)}</p>
        )}
        <div className="palette-footer">↑↓ navigate · ↵ run · esc {mode === "root" ? "close" : "back"}</div>
      </div>
    </div>
  );
  return createPortal(palette, document.body);
}

function EmptyState(props: {
  mode: PaletteMode;
  query: string;
  searching: boolean;
  failure: AppError | undefined;
  onClear: () => void;
}) {
  const { mode, query, searching, failure, onClear } = props;
  if (searching) return <div className="palette-empty">Searching…</div>;
  if (failure !== undefined) {
    return (
      <div className="palette-empty">
        <strong>{errorTitle(failure)}</strong>
        <span>{failure.message}</span>
      </div>
    );
  }
  if (query.trim() === "") {
    return (
      <div className="palette-empty">
        {mode === "search" ? "This project has no tickets to find yet." : "No commands are available."}
      </div>
    );
  }
  return (
    <div className="palette-empty">
      <strong>No matches</strong>
      <span>
        Nothing here matches <code>{query}</code>.
      </span>
      <button type="button" className="secondary small" onClick={onClear}>
        Clear query
      </button>
    </div>
  );
}

const FOCUSABLE = "button:not([disabled]), input:not([disabled]), [tabindex]:not([tabindex='-1'])";

/** Moves the focus to the next (or previous) control of the palette, round. */
function cycleFocus(root: HTMLElement | null, backwards: boolean): void {
  if (root === null) return;
  const controls = [...root.querySelectorAll<HTMLElement>(FOCUSABLE)];
  if (controls.length === 0) return;
  const at = controls.indexOf(document.activeElement as HTMLElement);
  const next = at < 0 ? 0 : (at + (backwards ? -1 : 1) + controls.length) % controls.length;
  controls[next]?.focus();
}
