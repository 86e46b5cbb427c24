// Renaming a row in place. Enter or leaving the field keeps the text, Escape
// drops it; whichever happens first decides, so the blur that follows an
// Escape (the form goes away) keeps nothing.

import { useLayoutEffect, useRef, useState } from "react";

export interface RowEditFormProps {
  text: string;
  onCommit: (draft: string) => void;
  onCancel: () => void;
}

export function RowEditForm({ text, onCommit, onCancel }: RowEditFormProps) {
  const [draft, setDraft] = useState(text);
  const inputRef = useRef<HTMLInputElement>(null);
  const settled = useRef(false);

  useLayoutEffect(() => {
    inputRef.current?.focus();
    inputRef.current?.select();
  }, []);

  const finish = (keep: boolean) => {
    if (settled.current) return;
    settled.current = true;
    if (keep) onCommit(draft);
    else onCancel();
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
        onBlur={() => finish(true)}
        onKeyDown={(event) => {
          if (event.key === "Escape") {
            event.preventDefault();
            event.stopPropagation();
            finish(false);
          }
        }}
      />
    </form>
  );
}
