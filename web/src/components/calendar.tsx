// A month calendar popover for picking a day. The cursor day is the grid's
// one tab stop and follows every key and month step, taking the focus with it.

import { useLayoutEffect, useRef, useState, type KeyboardEvent, type Ref } from "react";
import { createPortal } from "react-dom";
import { longDate, monthTitle } from "../model/day-texts";
import { addMonths, readIsoDay, startOfDay, type Day } from "../model/local-days";
import { cursorAfterKey, monthGrid, sameMonth, WEEKDAY_HEADINGS } from "./calendar-grid";
import { focusAsPressed } from "./key-focus";
import { hasChordModifier } from "./keys";
import type { Point } from "./placement";
import { insideAny, useFocusReturn, useOutsidePress, usePlacement, type Placement } from "./popover";

/** The width a calendar under a date field is right-aligned to. */
export const CALENDAR_WIDTH = 236;

export interface CalendarProps {
  label: string;
  /** The stored day as YYYY-MM-DD; anything else marks no day. */
  value: string | null | undefined;
  now: number;
  onPick: (day: Day) => void;
  onClear: () => void;
  onClose: () => void;
  /** Open at this point... */
  point?: Point;
  /** ...else under this element (a date field), right-aligned; else near the window's corner. */
  anchor?: HTMLElement | null;
  /** Where the focus goes when it closes; else where it was when it opened. */
  returnFocus?: HTMLElement | null;
  popoverRef?: Ref<HTMLDivElement>;
}

function placementOf(point: Point | undefined, anchor: HTMLElement | null | undefined): Placement {
  if (point !== undefined) return { kind: "point", point };
  if (anchor) return { kind: "anchor", anchor, width: CALENDAR_WIDTH };
  return { kind: "fixed", position: { left: 8, top: 8 } };
}

export function Calendar(props: CalendarProps) {
  const { label, value, now, onPick, onClear, onClose, point, anchor } = props;
  const rootRef = useRef<HTMLDivElement | null>(null);
  const cellRefs = useRef(new Map<Day, HTMLButtonElement>());
  const picked = typeof value === "string" ? readIsoDay(value) : null;
  const today = startOfDay(now);
  const [cursor, setCursor] = useState<Day>(picked ?? today);

  usePlacement(rootRef, placementOf(point, anchor));
  useOutsidePress(true, (target) => insideAny(target, [rootRef.current, anchor]), onClose);
  useFocusReturn(props.returnFocus);

  // The cursor day holds the focus whenever it moves, and when the calendar opens.
  useLayoutEffect(() => {
    focusAsPressed(cellRefs.current.get(cursor));
  }, [cursor]);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (hasChordModifier(event)) return;
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      onClose();
      return;
    }
    if (!(event.target instanceof HTMLElement) || !event.target.classList.contains("date-cell")) return;
    const next = cursorAfterKey(cursor, event.key, event.shiftKey);
    if (next === null) return;
    event.preventDefault();
    event.stopPropagation();
    setCursor(next);
  };

  const setRoot = (element: HTMLDivElement | null) => {
    rootRef.current = element;
    const outer = props.popoverRef;
    if (typeof outer === "function") outer(element);
    else if (outer) outer.current = element;
  };

  const cursorDate = new Date(cursor);
  const calendar = (
    <div
      ref={setRoot}
      className="menu-popover date-picker"
      role="dialog"
      aria-label={`${label} calendar`}
      onKeyDown={onKeyDown}
    >
      <div className="date-picker-head">
        <button
          type="button"
          className="ghost small date-picker-step"
          aria-label="Previous month"
          onClick={() => setCursor(addMonths(cursor, -1))}
        >
          ‹
        </button>
        <span className="date-picker-title">
          {monthTitle(cursor)} {cursorDate.getFullYear()}
        </span>
        <button
          type="button"
          className="ghost small date-picker-step"
          aria-label="Next month"
          onClick={() => setCursor(addMonths(cursor, 1))}
        >
          ›
        </button>
      </div>
      <div className="date-picker-weekdays" aria-hidden="true">
        {WEEKDAY_HEADINGS.map((heading) => (
          <span key={heading}>{heading}</span>
        ))}
      </div>
      <div className="date-picker-grid">
        {monthGrid(cursor).map((day) => {
          const classes = ["date-cell"];
          if (!sameMonth(day, cursor)) classes.push("adjacent");
          if (day === today) classes.push("now");
          if (day === picked) classes.push("picked");
          return (
            <button
              key={day}
              ref={(element) => {
                if (element === null) cellRefs.current.delete(day);
                else cellRefs.current.set(day, element);
              }}
              type="button"
              className={classes.join(" ")}
              aria-label={longDate(day)}
              aria-current={day === today ? "date" : undefined}
              tabIndex={day === cursor ? 0 : -1}
              onFocus={() => {
                if (day !== cursor) setCursor(day);
              }}
              // A press must not move the focus first: focusing a day of
              // another month turns the page under the pointer.
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => {
                setCursor(day);
                onPick(day);
              }}
            >
              {new Date(day).getDate()}
            </button>
          );
        })}
      </div>
      <div className="date-picker-foot">
        <button type="button" className="ghost small" onClick={onClear}>
          Clear
        </button>
      </div>
    </div>
  );

  return createPortal(calendar, document.body);
}
