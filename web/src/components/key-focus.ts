// Whether the person last pressed a key or a pointer, and focusing as the
// keys do.
//
// The desktop's web view does not carry the keyboard's ring (:focus-visible)
// over to an element that script focuses once a pointer was used, even when a
// key moved the focus there: j or an arrow to a card, a menu opening on
// Shift+F10 and its arrows, the palette closing, a project switched by a
// chord. So after a key the focus asks for the ring, and menus light their
// focused row from this state rather than from the engine's rule alone. After
// a pointer the engine's own rule decides.
import { useSyncExternalStore } from "react";

let keyboardLast = false;
const listeners = new Set<() => void>();

function setKeyboardLast(next: boolean): void {
  if (keyboardLast === next) return;
  keyboardLast = next;
  for (const listener of listeners) listener();
}

if (typeof document !== "undefined") {
  document.addEventListener("keydown", () => setKeyboardLast(true), true);
  document.addEventListener("pointerdown", () => setKeyboardLast(false), true);
}

/** Whether the last key or pointer press was a key. */
export function lastPressWasKey(): boolean {
  return keyboardLast;
}

/** Focuses the element without scrolling, asking for the keyboard's ring when a key came last. */
export function focusAsPressed(element: HTMLElement | null | undefined): void {
  // focusVisible is newer than the DOM's types here.
  element?.focus(
    keyboardLast ? ({ preventScroll: true, focusVisible: true } as FocusOptions) : { preventScroll: true },
  );
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** `lastPressWasKey()`, drawn again whenever it changes. */
export function useLastPressWasKey(): boolean {
  return useSyncExternalStore(subscribe, lastPressWasKey, () => false);
}
