// A scroller's scroll position and height, for windowing its items.

import { useLayoutEffect, useRef, useState, type RefObject } from "react";

/**
 * The scroller's viewport. When `restart` changes (a new filter) the
 * scroller goes back to its top before the frame is painted: the results
 * read from their first group, not from wherever the old rows were left.
 */
export function useViewport(
  ref: RefObject<HTMLElement | null>,
  assumed: number,
  restart?: string,
): { scrollTop: number; height: number } {
  const [scrollTop, setScrollTop] = useState(0);
  const [height, setHeight] = useState(assumed);
  const restarted = useRef(restart);
  useLayoutEffect(() => {
    if (restarted.current === restart) return;
    restarted.current = restart;
    const element = ref.current;
    if (element === null) return;
    element.scrollTop = 0;
    setScrollTop(0);
  }, [ref, restart]);
  useLayoutEffect(() => {
    const element = ref.current;
    if (element === null) return;
    const measure = () => {
      if (element.clientHeight > 0) setHeight(element.clientHeight);
    };
    const onScroll = () => setScrollTop(element.scrollTop);
    measure();
    element.addEventListener("scroll", onScroll, { passive: true });
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : undefined;
    observer?.observe(element);
    return () => {
      element.removeEventListener("scroll", onScroll);
      observer?.disconnect();
    };
  }, [ref]);
  return { scrollTop, height };
}
