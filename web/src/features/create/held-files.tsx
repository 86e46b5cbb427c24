// Files pasted, dropped or chosen in a create form before the ticket exists:
// held until the create is answered, then attached in the order they came.
// The description's uploads refuse what is too large; what they hand on is
// listed here as chips that can still be taken off.

import { useState } from "react";
import { sizeText } from "../../components/markdown";
import { pendingName } from "./create-flow";
import type { HeldFile } from "../../host/commands";

export interface HeldFiles {
  held: HeldFile[];
  /** Adds files after the ones already held. */
  hold(files: readonly HeldFile[]): void;
  remove(index: number): void;
  clear(): void;
}

export function useHeldFiles(initial: readonly HeldFile[] = []): HeldFiles {
  const [held, setHeld] = useState<HeldFile[]>(() => [...initial]);
  return {
    held,
    hold: (files) => setHeld((list) => [...list, ...files]),
    remove: (index) => setHeld((list) => list.filter((_, at) => at !== index)),
    clear: () => setHeld([]),
  };
}

export function HeldFileList({ files }: { files: HeldFiles }) {
  if (files.held.length === 0) return null;
  return (
    <div className="held-files">
      <span>Attached when the ticket is created:</span>
      {files.held.map((file, index) => {
        const name = pendingName(file);
        return (
          <span key={index} className="attachment-chip">
            {name}
            {file.kind === "bytes" && <small className="attachment-size">{sizeText(file.file.size)}</small>}
            <button
              type="button"
              className="ghost small"
              aria-label={`Don’t attach ${name}`}
              onClick={() => files.remove(index)}
            >
              ✕
            </button>
          </span>
        );
      })}
    </div>
  );
}
