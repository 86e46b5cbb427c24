// The keys of both views, on the focused card or row, else the view's tab
// stop: the ticket menu (ContextMenu, Shift+F10), the status and priority
// pickers (S, P), the arrows and hjkl, and Enter or Space outside a card.
// Keys with ⌘, Ctrl or Alt, keys already handled and keys typed in a field
// are left alone, and so are keys from outside the view's own elements: the
// ticket menu and the pickers are drawn into the page's body, yet React
// hands their keys up through the view, where an Enter would select the
// card instead of picking the focused option.
import type { KeyboardEvent } from "react";
import { hasChordModifier, isTypingTarget } from "../../components/keys";
import type { TicketRow } from "../../model/records";
import { directionOf, nextKey } from "./navigation";
import type { ViewGroup } from "./view-body";

export interface ViewKeyTargets {
  tabStopKey: string | undefined;
  groups: readonly ViewGroup[];
  /** The list crosses from group to group; the board moves between columns. */
  list: boolean;
  rowOf: (key: string) => TicketRow | undefined;
  openMenuUnder: (key: string) => void;
  openPicker: (kind: "status" | "priority", key: string) => void;
  focusKey: (key: string) => void;
  select: (key: string) => void;
}

export function onViewKey(event: KeyboardEvent<HTMLElement>, targets: ViewKeyTargets): void {
  if (event.defaultPrevented || hasChordModifier(event) || isTypingTarget(event.target)) return;
  if (!(event.target instanceof Node) || !event.currentTarget.contains(event.target)) return;
  const card = event.target instanceof Element ? event.target.closest<HTMLElement>("[data-ticket-key]") : null;
  const key = card?.dataset.ticketKey ?? targets.tabStopKey;
  if (key === undefined) return;
  const row = targets.rowOf(key);
  if (row === undefined) return;
  if (event.key === "ContextMenu" || (event.key === "F10" && event.shiftKey)) {
    event.preventDefault();
    targets.openMenuUnder(key);
    return;
  }
  const lower = event.key.length === 1 ? event.key.toLowerCase() : event.key;
  if (lower === "s" || lower === "p") {
    event.preventDefault();
    if (row.state === "indexed") targets.openPicker(lower === "s" ? "status" : "priority", key);
    return;
  }
  const direction = directionOf(event.key);
  if (direction !== undefined) {
    event.preventDefault();
    const next = nextKey(
      targets.groups.map((group) => group.tickets),
      key,
      direction,
      targets.list,
    );
    if (next !== undefined) targets.focusKey(next);
    return;
  }
  // A control of the view's own (a column's "+", the archived group's
  // header) answers Enter and Space itself.
  if ((event.key === "Enter" || event.key === " ") && card === null && !isControl(event.target)) {
    event.preventDefault();
    targets.select(key);
  }
}

function isControl(target: EventTarget): boolean {
  return target instanceof Element && target.closest("button, a[href], select") !== null;
}
