// Keeps what the user is looking at in place while the panel's content
// changes around it. The web view of the desktop program has no native
// scroll anchoring, so an agent's checklist item added above the feed would
// push the comment under the pointer down a row (and a click meant for its
// Edit button would land on the next one).
//
// The anchor is the focused element while it is in view (the caret), else the
// element under the pointer, else the first element at the top of the
// scroller. Its place on screen is noted whenever the user scrolls, moves the
// pointer or the focus; when the layout changes under it, the scroller is
// scrolled by however far the anchor moved, before the frame is painted.
// Main thread only; `anchorScroll` returns the function that stops it.

import { useEffect } from "react";

interface Noted {
  element: Element;
  top: number;
}

function inside(box: DOMRect, x: number, y: number): boolean {
  return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
}

export function anchorScroll(scroller: HTMLElement): () => void {
  let pointer: { x: number; y: number } | undefined;
  let noted: Noted | undefined;

  const within = (element: Element | null): element is Element =>
    element !== null && element !== scroller && scroller.contains(element);

  const pick = (): Element | undefined => {
    const box = scroller.getBoundingClientRect();
    const focused = document.activeElement;
    if (within(focused)) {
      const at = focused.getBoundingClientRect();
      if (at.bottom > box.top && at.top < box.bottom) return focused;
    }
    if (pointer !== undefined && inside(box, pointer.x, pointer.y)) {
      const under = document.elementFromPoint(pointer.x, pointer.y);
      if (within(under)) return under;
    }
    const first = document.elementFromPoint(box.left + box.width / 2, box.top + 1);
    return within(first) ? first : undefined;
  };

  const note = () => {
    const element = pick();
    noted = element === undefined ? undefined : { element, top: element.getBoundingClientRect().top };
  };

  const settle = () => {
    if (noted !== undefined && noted.element.isConnected) {
      const moved = noted.element.getBoundingClientRect().top - noted.top;
      if (Math.abs(moved) >= 0.5) scroller.scrollTop += moved;
    }
    note();
  };

  const onPointer = (event: PointerEvent) => {
    pointer = { x: event.clientX, y: event.clientY };
    note();
  };
  const onLeave = () => {
    pointer = undefined;
    note();
  };

  // The scroller itself (a title grown to two lines above it) and
  // each of its children (rows added, removed or rewritten).
  const resized = new ResizeObserver(settle);
  const observeChildren = () => {
    resized.disconnect();
    resized.observe(scroller);
    for (const child of scroller.children) resized.observe(child);
  };
  const added = new MutationObserver(() => {
    observeChildren();
    settle();
  });

  observeChildren();
  added.observe(scroller, { childList: true });
  scroller.addEventListener("scroll", note, { passive: true });
  scroller.addEventListener("pointermove", onPointer, { passive: true });
  scroller.addEventListener("pointerleave", onLeave, { passive: true });
  scroller.addEventListener("focusin", note);
  note();
  return () => {
    resized.disconnect();
    added.disconnect();
    scroller.removeEventListener("scroll", note);
    scroller.removeEventListener("pointermove", onPointer);
    scroller.removeEventListener("pointerleave", onLeave);
    scroller.removeEventListener("focusin", note);
  };
}

/** Anchors the scroller's content while it is in the page. */
export function useScrollAnchor(scroller: HTMLElement | null): void {
  useEffect(
    () => (scroller === null || typeof ResizeObserver !== "function" ? undefined : anchorScroll(scroller)),
    [scroller],
  );
}
