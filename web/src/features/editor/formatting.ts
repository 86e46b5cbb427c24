// The formatting toolbar's edits, as pure functions of a text area's value
// and selection: each gives the new value and the selection to restore.

export interface TextSelection {
  readonly value: string;
  readonly start: number;
  readonly end: number;
}

export type FormatAction = "bold" | "italic" | "code" | "bullets" | "tasks" | "link";

const MARKERS = { bold: "**", italic: "*", code: "`" } as const;
const PREFIXES = { bullets: "- ", tasks: "- [ ] " } as const;

export function applyFormat(action: FormatAction, selection: TextSelection): TextSelection {
  switch (action) {
    case "bold":
    case "italic":
    case "code":
      return toggleMarker(selection, MARKERS[action], action === "italic");
    case "bullets":
    case "tasks":
      return toggleLinePrefix(selection, PREFIXES[action]);
    case "link":
      return insertLink(selection);
  }
}

/**
 * Removes the markers when the selection starts and ends with them (a single
 * "*" never takes a selection that starts with "**"), else wraps the selection
 * in them; the text between the markers stays selected.
 */
function toggleMarker({ value, start, end }: TextSelection, marker: string, single: boolean): TextSelection {
  const selected = value.slice(start, end);
  const wrapped =
    selected.length >= 2 * marker.length &&
    selected.startsWith(marker) &&
    selected.endsWith(marker) &&
    !(single && selected.startsWith("**"));
  if (wrapped) {
    const inner = selected.slice(marker.length, selected.length - marker.length);
    return { value: value.slice(0, start) + inner + value.slice(end), start, end: start + inner.length };
  }
  return {
    value: value.slice(0, start) + marker + selected + marker + value.slice(end),
    start: start + marker.length,
    end: end + marker.length,
  };
}

/**
 * Adds the prefix to every line the selection touches, or, when each of them
 * is blank or already carries it, removes it where present. A selection that
 * ends just after a line feed does not take the line after it.
 */
function toggleLinePrefix({ value, start, end }: TextSelection, prefix: string): TextSelection {
  const lastTouched = end > start && value[end - 1] === "\n" ? end - 1 : end;
  const blockStart = value.lastIndexOf("\n", start - 1) + 1;
  const lineEnd = value.indexOf("\n", lastTouched);
  const blockEnd = lineEnd === -1 ? value.length : lineEnd;
  const lines = value.slice(blockStart, blockEnd).split("\n");
  const removing = lines.every((line) => line.trim() === "" || line.startsWith(prefix));
  let changed = 0;
  let firstDelta = 0;
  const next = lines.map((line, index) => {
    if (removing && !line.startsWith(prefix)) return line;
    changed += 1;
    if (index === 0) firstDelta = removing ? -prefix.length : prefix.length;
    return removing ? line.slice(prefix.length) : prefix + line;
  });
  const sign = removing ? -1 : 1;
  const newStart = Math.max(blockStart, start + firstDelta);
  const newEnd = Math.max(newStart, end + sign * prefix.length * changed);
  return { value: value.slice(0, blockStart) + next.join("\n") + value.slice(blockEnd), start: newStart, end: newEnd };
}

/** "[{selection or "text"}](url)" with "url" selected, ready to be typed over. */
function insertLink({ value, start, end }: TextSelection): TextSelection {
  const text = value.slice(start, end) || "text";
  const link = `[${text}](url)`;
  const urlStart = start + text.length + 3;
  return { value: value.slice(0, start) + link + value.slice(end), start: urlStart, end: urlStart + 3 };
}
