// Small facts about key presses that several widgets ask.

interface Modifiers {
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
}

/** ⌘, Ctrl or Alt is held: the press is a chord, which widgets leave to the page. */
export function hasChordModifier(event: Modifiers): boolean {
  return event.metaKey || event.ctrlKey || event.altKey;
}

/** The press is being typed into a text field (an input or a text area). */
export function isTypingTarget(target: EventTarget | null): boolean {
  return target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement;
}
