// What every popover shares: where it opens, when a press outside closes it,
// and where the focus goes when it closes.
//
// Popovers are fixed boxes drawn into document.body (a transformed ancestor,
// such as a panel sliding in, would otherwise become their containing block);
// React still delivers their events through the tree that rendered them.

import { useEffect, useLayoutEffect, useRef, type RefObject } from "react";
import { focusAsPressed } from "./key-focus";
import { keepInside, placeAtPoint, placeByAnchor, placeUnderAnchor, type Point, type Position } from "./placement";

export type Placement =
  /** At a point (a right click): it moves to end at the point on an axis where it would not fit. */
  | { kind: "point"; point: Point }
  /** By an anchor: under it, right-aligned to it when a width is given; above it when there is no room below. */
  | { kind: "anchor"; anchor: HTMLElement; width?: number }
  /** At a fixed place, moved inside the window. */
  | { kind: "fixed"; position: Position };

export function windowSize(): { width: number; height: number } {
  return { width: window.innerWidth, height: window.innerHeight };
}

function place(element: HTMLElement, position: Position): void {
  element.style.left = `${position.left}px`;
  element.style.top = `${position.top}px`;
}

/** Lays the popover out where the placement says, inside the window, at the size it has now. */
function placeNow(element: HTMLElement, placement: Placement): void {
  const sizeOf = () => {
    const box = element.getBoundingClientRect();
    return { width: box.width, height: box.height };
  };
  if (placement.kind === "point") {
    place(element, { left: placement.point.x, top: placement.point.y });
    place(element, placeAtPoint(placement.point, sizeOf(), windowSize()));
    return;
  }
  if (placement.kind === "fixed") {
    place(element, placement.position);
    place(element, keepInside(placement.position, sizeOf(), windowSize()));
    return;
  }
  // Laid out under the anchor first: a fixed box's width may depend on where it starts.
  place(element, placeUnderAnchor(placement.anchor.getBoundingClientRect(), placement.width));
  place(element, placeByAnchor(placement.anchor.getBoundingClientRect(), sizeOf(), windowSize(), placement.width));
}

/**
 * Lay the popover out where the placement says, before it is painted, inside
 * the window whatever opened it. The position is computed when it opens: a
 * menu anchored to a button stays where it opened. A new point places it
 * again, and so does a change of its size (a form opening inside it), which
 * could otherwise carry its edge out of the window. Without a placement the
 * caller lays the popover out itself.
 */
export function usePlacement(ref: RefObject<HTMLElement | null>, placement: Placement | null): void {
  const pointX = placement?.kind === "point" ? placement.point.x : null;
  const pointY = placement?.kind === "point" ? placement.point.y : null;
  const placementRef = useRef(placement);
  placementRef.current = placement;

  useLayoutEffect(() => {
    const element = ref.current;
    if (element === null || placementRef.current === null) return;
    placeNow(element, placementRef.current);
    if (typeof ResizeObserver !== "function") return;
    let placed = element.getBoundingClientRect();
    const observer = new ResizeObserver(() => {
      const box = element.getBoundingClientRect();
      // A size its own placing gave it is no change.
      if (box.width === placed.width && box.height === placed.height) return;
      if (placementRef.current !== null) placeNow(element, placementRef.current);
      placed = element.getBoundingClientRect();
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref, pointX, pointY]);
}

/**
 * Close on a mouse press that lands outside every element `inside` accepts
 * (the popover, its nested popovers, its anchor). Listens while `active`.
 */
export function useOutsidePress(active: boolean, inside: (target: Node) => boolean, onOutside: () => void): void {
  const insideRef = useRef(inside);
  const onOutsideRef = useRef(onOutside);
  insideRef.current = inside;
  onOutsideRef.current = onOutside;

  useEffect(() => {
    if (!active) return;
    const listener = (event: MouseEvent) => {
      const target = event.target;
      if (target instanceof Node && insideRef.current(target)) return;
      onOutsideRef.current();
    };
    document.addEventListener("mousedown", listener, true);
    return () => document.removeEventListener("mousedown", listener, true);
  }, [active]);
}

/**
 * When the popover goes away, give the focus back: to `returnTo` when given
 * (its anchor), else to what had the focus when it opened, if that is still
 * in the page. Runs as a layout cleanup, so that whatever the closing opened
 * in the same update (a dialog) takes the focus after it.
 */
export function useFocusReturn(returnTo: HTMLElement | null | undefined): void {
  const returnRef = useRef(returnTo);
  returnRef.current = returnTo;
  const openerRef = useRef<Element | null>(null);
  if (openerRef.current === null) openerRef.current = document.activeElement;

  useLayoutEffect(() => {
    return () => {
      const target = returnRef.current ?? openerRef.current;
      if (target instanceof HTMLElement && target.isConnected) focusAsPressed(target);
    };
  }, []);
}

/** Whether a node lies inside any of the elements. */
export function insideAny(target: Node, elements: Iterable<Element | null | undefined>): boolean {
  for (const element of elements) {
    if (element?.contains(target)) return true;
  }
  return false;
}
