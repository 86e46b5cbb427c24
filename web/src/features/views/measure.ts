// A scroller's scroll position and height, for windowing its items.

import { useLayoutEffect, useState, type RefObject } from "react";

export function useViewport(
  ref: RefObject<HTMLElement | null>,
  assumed: number,
): { scrollTop: number; height: number } {
  const [scrollTop, setScrollTop] = useState(0);
  const [height, setHeight] = useState(assumed);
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
