// Where the focus goes when a layer of the shell closes, and the filter
// field the page-wide keys focus.
//
// The palette gives the focus back to what had it when the palette opened.
// Settings give it back to the element that opened them when that asked to
// be remembered (the status bar's Update link), else to the project settings
// button, which the sidebar registers here.

import { focusAsPressed } from "./key-focus";

export const focusMemory: {
  /** What had the focus when the palette opened. */
  palette?: Element | null;
  /** What opened settings and asked for the focus back. */
  settings?: Element | null;
  /** The sidebar's gear button. */
  settingsButton?: HTMLElement | null;
} = {};

function focusable(element: Element | null | undefined): element is HTMLElement {
  return element instanceof HTMLElement && element.isConnected;
}

/** Focuses the element if it is still in the page; says whether it did. */
export function focusIfPresent(element: Element | null | undefined): boolean {
  if (!focusable(element)) return false;
  focusAsPressed(element);
  return true;
}

/** The ticket card that holds the view's tab stop, else the header's primary button. */
export function firstTicketTarget(root: ParentNode = document): HTMLElement | null {
  const card = [...root.querySelectorAll<HTMLElement>("[data-ticket-key]")].find((element) => element.tabIndex >= 0);
  return card ?? root.querySelector<HTMLElement>(".content-header .primary");
}

/** On the next frame: the ticket card in the tab order, else the header's primary button. */
export function focusFirstTicket(): void {
  requestAnimationFrame(() => {
    focusAsPressed(firstTicketTarget());
  });
}

/** Settings opening: what opened them, when it asked to get the focus back. */
export function rememberSettingsOpener(opener: Element | null | undefined): void {
  focusMemory.settings = opener ?? undefined;
}

/** Settings closed: back to what opened them if it is still there, else to the gear button. */
export function returnFocusFromSettings(): void {
  const remembered = focusMemory.settings;
  focusMemory.settings = undefined;
  if (!focusIfPresent(remembered)) focusIfPresent(focusMemory.settingsButton);
}

/** The header's filter field goes by this name. */
export const FILTER_FIELD_NAME = "tarnwick-filter";

/** Focuses the filter field, its text selected when asked; says whether the field is there. */
export function focusFilterField(select = false): boolean {
  const field = document.querySelector<HTMLInputElement>(`input[name="${FILTER_FIELD_NAME}"]`);
  if (field === null) return false;
  field.focus();
  if (select) field.select();
  return true;
}

/** The palette opening: remembers what has the focus and gives the key of the ticket it belongs to. */
export function rememberPaletteFocus(): string | undefined {
  const focused = document.activeElement;
  focusMemory.palette = focused;
  return focused?.closest("[data-ticket-key]")?.getAttribute("data-ticket-key") ?? undefined;
}

/**
 * The palette closed: unless the caller moves the focus itself, it returns on
 * the next frame to what had it, or, when that is gone (the other view
 * replaced the card), to the view's tab stop, which is the same ticket when
 * the view shows it, else the view's first card.
 */
export function returnPaletteFocus(returnFocus: boolean): void {
  const remembered = focusMemory.palette;
  focusMemory.palette = undefined;
  if (returnFocus && remembered instanceof HTMLElement) {
    requestAnimationFrame(() => {
      // Only where the palette's going left the focus nowhere: a layer opened
      // before the frame (the palette again, quick create) keeps its own.
      const active = document.activeElement;
      if (active !== null && active !== document.body) return;
      focusAsPressed(remembered.isConnected ? remembered : firstTicketTarget());
    });
  }
}
