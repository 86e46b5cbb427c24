// Scrolling while a ticket is dragged near the edge of a scroller: a fixed
// step each animation frame for as long as the pointer stays in the band.

import { useEffect, useMemo } from "react";
import { EDGE_BAND, EDGE_STEP } from "./sizes";

/** The step for a pointer at `pointer` within [start, end]: negative near the start, positive near the end. */
export function edgeStep(pointer: number, start: number, end: number): number {
  if (pointer < start || pointer > end) return 0;
  if (pointer - start < EDGE_BAND) return -EDGE_STEP;
  if (end - pointer < EDGE_BAND) return EDGE_STEP;
  return 0;
}

export interface EdgeScroll {
  /** The pointer is over `element` at (x, y): scroll it along `axis` while near an edge. */
  track(key: string, element: HTMLElement, axis: "x" | "y", x: number, y: number): void;
  stop(): void;
}

export function useEdgeScroll(): EdgeScroll {
  const scroll = useMemo(() => {
    const moving = new Map<string, { element: HTMLElement; axis: "x" | "y"; step: number }>();
    let frame = 0;
    const tick = () => {
      frame = 0;
      for (const { element, axis, step } of moving.values()) {
        if (axis === "y") element.scrollTop += step;
        else element.scrollLeft += step;
      }
      if (moving.size > 0) frame = requestAnimationFrame(tick);
    };
    return {
      track(key: string, element: HTMLElement, axis: "x" | "y", x: number, y: number) {
        const box = element.getBoundingClientRect();
        const step = axis === "y" ? edgeStep(y, box.top, box.bottom) : edgeStep(x, box.left, box.right);
        if (step === 0) moving.delete(key);
        else moving.set(key, { element, axis, step });
        if (moving.size > 0 && frame === 0) frame = requestAnimationFrame(tick);
      },
      stop() {
        moving.clear();
        if (frame !== 0) cancelAnimationFrame(frame);
        frame = 0;
      },
    };
  }, []);
  useEffect(() => () => scroll.stop(), [scroll]);
  return scroll;
}
