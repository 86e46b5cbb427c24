// The handle on a side panel's left edge that sets its width. The width lives
// in the device preferences; the stylesheet reads it from a custom property
// on the document element, which follows the pointer while dragging.

import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import {
  clampPanelWidth,
  DEFAULT_PANEL_WIDTH,
  largestPanelWidth,
  MIN_PANEL_WIDTH,
  panelResizeDisabled,
} from "./panel-width";

export const PANEL_WIDTH_PROPERTY = "--ticket-panel-width";

const KEY_STEP = 16;
const KEY_STEP_LARGE = 64;

export interface PanelResizerProps {
  /** The stored width; the default when there is none. */
  width: number | undefined;
  /** Store a new width. */
  onChange: (width: number) => void;
}

interface Drag {
  pointerId: number;
  startX: number;
  startWidth: number;
  width: number;
}

function useWindowWidth(): number {
  const [width, setWidth] = useState(() => window.innerWidth);
  useEffect(() => {
    const update = () => setWidth(window.innerWidth);
    window.addEventListener("resize", update);
    return () => window.removeEventListener("resize", update);
  }, []);
  return width;
}

export function PanelResizer({ width, onChange }: PanelResizerProps) {
  const stored = width ?? DEFAULT_PANEL_WIDTH;
  const windowWidth = useWindowWidth();
  const [drag, setDragState] = useState<Drag | null>(null);
  // The drag as the pointer handlers last left it: release, cancel and the
  // loss of capture may follow one another before a render.
  const dragRef = useRef<Drag | null>(null);
  const setDrag = (next: Drag | null) => {
    dragRef.current = next;
    setDragState(next);
  };
  const disabled = panelResizeDisabled(windowWidth);
  const largest = largestPanelWidth(windowWidth);
  const shown = drag?.width ?? clampPanelWidth(stored, windowWidth);

  const drawn = drag?.width ?? stored;
  useLayoutEffect(() => {
    document.documentElement.style.setProperty(PANEL_WIDTH_PROPERTY, `${drawn}px`);
  }, [drawn]);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (disabled || event.metaKey || event.ctrlKey || event.altKey) return;
    const step = event.shiftKey ? KEY_STEP_LARGE : KEY_STEP;
    // The panel grows to the left: ArrowLeft widens it.
    const direction = event.key === "ArrowLeft" ? 1 : event.key === "ArrowRight" ? -1 : 0;
    if (direction === 0) return;
    event.preventDefault();
    onChange(clampPanelWidth(shown + direction * step, windowWidth));
  };

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (disabled || event.button !== 0) return;
    event.preventDefault();
    event.currentTarget.setPointerCapture(event.pointerId);
    setDrag({ pointerId: event.pointerId, startX: event.clientX, startWidth: shown, width: shown });
  };

  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const current = dragRef.current;
    if (current === null || event.pointerId !== current.pointerId) return;
    const next = clampPanelWidth(current.startWidth - (event.clientX - current.startX), windowWidth);
    if (next !== current.width) setDrag({ ...current, width: next });
  };

  const finish = (event: PointerEvent<HTMLDivElement>) => {
    const current = dragRef.current;
    if (current === null || event.pointerId !== current.pointerId) return;
    setDrag(null);
    if (event.currentTarget.hasPointerCapture(event.pointerId)) {
      event.currentTarget.releasePointerCapture(event.pointerId);
    }
    onChange(current.width);
  };

  return (
    <div
      className="panel-resize"
      role="separator"
      aria-orientation="vertical"
      aria-label="Panel width"
      aria-valuenow={shown}
      aria-valuemin={MIN_PANEL_WIDTH}
      aria-valuemax={largest}
      aria-valuetext={`${shown} pixels`}
      aria-disabled={disabled ? true : undefined}
      tabIndex={disabled ? -1 : 0}
      onKeyDown={onKeyDown}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={finish}
      onPointerCancel={finish}
      onLostPointerCapture={finish}
    />
  );
}
