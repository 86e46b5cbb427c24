// ⌘Z (or Ctrl+Z) anywhere runs the Undo of the toast on screen as its button
// does (the toast stays until the undo's write ends), unless the
// key belongs to a text field the user is typing in: then the field's own
// undo has it. "Typing in" means the field is the one that last received
// input since the focus last moved, and its value is still what it was then
// (a field whose value was since replaced, by a commit for instance, is no
// longer being typed in). Text areas, text inputs and editable elements count;
// a select, a check box or any other input does not.
import { runUndo } from "./toasts";
import { writeStore, type WriteStore } from "./write-store";

export interface TypedField {
  element: Element;
  /** The input's or text area's value when it was typed into; none for an editable element. */
  value?: string;
}

let lastTypedField: TypedField | undefined;

/** The field last typed into since the focus last moved. */
export function lastTyped(): TypedField | undefined {
  return lastTypedField;
}

/** Forgets the field last typed into: a field that commits a write calls this, so ⌘Z undoes the write. */
export function clearLastTypedField(): void {
  lastTypedField = undefined;
}

function isElement(target: EventTarget | null): target is Element {
  return typeof Element !== "undefined" && target instanceof Element;
}

function valueOf(element: Element): string | undefined {
  if (element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement) return element.value;
  return undefined;
}

/** The text field a key press or an input event belongs to, if any. */
function textFieldOf(target: Element): Element | undefined {
  if (target instanceof HTMLTextAreaElement) return target;
  if (target instanceof HTMLInputElement) return target.type === "text" ? target : undefined;
  return target.closest('[contenteditable]:not([contenteditable="false"])') ?? undefined;
}

function typingIn(target: EventTarget | null): boolean {
  if (!isElement(target) || !lastTypedField) return false;
  const field = textFieldOf(target);
  if (!field || field !== lastTypedField.element) return false;
  return lastTypedField.value === undefined || valueOf(field) === lastTypedField.value;
}

function isUndoChord(event: KeyboardEvent): boolean {
  return (event.metaKey || event.ctrlKey) && (event.key === "z" || event.key === "Z");
}

/** Follows typing and focus in the document and answers ⌘Z; the function returned stops it. */
export function installUndoShortcut(doc: Document = document, writes: WriteStore = writeStore): () => void {
  const onFocus = () => clearLastTypedField();
  const onInput = (event: Event) => {
    if (!isElement(event.target)) return;
    lastTypedField = { element: event.target, value: valueOf(event.target) };
  };
  const onKey = (event: KeyboardEvent) => {
    if (event.defaultPrevented || !isUndoChord(event)) return;
    const toast = writes.getState().toast;
    if (!toast?.undo || typingIn(event.target)) return;
    event.preventDefault();
    runUndo(toast, writes);
  };
  doc.addEventListener("focusin", onFocus, true);
  doc.addEventListener("input", onInput, true);
  doc.addEventListener("keydown", onKey);
  return () => {
    doc.removeEventListener("focusin", onFocus, true);
    doc.removeEventListener("input", onInput, true);
    doc.removeEventListener("keydown", onKey);
    clearLastTypedField();
  };
}
