// How a settings field commits: Enter and leaving the field send what was
// typed, Escape puts back the stored value. While a write is on its way the
// field keeps the typed text; when the stored value changes the field shows it.
import { useRef, useState, type ChangeEvent, type KeyboardEvent } from "react";

/**
 * What a commit did with the text: false, nothing to send and the stored
 * value goes back; a promise, a write was sent and the typed text stays
 * until it ends (a failure leaves it for the user to send again).
 */
export type CommitOutcome = false | Promise<unknown>;

export interface CommitText {
  text: string;
  setText: (text: string) => void;
  input: {
    value: string;
    onChange: (event: ChangeEvent<HTMLInputElement>) => void;
    onBlur: () => void;
    onKeyDown: (event: KeyboardEvent<HTMLInputElement>) => void;
  };
}

export function useCommitText(stored: string, commit: (text: string) => CommitOutcome, escape = true): CommitText {
  const [text, setText] = useState(stored);
  const [shown, setShown] = useState(stored);
  if (shown !== stored) {
    setShown(stored);
    setText(stored);
  }
  const pending = useRef(false);
  const run = () => {
    if (pending.current) return;
    const outcome = commit(text);
    if (outcome === false) {
      setText(stored);
      return;
    }
    pending.current = true;
    void outcome.finally(() => {
      pending.current = false;
    });
  };
  return {
    text,
    setText,
    input: {
      value: text,
      onChange: (event) => setText(event.target.value),
      onBlur: run,
      onKeyDown: (event) => {
        if (event.key === "Enter") {
          event.preventDefault();
          run();
        } else if (event.key === "Escape" && escape) {
          // A field that had changed takes the key; an untouched one lets it close settings.
          if (text !== stored) event.stopPropagation();
          setText(stored);
        }
      },
    },
  };
}
