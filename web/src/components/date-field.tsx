// A field for one day. The user types the day in words or numbers ("28 sep",
// "tomorrow", 2026-09-28); while the text reads as a day an echo below says
// which, and a text that is refused says why once the user tries to commit it.
// The stored value stays as it is until a commit: on Enter, on leaving the
// field, on ⌘/Ctrl+Enter while something changed, or on a day from the
// calendar.

import { useEffect, useRef, useState, type FocusEvent, type KeyboardEvent } from "react";
import { fieldDate, longDate } from "../model/day-texts";
import { isoDay, readIsoDay, type Day } from "../model/local-days";
import { readTypedDate } from "../model/typed-date";
import { hasValue } from "../model/rows";
import { Calendar } from "./calendar";
import { useClearLastTypedField } from "./last-typed-field";

export interface DateFieldProps {
  label: string;
  /** The stored value: YYYY-MM-DD, any text written by hand, or none. */
  value: string | null | undefined;
  now: number;
  /** A new value: YYYY-MM-DD, or null to remove it. */
  onCommit: (value: string | null) => void;
}

/** What the field shows for the stored value: its day, the text itself when it is no day, or nothing. */
export function shownDateText(value: string | null | undefined, now: number): string {
  if (!hasValue(value)) return "";
  const day = readIsoDay(value);
  return day === null ? value : fieldDate(day, now);
}

export function DateField({ label, value, now, onCommit }: DateFieldProps) {
  const clearLastTypedField = useClearLastTypedField();
  const stored = hasValue(value) ? value : null;
  const shown = shownDateText(stored, now);
  const [draft, setDraft] = useState<string | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const [calendarOpen, setCalendarOpen] = useState(false);
  const fieldRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const calendarRef = useRef<HTMLDivElement>(null);

  // A new stored value (from this field's commit or from outside) replaces
  // whatever was typed.
  const [seen, setSeen] = useState(stored);
  if (seen !== stored) {
    setSeen(stored);
    setDraft(null);
    setNote(null);
  }

  // The last value handed to onCommit while neither the stored value nor the
  // text has moved since: a blur right after Enter must not send the same
  // write twice.
  const sent = useRef<{ from: string | null; to: string | null } | null>(null);
  useEffect(() => {
    sent.current = null;
  }, [stored]);

  const text = draft ?? shown;
  const changed = draft !== null && draft.trim() !== shown.trim();
  const reading = changed ? readTypedDate(draft, now) : null;

  const commitValue = (next: string | null) => {
    if (next === stored) {
      setDraft(null);
      setNote(null);
      return;
    }
    if (sent.current !== null && sent.current.from === stored && sent.current.to === next) return;
    sent.current = { from: stored, to: next };
    clearLastTypedField();
    onCommit(next);
  };

  const commitDraft = () => {
    if (!changed || reading === null) {
      setNote(null);
      return;
    }
    if (reading.kind === "refused") {
      setNote(reading.reason);
      return;
    }
    commitValue(reading.kind === "day" ? isoDay(reading.day) : null);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    const chord = event.metaKey || event.ctrlKey;
    if (event.key === "Enter" && !chord && !event.altKey && !event.shiftKey) {
      event.preventDefault();
      commitDraft();
    } else if (event.key === "Enter" && chord && changed) {
      // With nothing changed the chord belongs to the surrounding view.
      event.preventDefault();
      event.stopPropagation();
      commitDraft();
    } else if (event.key === "ArrowDown" && !chord && !event.altKey && !event.shiftKey) {
      event.preventDefault();
      setCalendarOpen(true);
    }
  };

  const onBlur = (event: FocusEvent<HTMLInputElement>) => {
    // Moving into this field's calendar, or pressing its trigger, is no leaving.
    const next = event.relatedTarget;
    if (next instanceof Node && (calendarRef.current?.contains(next) || fieldRef.current?.contains(next))) return;
    commitDraft();
  };

  const pick = (day: Day | null) => {
    setCalendarOpen(false);
    commitValue(day === null ? null : isoDay(day));
  };

  const inputClass = note === null ? "input date-input" : "input date-input unresolved";

  return (
    <div className="date-field-wrap">
      <div ref={fieldRef} className="date-field">
        <input
          ref={inputRef}
          className={inputClass}
          type="text"
          value={text}
          placeholder="28 Sep"
          aria-label={label}
          aria-invalid={note !== null ? true : undefined}
          autoComplete="off"
          spellCheck={false}
          onChange={(event) => {
            setDraft(event.target.value);
            setNote(null);
            sent.current = null;
          }}
          onKeyDown={onKeyDown}
          onBlur={onBlur}
        />
        <button
          type="button"
          className="date-trigger"
          tabIndex={-1}
          aria-label={`${label} calendar`}
          onClick={() => setCalendarOpen((open) => !open)}
        >
          <svg viewBox="0 0 14 14" width="14" height="14" aria-hidden="true">
            <rect x="1.5" y="2.5" width="11" height="10" rx="1.5" fill="none" stroke="currentColor" />
            <path d="M1.5 5.5h11M4.5 1v3M9.5 1v3" fill="none" stroke="currentColor" />
          </svg>
        </button>
      </div>
      {note !== null ? (
        <div className="date-note" role="status">
          {note}
        </div>
      ) : (
        reading?.kind === "day" && (
          <div className="date-echo">
            → <strong>{longDate(reading.day)}</strong>
          </div>
        )
      )}
      {calendarOpen && (
        <Calendar
          label={label}
          value={stored}
          now={now}
          anchor={fieldRef.current}
          returnFocus={inputRef.current}
          popoverRef={calendarRef}
          onPick={pick}
          onClear={() => pick(null)}
          onClose={() => setCalendarOpen(false)}
        />
      )}
    </div>
  );
}
