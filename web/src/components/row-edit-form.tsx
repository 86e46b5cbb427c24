// Renaming a row in place. Enter or leaving the field keeps the text, Escape
// drops it; whichever happens first decides, so the blur that follows an
// Escape (the form goes away) keeps nothing. A text the owner could not take
// now stays in the field, with the owner's word on why.

import { useId, useLayoutEffect, useRef, useState, type ReactElement } from "react";

/**
 * The owner's word on why a text was not taken: a text, or an element that
 * follows the owner's state (what to do next changes once the cause is gone).
 */
export type RefusalNote = string | ReactElement;

/** How the rename was committed: Enter, or the focus leaving the field. */
export type RowCommit = "enter" | "blur";

export interface RowEditFormProps {
  text: string;
  /** A note given back: the draft was not taken; the form stays open with it and shows the note. */
  onCommit: (draft: string, how: RowCommit) => RefusalNote | undefined | void;
  onCancel: () => void;
}

export function RowEditForm({ text, onCommit, onCancel }: RowEditFormProps) {
  const [draft, setDraft] = useState(text);
  const inputRef = useRef<HTMLInputElement>(null);
  const noteId = useId();
  const settled = useRef(false);
  const [note, setNote] = useState<RefusalNote | undefined>(undefined);

  useLayoutEffect(() => {
    inputRef.current?.focus();
    inputRef.current?.select();
  }, []);

  const finish = (keep: boolean, how: RowCommit = "enter") => {
    if (settled.current) return;
    settled.current = true;
    if (!keep) {
      onCancel();
      return;
    }
    const refused = onCommit(draft, how);
    if (refused === undefined) return;
    settled.current = false;
    setNote(refused);
  };

  return (
    <form
      className="row-edit-form"
      onSubmit={(event) => {
        event.preventDefault();
        finish(true);
      }}
    >
      <input
        ref={inputRef}
        className="input row-edit-field"
        type="text"
        value={draft}
        aria-label={`Edit ${text}`}
        onChange={(event) => setDraft(event.target.value)}
        aria-describedby={note === undefined ? undefined : noteId}
        onBlur={() => finish(true, "blur")}
        onKeyDown={(event) => {
          if (event.key === "Escape") {
            event.preventDefault();
            event.stopPropagation();
            finish(false);
          }
        }}
      />
      {note !== undefined && (
        <p id={noteId} className="unsent-note" role="alert">
          {note}
        </p>
      )}
    </form>
  );
}
