// Shown above the view when the filter left no ticket to show.

export interface NoMatchesProps {
  query: string;
  /** Unreadable files still shown: the filter never hides them. */
  unreadable: number;
  onClear: () => void;
}

export function unreadableNote(count: number): string | undefined {
  if (count === 0) return undefined;
  const counted = count === 1 ? "1 unreadable file is" : `${count} unreadable files are`;
  return `${counted} still shown: a file this build cannot parse has no text to match, so the filter never hides one.`;
}

export function NoMatches({ query, unreadable, onClear }: NoMatchesProps) {
  const note = unreadableNote(unreadable);
  return (
    <div className="no-matches" role="status">
      <strong className="no-matches-title">No matches</strong>
      <p className="no-matches-text">{`Nothing here matches “${query}”.`}</p>
      {note !== undefined && <p className="no-matches-note">{note}</p>}
      <button type="button" className="secondary small" onClick={onClear}>
        Clear filter
      </button>
    </div>
  );
}
