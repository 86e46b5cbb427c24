// The command palette: a modal list of commands over the active project,
// with a picker for each thing a command chooses and a search of the whole
// ticket index. Keys stay inside it: Escape goes back a step (or closes),
// Tab cycles its controls, the arrows move the active row and wrap.
import { useEffect, useId, useRef, useState, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import type { OrderingId } from "../../model/orderings";
import type { IndexedRow, ProjectReference, TicketRow } from "../../model/records";
import type { Appearance } from "../../model/themes";
import { choosePicked, paletteActions } from "./palette-actions";
import { cycleFocus, EmptyState, PaletteList } from "./palette-parts";
import { usePaletteSearch } from "./palette-search";
import {
  CRUMBS,
  dateLeadRow,
  filteredRows,
  limitNote,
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
} from "./rows";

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

export function CommandPalette(props: CommandPaletteProps) {
  const { project, ticket, onClose } = props;
  const [mode, setMode] = useState<PaletteMode>("root");
  const [query, setQuery] = useState("");
  const [active, setActive] = useState(0);
  const search = usePaletteSearch(mode === "search", project.id, query);
  const inputRef = useRef<HTMLInputElement>(null);
  const dialogRef = useRef<HTMLDivElement>(null);
  const listId = useId();
  const [openedAt] = useState(() => Date.now());
  const now = props.now ?? openedAt;

  useEffect(() => {
    inputRef.current?.focus({ preventScroll: true });
  }, [mode]);

  const context: PaletteContext = { ...props, now };
  const actions = paletteActions(props);

  // Built on every render: a few dozen rows and one pass over the tickets for a typed key.
  const rows = ((): PaletteRow[] => {
    if (mode === "root") {
      return filteredRows(rootRows(context, actions), query, ticketLeadRow(query, context, actions.openTicket));
    }
    if (mode === "search") return (search.results ?? []).map((row) => searchRow(row, actions.openTicket));
    const own = pickerRows(mode, context);
    const lead = mode === "start" || mode === "due" ? dateLeadRow(query, own, ticket?.[mode], now) : undefined;
    return filteredRows(own, query, lead);
  })();

  const back = () => {
    setMode("root");
    setQuery("");
    setActive(0);
    search.forget();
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
    else if (mode !== "root") choosePicked(props, mode, row.value);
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
  const searching = mode === "search" && search.results === undefined && search.failure === undefined;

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
        <PaletteList
          listId={listId}
          label={crumb === undefined ? "Commands" : `${crumb} options`}
          rows={rows}
          active={active}
          onActive={setActive}
          onRun={run}
        />
        {rows.length === 0 && (
          <EmptyState
            mode={mode}
            query={query}
            searching={searching}
            failure={mode === "search" ? search.failure : undefined}
            onClear={() => {
              setQuery("");
              setActive(0);
              inputRef.current?.focus();
            }}
          />
        )}
        {mode === "ordering" && <p className="palette-note">{ORDERING_NOTE}</p>}
        {mode === "search" && <p className="palette-note">{SEARCH_NOTE}</p>}
        {mode === "search" && search.results?.length === SEARCH_LIMIT && (
          <p className="palette-note">{limitNote(SEARCH_LIMIT)}</p>
        )}
        <div className="palette-footer">↑↓ navigate · ↵ run · esc {mode === "root" ? "close" : "back"}</div>
      </div>
    </div>
  );
  return createPortal(palette, document.body);
}
