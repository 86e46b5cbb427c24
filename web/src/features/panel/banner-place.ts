// Where the conflict banner goes in the ticket panel. The panel's height is
// fixed, so the banner takes its room from what the person is not looking
// at. Its place is the rail, under Status, Priority, the properties, Labels
// and the files, beside the main column: there it moves nothing and covers
// nothing of the title, the description, the checklist, the record or the
// composer (the field being typed in and the text an outside change wrote),
// and it sticks in view as the body scrolls. Only when the rail's rows leave
// it no room in view does it cover anything: the rail's last rows in view,
// unless the person is at work there (the focus or the pointer on one of
// them, or the outside change was to the rail's values); then it goes to the
// main column's foot, over the lines just above the composer. The place is
// chosen once, as the banner comes, so it never jumps while it shows.
// Main thread only.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import type { Ticket } from "../../model/records";

export type BannerPlace = "rail" | "foot";

/** A stretch of the screen from top to bottom, in pixels. */
export interface Span {
  top: number;
  bottom: number;
}

export interface RailRoom {
  /** The part of the body in view. */
  view: Span;
  /** Where the rail's rows end. */
  rowsEnd: number;
  /** The banner's height with its margin. */
  height: number;
  /** The rows of the rail the focus or the pointer is on. */
  looked: readonly Span[];
  /** The outside change was to a value the rail shows. */
  railChanged: boolean;
}

export function bannerPlace(room: RailRoom): BannerPlace {
  if (Math.max(room.rowsEnd, room.view.top) + room.height <= room.view.bottom) return "rail";
  // Stuck to the view's foot, the banner covers the rail's last rows in view.
  const covered: Span = { top: room.view.bottom - room.height, bottom: room.view.bottom };
  if (room.railChanged) return "foot";
  return room.looked.some((span) => span.bottom > covered.top && span.top < covered.bottom) ? "foot" : "rail";
}

/** Whether a value the rail shows differs between two reads of the ticket. */
export function railDiffers(before: Ticket | undefined, after: Ticket | undefined): boolean {
  if (before === undefined || after === undefined) return false;
  const shown = (ticket: Ticket) =>
    JSON.stringify([
      ticket.status,
      ticket.priority,
      ticket.labels,
      ticket.type,
      ticket.estimate,
      ticket.start,
      ticket.due,
      ticket.attachments,
      ticket.references,
    ]);
  return shown(before) !== shown(after);
}

const spanOf = (element: Element): Span => {
  const box = element.getBoundingClientRect();
  return { top: box.top, bottom: box.bottom };
};

/** What the rail's banner would meet in the body as it is drawn now. */
function measure(body: HTMLElement, pointer: { x: number; y: number } | undefined, railChanged: boolean) {
  const rail = body.querySelector(".panel-rail");
  const banner = rail?.querySelector(":scope > .conflict-banner");
  if (!(rail instanceof HTMLElement) || !(banner instanceof HTMLElement)) return undefined;
  const rows = [...rail.children].filter((child) => child !== banner);
  // A sticky box keeps inside the body's padding.
  const style = getComputedStyle(body);
  const at = body.getBoundingClientRect().top;
  const top = at + parseFloat(style.paddingTop);
  const bottom = at + body.clientHeight - parseFloat(style.paddingBottom);
  const looked: Span[] = [];
  const focused = document.activeElement;
  if (focused !== null && rail.contains(focused) && !banner.contains(focused)) looked.push(spanOf(focused));
  if (pointer !== undefined) {
    const box = rail.getBoundingClientRect();
    const row = rows.find((child) => {
      const at = child.getBoundingClientRect();
      return pointer.x >= box.left && pointer.x < box.right && pointer.y >= at.top && pointer.y < at.bottom;
    });
    if (row !== undefined) looked.push(spanOf(row));
  }
  return {
    view: { top, bottom },
    rowsEnd: Math.max(top, ...rows.map((row) => spanOf(row).bottom)),
    height: banner.offsetHeight + parseFloat(getComputedStyle(banner).marginTop || "0"),
    looked,
    railChanged,
  } satisfies RailRoom;
}

/**
 * The banner's place while it shows (`shown`); it is drawn in the rail first,
 * and moved to the foot before that frame is painted when it must be.
 */
export function useBannerPlace(shown: boolean, body: HTMLElement | null, ticket: Ticket | undefined): BannerPlace {
  const [place, setPlace] = useState<BannerPlace>("rail");
  const previous = useRef(ticket);
  const placed = useRef(false);
  const pointer = useRef<{ x: number; y: number } | undefined>(undefined);

  useEffect(() => {
    if (body === null) return undefined;
    const onMove = (event: PointerEvent) => (pointer.current = { x: event.clientX, y: event.clientY });
    const onLeave = () => (pointer.current = undefined);
    body.addEventListener("pointermove", onMove, { passive: true });
    body.addEventListener("pointerleave", onLeave, { passive: true });
    return () => {
      body.removeEventListener("pointermove", onMove);
      body.removeEventListener("pointerleave", onLeave);
    };
  }, [body]);

  useLayoutEffect(() => {
    const before = previous.current;
    previous.current = ticket;
    if (!shown) {
      placed.current = false;
      setPlace("rail");
      return;
    }
    if (placed.current || body === null) return;
    placed.current = true;
    const room = measure(body, pointer.current, railDiffers(before, ticket));
    if (room !== undefined) setPlace(bannerPlace(room));
  }, [shown, body, ticket]);
  return place;
}
