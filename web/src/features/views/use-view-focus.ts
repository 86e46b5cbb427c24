// The focus inside a view: the card the arrows last moved to, focused once
// it is drawn and scrolled into view, and the shell's requests to focus one
// (each new counter is a new request; one made before the view was drawn is
// not for it). A focused card drawn again in another place (an Undo or an
// outside change moving it to another column) is a new element: the old one
// leaves the page with the focus, and the focus follows the card to the new
// one, as it follows a move the view made itself.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { focusAsPressed } from "../../components/key-focus";
import { findCard } from "./view-groups";

export interface FocusRequest {
  key: string;
  counter: number;
}

export function useViewFocus(root: RefObject<HTMLElement | null>, request: FocusRequest | undefined) {
  const [focusedKey, setFocusedKey] = useState<string | undefined>(undefined);
  const [pendingFocus, setPendingFocus] = useState<{ key: string } | undefined>(undefined);

  const focusKey = (key: string) => {
    setFocusedKey(key);
    setPendingFocus({ key });
  };

  useLayoutEffect(() => {
    if (pendingFocus === undefined) return;
    const element = findCard(root.current, pendingFocus.key);
    setPendingFocus(undefined);
    if (element === undefined) return;
    focusAsPressed(element);
    element.scrollIntoView?.({ block: "nearest", inline: "nearest" });
  }, [pendingFocus, root]);

  // The card element that had the focus last, while nothing else took it.
  const focusedCard = useRef<HTMLElement | null>(null);
  useEffect(() => {
    const element = root.current;
    if (element === null) return;
    const onFocusIn = (event: FocusEvent) => {
      const target = event.target;
      focusedCard.current = target instanceof HTMLElement && target.hasAttribute("data-ticket-key") ? target : null;
    };
    const onFocusOut = (event: FocusEvent) => {
      // Focus given to something else, or left on the page's body by a press
      // beside the cards, is not followed; a card taken out of the page keeps
      // its claim until the view has drawn it again.
      const card = focusedCard.current;
      if (event.relatedTarget !== null) focusedCard.current = null;
      else if (card !== null) {
        queueMicrotask(() => {
          if (focusedCard.current === card && card.isConnected && document.activeElement !== card) {
            focusedCard.current = null;
          }
        });
      }
    };
    element.addEventListener("focusin", onFocusIn);
    element.addEventListener("focusout", onFocusOut);
    return () => {
      element.removeEventListener("focusin", onFocusIn);
      element.removeEventListener("focusout", onFocusOut);
    };
  }, [root]);
  useLayoutEffect(() => {
    const card = focusedCard.current;
    if (card === null || card.isConnected) return;
    focusedCard.current = null;
    const active = document.activeElement;
    if (active !== null && active !== document.body) return;
    const key = card.dataset.ticketKey;
    const moved = key === undefined ? undefined : findCard(root.current, key);
    if (moved === undefined) return;
    focusAsPressed(moved);
    moved.scrollIntoView?.({ block: "nearest", inline: "nearest" });
  });

  const requestCounter = request?.counter;
  const handledCounter = useRef(requestCounter);
  useEffect(() => {
    if (request === undefined || handledCounter.current === requestCounter) return;
    handledCounter.current = requestCounter;
    focusKey(request.key);
  }, [requestCounter]); // eslint-disable-line react-hooks/exhaustive-deps

  return { focusedKey, setFocusedKey, focusKey };
}
