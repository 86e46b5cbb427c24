// A view's one popup at a time: the ticket menu (under the card from the
// keyboard, at the pointer from a right click) or the quick status or
// priority picker; closing it gives the focus back to the ticket's card.
import { useRef, useState, type MouseEvent, type RefObject } from "react";
import type { Placement } from "../../components/popover";
import type { TicketRow } from "../../model/records";
import { QuickPicker, TicketMenu, type TicketActions } from "./ticket-menu";
import { findCard } from "./view-groups";

export type Popup =
  | { kind: "menu"; key: string; placement: Placement; id: string }
  | { kind: "status" | "priority"; key: string; anchor: HTMLElement };

export function useViewPopup(root: RefObject<HTMLElement | null>, focusKey: (key: string) => void) {
  const [popup, setPopup] = useState<Popup | undefined>(undefined);
  // The browser follows the menu key and Shift+F10 with a contextmenu event of
  // its own on the card; the menu they opened under the card stays.
  const keyMenu = useRef<{ key: string; at: number } | undefined>(undefined);

  const openMenuUnder = (key: string) => {
    const anchor = findCard(root.current, key);
    if (anchor === undefined) return;
    keyMenu.current = { key, at: performance.now() };
    setPopup({ kind: "menu", key, placement: { kind: "anchor", anchor }, id: `${key}:anchor` });
  };
  // Reads only refs and the state setter: the cards' stable callbacks may hold it.
  const openMenuAt = (key: string, event: MouseEvent<HTMLElement>) => {
    event.preventDefault();
    const opened = keyMenu.current;
    if (opened?.key === key && performance.now() - opened.at < 1000) return;
    const point = { x: event.clientX, y: event.clientY };
    setPopup({ kind: "menu", key, placement: { kind: "point", point }, id: `${key}:${point.x}:${point.y}` });
  };
  const openPicker = (kind: "status" | "priority", key: string) => {
    const anchor = findCard(root.current, key);
    if (anchor !== undefined) setPopup({ kind, key, anchor });
  };
  const closePopup = () => {
    const key = popup?.key;
    setPopup(undefined);
    if (key !== undefined) focusKey(key);
  };
  return { popup, openMenuUnder, openMenuAt, openPicker, closePopup };
}

export interface ViewPopupsProps {
  popup: Popup;
  row: TicketRow;
  actions: TicketActions;
  onClose: () => void;
}

export function ViewPopups({ popup, row, actions, onClose }: ViewPopupsProps) {
  return (
    <div className="ticket-popups" onContextMenu={(event) => event.preventDefault()}>
      {popup.kind === "menu" ? (
        <TicketMenu key={popup.id} row={row} placement={popup.placement} actions={actions} onClose={onClose} />
      ) : (
        row.state === "indexed" && (
          <QuickPicker row={row} kind={popup.kind} anchor={popup.anchor} actions={actions} onClose={onClose} />
        )
      )}
    </div>
  );
}
