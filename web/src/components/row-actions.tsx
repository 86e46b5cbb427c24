// The edit and remove buttons after a row's text.

import type { Ref } from "react";

export interface RowActionsProps {
  text: string;
  onEdit: () => void;
  onRemove: () => void;
  /** The edit button, which takes the focus back after a rename. */
  editRef?: Ref<HTMLButtonElement>;
}

export function RowActions({ text, onEdit, onRemove, editRef }: RowActionsProps) {
  return (
    <span className="row-actions">
      <button
        ref={editRef}
        type="button"
        className="ghost small row-edit"
        title={`Edit ${text}`}
        aria-label={`Edit ${text}`}
        onClick={onEdit}
      >
        <svg viewBox="0 0 14 14" width="12" height="12" aria-hidden="true">
          <path
            d="M9.6 1.9l2.5 2.5-7.4 7.4-3.2.7.7-3.2z M8.4 3.1l2.5 2.5"
            fill="none"
            stroke="currentColor"
            strokeLinejoin="round"
          />
        </svg>
      </button>
      <button
        type="button"
        className="ghost small row-remove"
        title={`Remove ${text}`}
        aria-label={`Remove ${text}`}
        onClick={onRemove}
      >
        ✕
      </button>
    </span>
  );
}
