// The pieces the palette draws: its rows with their glyphs, the empty state
// (searching, a refused search, no matches or nothing at all), and the Tab
// cycle through its controls.
import { useLayoutEffect, useRef, type ReactNode } from "react";
import { PriorityGlyph, StatusDot } from "../../components/badges";
import { ThemeSwatch } from "../../components/theme-swatch";
import { errorTitle } from "../../host/errors";
import type { AppError } from "../../model/records";
import type { PaletteMode, PaletteRow, RowGlyph } from "./rows";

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

export interface PaletteListProps {
  listId: string;
  label: string;
  rows: readonly PaletteRow[];
  active: number;
  onActive: (index: number) => void;
  onRun: (row: PaletteRow) => void;
}

/**
 * The rows as a listbox; the input names the active one, and the pointer moves
 * it. The list scrolls to a row the keys made active (wrapping from the first
 * to the last, say); a row the pointer lit is where the pointer is, and the
 * list stays put under it.
 */
export function PaletteList({ listId, label, rows, active, onActive, onRun }: PaletteListProps) {
  const rowRefs = useRef(new Map<string, HTMLDivElement>());
  const litByPointer = useRef(false);
  const activeId = rows[active]?.id;
  useLayoutEffect(() => {
    if (litByPointer.current) {
      litByPointer.current = false;
      return;
    }
    if (activeId !== undefined) rowRefs.current.get(activeId)?.scrollIntoView?.({ block: "nearest" });
  }, [activeId]);

  return (
    <div id={listId} className="palette-list" role="listbox" aria-label={label}>
      {rows.map((row, index) => (
        <div
          key={row.id}
          ref={(element) => {
            if (element === null) rowRefs.current.delete(row.id);
            else rowRefs.current.set(row.id, element);
          }}
          id={`${listId}-${row.id}`}
          className={index === active ? "palette-row active" : "palette-row"}
          role="option"
          aria-selected={index === active}
          aria-disabled={row.disabled === true ? true : undefined}
          onMouseMove={() => {
            if (index === active) return;
            litByPointer.current = true;
            onActive(index);
          }}
          onClick={() => onRun(row)}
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
  );
}

export function EmptyState(props: {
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
export function cycleFocus(root: HTMLElement | null, backwards: boolean): void {
  if (root === null) return;
  const controls = [...root.querySelectorAll<HTMLElement>(FOCUSABLE)];
  if (controls.length === 0) return;
  const at = controls.indexOf(document.activeElement as HTMLElement);
  const next = at < 0 ? 0 : (at + (backwards ? -1 : 1) + controls.length) % controls.length;
  controls[next]?.focus();
}
