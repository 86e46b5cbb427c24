// Block Markdown: the text is cut at line feeds and, at each line, the first
// rule that applies starts a block: fence, heading, block quote, list,
// table, else a paragraph. Lists are flat and blank lines only separate
// blocks. Block quotes nest at most MAX_QUOTE_DEPTH deep; a deeper ">" line
// is paragraph text, so a line of thousands of ">" costs no more than a few
// passes over it.
//
// Table rows are padded to the widest row. One wide row over thousands of
// short ones would multiply a small text into millions of empty cells, so a
// document may add at most PADDED_CELL_BUDGET of them; the row that would
// go past it ends the table and is read as the blocks that follow.
import type { Alignment, Block, Inline, ListItem } from "./nodes";
import { attachmentLookup, parseInline, type AttachmentLookup } from "./inline-parser";
import type { AttachmentIndex } from "./types";

export const MAX_QUOTE_DEPTH = 16;
export const PADDED_CELL_BUDGET = 20_000;

interface ParseState {
  readonly lookup: AttachmentLookup | undefined;
  /** Empty cells the rest of the document may still add when padding table rows. */
  paddingLeft: number;
}

/**
 * Parses a description or comment. With an attachment index, links to the
 * ticket's own files become attachment nodes; without one there are none.
 */
export function parseMarkdown(source: string, index?: AttachmentIndex): Block[] {
  const state: ParseState = { lookup: index ? attachmentLookup(index) : undefined, paddingLeft: PADDED_CELL_BUDGET };
  return parseBlocks(source.split("\n"), state, 0);
}

function isBlankChar(c: string | undefined): boolean {
  return c === " " || c === "\t";
}

function trimBlanks(text: string): string {
  let start = 0;
  let end = text.length;
  while (start < end && isBlankChar(text[start])) start++;
  while (end > start && isBlankChar(text[end - 1])) end--;
  return text.slice(start, end);
}

function isBlankLine(line: string): boolean {
  for (let k = 0; k < line.length; k++) if (!isBlankChar(line[k])) return false;
  return true;
}

/** The position after at most three leading spaces, or -1 when there are four or more. */
function afterIndent(line: string): number {
  let k = 0;
  while (k < 4 && line[k] === " ") k++;
  return k === 4 ? -1 : k;
}

function runLength(line: string, from: number, char: string): number {
  let k = from;
  while (line[k] === char) k++;
  return k - from;
}

interface Fence {
  readonly char: string;
  readonly length: number;
  readonly info: string;
}

function fenceOpening(line: string): Fence | null {
  const k = afterIndent(line);
  if (k < 0) return null;
  const char = line[k];
  if (char !== "`" && char !== "~") return null;
  const length = runLength(line, k, char);
  if (length < 3) return null;
  return { char, length, info: trimBlanks(line.slice(k + length)) };
}

function closesFence(line: string, fence: Fence): boolean {
  const k = afterIndent(line);
  if (k < 0) return false;
  const length = runLength(line, k, fence.char);
  return length >= fence.length && isBlankLine(line.slice(k + length));
}

function heading(line: string): { level: number; text: string } | null {
  const k = afterIndent(line);
  if (k < 0) return null;
  const level = runLength(line, k, "#");
  if (level < 1 || level > 6) return null;
  const after = k + level;
  if (after < line.length && !isBlankChar(line[after])) return null;
  let text = line.slice(after);
  let end = text.length;
  while (end > 0 && isBlankChar(text[end - 1])) end--;
  let run = end;
  while (run > 0 && text[run - 1] === "#") run--;
  // A closing run of "#" counts only after a blank; the text starts with
  // one, so a heading of nothing but hashes ("## ##") is empty.
  if (run < end && (run === 0 || isBlankChar(text[run - 1]))) end = run;
  text = trimBlanks(text.slice(0, end));
  return { level, text };
}

/** The text of a block quote line after its marker, or null. */
function quoteText(line: string): string | null {
  const k = afterIndent(line);
  if (k < 0 || line[k] !== ">") return null;
  return isBlankChar(line[k + 1]) ? line.slice(k + 2) : line.slice(k + 1);
}

interface Item {
  readonly ordered: boolean;
  /** The item's number; ordered items only. */
  readonly number: number;
  readonly text: string;
}

function listItem(line: string): Item | null {
  const k = afterIndent(line);
  if (k < 0) return null;
  const marker = line[k];
  if (marker === "-" || marker === "*" || marker === "+") {
    return isBlankChar(line[k + 1]) ? { ordered: false, number: 0, text: line.slice(k + 2) } : null;
  }
  let digits = k;
  while (digits < line.length && digits - k < 10 && line[digits]! >= "0" && line[digits]! <= "9") digits++;
  const count = digits - k;
  if (count < 1 || count > 9) return null;
  if (line[digits] !== "." && line[digits] !== ")") return null;
  if (!isBlankChar(line[digits + 1])) return null;
  return { ordered: true, number: Number.parseInt(line.slice(k, digits), 10), text: line.slice(digits + 2) };
}

/**
 * The alignments a delimiter row gives, or null when the line is not one:
 * up to three spaces, an optional "|", cells of an optional ":", dashes and
 * an optional ":" between "|", an optional trailing "|", blanks around.
 * Every line of a table is asked this about the line after it, so it reads
 * the line in place.
 */
function delimiterRow(line: string): Alignment[] | null {
  if (!line.includes("|")) return null;
  let k = afterIndent(line);
  if (k < 0) return null;
  const end = line.length;
  const skipBlanks = () => {
    while (k < end && isBlankChar(line[k])) k++;
  };
  skipBlanks();
  if (line[k] === "|") {
    k++;
    skipBlanks();
  }
  const alignments: Alignment[] = [];
  for (;;) {
    const left = line[k] === ":";
    if (left) k++;
    const dashes = runLength(line, k, "-");
    if (dashes === 0) return null;
    k += dashes;
    const right = line[k] === ":";
    if (right) k++;
    alignments.push(left && right ? "center" : right ? "right" : left ? "left" : "none");
    skipBlanks();
    if (k === end) return alignments;
    if (line[k] !== "|") return null;
    k++;
    skipBlanks();
    if (k === end) return alignments;
  }
}

/** Whether the line at `k` is a table's header: it and the next line hold "|", and the next is a delimiter row. */
function startsTable(lines: readonly string[], k: number): boolean {
  const next = lines[k + 1];
  return lines[k]!.includes("|") && next !== undefined && delimiterRow(next) !== null;
}

/** The number of backslashes directly before position `at`. */
function backslashesBefore(text: string, at: number): number {
  let k = at;
  while (k > 0 && text[k - 1] === "\\") k--;
  return at - k;
}

/** Cuts a table row into trimmed cells at every "|" that no backslash escapes. */
function tableCells(line: string): string[] {
  let row = trimBlanks(line);
  if (row.startsWith("|")) row = row.slice(1);
  if (row.endsWith("|") && backslashesBefore(row, row.length - 1) % 2 === 0) row = row.slice(0, -1);
  const cells: string[] = [];
  let cellStart = 0;
  let backslashes = 0;
  for (let k = 0; k < row.length; k++) {
    const c = row[k];
    if (c === "|" && backslashes % 2 === 0) {
      cells.push(trimBlanks(row.slice(cellStart, k)));
      cellStart = k + 1;
    }
    backslashes = c === "\\" ? backslashes + 1 : 0;
  }
  cells.push(trimBlanks(row.slice(cellStart)));
  return cells;
}

function parseBlocks(lines: readonly string[], state: ParseState, depth: number): Block[] {
  const quotes = depth < MAX_QUOTE_DEPTH;
  const inline = (text: string): readonly Inline[] => parseInline(text, state.lookup);
  const blocks: Block[] = [];
  const end = lines.length;
  let k = 0;

  while (k < end) {
    const line = lines[k]!;
    if (isBlankLine(line)) {
      k++;
      continue;
    }

    const fence = fenceOpening(line);
    if (fence) {
      const body: string[] = [];
      k++;
      while (k < end && !closesFence(lines[k]!, fence)) body.push(lines[k++]!);
      k++; // the closing line, or past the end
      blocks.push({ type: "codeBlock", info: fence.info, value: body.join("\n") });
      continue;
    }

    const head = heading(line);
    if (head) {
      blocks.push({ type: "heading", level: head.level, children: inline(head.text) });
      k++;
      continue;
    }

    if (quotes && quoteText(line) !== null) {
      const inner: string[] = [];
      let text: string | null;
      while (k < end && (text = quoteText(lines[k]!)) !== null) {
        inner.push(text);
        k++;
      }
      blocks.push({ type: "blockquote", children: parseBlocks(inner, state, depth + 1) });
      continue;
    }

    const first = listItem(line);
    if (first) {
      const items: ListItem[] = [];
      let item: Item | null = first;
      while (item && item.ordered === first.ordered) {
        items.push(listEntry(item.text, inline));
        k++;
        item = k < end ? listItem(lines[k]!) : null;
      }
      blocks.push(
        first.ordered
          ? { type: "list", ordered: true, start: first.number, items }
          : { type: "list", ordered: false, items },
      );
      continue;
    }

    if (startsTable(lines, k)) {
      const header = tableCells(line);
      const delimiter = delimiterRow(lines[k + 1]!)!;
      k += 2;
      const rows: string[][] = [];
      let width = header.length;
      let cellCount = header.length;
      while (k < end && lines[k]!.includes("|") && !startsBlock(lines, k, quotes)) {
        const row = tableCells(lines[k]!);
        const nextWidth = Math.max(width, row.length);
        const padding = (rows.length + 2) * nextWidth - (cellCount + row.length);
        if (padding > state.paddingLeft) break;
        rows.push(row);
        width = nextWidth;
        cellCount += row.length;
        k++;
      }
      state.paddingLeft -= (rows.length + 1) * width - cellCount;
      const cells = (row: readonly string[]) => {
        const out: (readonly Inline[])[] = [];
        for (let column = 0; column < width; column++) out.push(inline(row[column] ?? ""));
        return out;
      };
      const alignments: Alignment[] = [];
      for (let column = 0; column < width; column++) alignments.push(delimiter[column] ?? "none");
      blocks.push({ type: "table", header: cells(header), rows: rows.map(cells), alignments });
      continue;
    }

    const paragraph = [line];
    k++;
    while (k < end && !isBlankLine(lines[k]!) && !interruptsParagraph(lines, k, quotes)) paragraph.push(lines[k++]!);
    blocks.push({ type: "paragraph", children: inline(paragraph.join("\n")) });
  }
  return blocks;
}

const TASK = /^\[([ xX])\][ \t]/;

function listEntry(text: string, inline: (text: string) => readonly Inline[]): ListItem {
  const task = TASK.exec(text);
  if (!task) return { task: false, checked: false, children: inline(text) };
  return { task: true, checked: task[1] !== " ", children: inline(text.slice(task[0].length)) };
}

/** Whether a block other than a paragraph starts at line `k`. */
function startsBlock(lines: readonly string[], k: number, quotes: boolean): boolean {
  const line = lines[k]!;
  return (
    fenceOpening(line) !== null ||
    heading(line) !== null ||
    (quotes && quoteText(line) !== null) ||
    listItem(line) !== null ||
    startsTable(lines, k)
  );
}

/** Whether line `k` ends a paragraph: as starting a block, except that only an ordered item numbered 1 does. */
function interruptsParagraph(lines: readonly string[], k: number, quotes: boolean): boolean {
  const line = lines[k]!;
  const item = listItem(line);
  return (
    fenceOpening(line) !== null ||
    heading(line) !== null ||
    (quotes && quoteText(line) !== null) ||
    (item !== null && (!item.ordered || item.number === 1)) ||
    startsTable(lines, k)
  );
}
