// The focus inside a view: the card the arrows last moved to, focused once
// it is drawn and scrolled into view, and the shell's requests to focus one
// (each new counter is a new request; one made before the view was drawn is
// not for it).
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

  const requestCounter = request?.counter;
  const handledCounter = useRef(requestCounter);
  useEffect(() => {
    if (request === undefined || handledCounter.current === requestCounter) return;
    handledCounter.current = requestCounter;
    focusKey(request.key);
  }, [requestCounter]); // eslint-disable-line react-hooks/exhaustive-deps

  return { focusedKey, setFocusedKey, focusKey };
}
