// Inline Markdown: escapes, hard breaks, code runs, links, links to the
// ticket's own files, strong and emphasis. Descriptions and comments come
// from anyone who can write the ticket file, so the parser must stay close
// to linear on hostile text: every search for a closing delimiter is a
// binary search in lists of delimiter positions gathered once per text,
// and nesting stops at a fixed depth, after which the delimiters are plain
// text.
import type { AttachmentKind, Inline } from "./nodes";
import type { Attachment, AttachmentIndex } from "./types";

/** Strong, emphasis and link text nest at most this deep. */
export const MAX_INLINE_DEPTH = 16;

/** The attachment index as the parser looks it up. */
export interface AttachmentLookup {
  /** By stored file: the first record that names it, and the first whose file is present. */
  readonly byFile: ReadonlyMap<string, { readonly first: Attachment; readonly present?: Attachment }>;
  readonly orphanFiles: ReadonlySet<string>;
}

export function attachmentLookup(index: AttachmentIndex): AttachmentLookup {
  const missing = new Set(index.missingAttachments);
  const byFile = new Map<string, { first: Attachment; present?: Attachment }>();
  for (const attachment of index.attachments) {
    const isPresent = !missing.has(attachment.id);
    const entry = byFile.get(attachment.file);
    if (!entry) {
      byFile.set(attachment.file, isPresent ? { first: attachment, present: attachment } : { first: attachment });
    } else if (isPresent && !entry.present) {
      entry.present = attachment;
    }
  }
  return { byFile, orphanFiles: new Set(index.orphanAttachments.map((orphan) => orphan.file)) };
}

const BACKSLASH = 0x5c;
const LINE_FEED = 0x0a;
const SPACE = 0x20;
const TAB = 0x09;
const BACKTICK = 0x60;
const BANG = 0x21;
const OPEN_BRACKET = 0x5b;
const CLOSE_BRACKET = 0x5d;
const OPEN_PAREN = 0x28;
const STAR = 0x2a;

function isAsciiPunctuation(code: number): boolean {
  return (
    (code >= 0x21 && code <= 0x2f) ||
    (code >= 0x3a && code <= 0x40) ||
    (code >= 0x5b && code <= 0x60) ||
    (code >= 0x7b && code <= 0x7e)
  );
}

function isBlank(code: number): boolean {
  return code === SPACE || code === TAB || code === LINE_FEED;
}

function isSpecial(code: number): boolean {
  return (
    code === BACKSLASH ||
    code === LINE_FEED ||
    code === BACKTICK ||
    code === BANG ||
    code === OPEN_BRACKET ||
    code === STAR
  );
}

/** Whether the character at `at` is escaped: an odd run of backslashes before it. */
function isEscaped(text: string, at: number): boolean {
  let k = at;
  while (k > 0 && text.charCodeAt(k - 1) === BACKSLASH) k--;
  return (at - k) % 2 === 1;
}

/** The index of the last element of a sorted list that is at most the value, else -1. */
function lastAtMost(sorted: readonly number[], value: number): number {
  let low = 0;
  let high = sorted.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (sorted[middle]! <= value) low = middle + 1;
    else high = middle;
  }
  return low - 1;
}

/** The index of the first element of a sorted list that is at least the value (the length when none is). */
function firstAtLeast(sorted: readonly number[], value: number): number {
  let low = 0;
  let high = sorted.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (sorted[middle]! < value) low = middle + 1;
    else high = middle;
  }
  return low;
}

/** Runs of a delimiter character, in order: run `r` is [starts[r], ends[r]). */
interface Runs {
  readonly starts: number[];
  readonly ends: number[];
}

/** The end of the run holding position `at`, else -1. */
function runEndAt(runs: Runs, at: number): number {
  const r = lastAtMost(runs.starts, at);
  return r >= 0 && at < runs.ends[r]! ? runs.ends[r]! : -1;
}

interface StarRuns extends Runs {
  /** Runs that can close a delimiter of one "*" (not after a blank), and of two (also two long at least). */
  readonly closeOne: number[];
  readonly closeTwo: number[];
}

/**
 * Where the delimiters of one text are, found on first use with one pass
 * over each kind of delimiter. Every range parsed later is a slice of this
 * text that starts right after a delimiter, so the answers hold for every
 * range once they are clipped to it.
 */
class Tables {
  private readonly text: string;
  private starRuns: StarRuns | null = null;
  private bracketPartners: Int32Array | null = null;
  private closeParens: number[] | null = null;
  private backtickRuns: (Runs & { readonly byLength: Map<number, number[]> }) | null = null;

  constructor(text: string) {
    this.text = text;
  }

  /** Runs of unescaped "*". */
  get stars(): StarRuns {
    if (!this.starRuns) {
      const text = this.text;
      const runs: StarRuns = { starts: [], ends: [], closeOne: [], closeTwo: [] };
      for (let k = text.indexOf("*"); k >= 0; k = text.indexOf("*", k)) {
        if (isEscaped(text, k)) {
          k++;
          continue;
        }
        const start = k;
        while (text.charCodeAt(k) === STAR) k++;
        runs.starts.push(start);
        runs.ends.push(k);
        if (start > 0 && !isBlank(text.charCodeAt(start - 1))) {
          runs.closeOne.push(start);
          if (k - start >= 2) runs.closeTwo.push(start);
        }
      }
      this.starRuns = runs;
    }
    return this.starRuns;
  }

  /** For each unescaped "[", the "]" that balances it, else -1. */
  get brackets(): Int32Array {
    if (!this.bracketPartners) {
      const text = this.text;
      const partners = new Int32Array(text.length).fill(-1);
      const open: number[] = [];
      for (let k = text.indexOf("["); k >= 0 && k < text.length; k++) {
        const code = text.charCodeAt(k);
        if ((code !== OPEN_BRACKET && code !== CLOSE_BRACKET) || isEscaped(text, k)) continue;
        if (code === OPEN_BRACKET) open.push(k);
        else if (open.length > 0) partners[open.pop()!] = k;
      }
      this.bracketPartners = partners;
    }
    return this.bracketPartners;
  }

  /** The positions of ")". */
  get parens(): number[] {
    if (!this.closeParens) {
      const positions: number[] = [];
      for (let k = this.text.indexOf(")"); k >= 0; k = this.text.indexOf(")", k + 1)) positions.push(k);
      this.closeParens = positions;
    }
    return this.closeParens;
  }

  /** Whole runs of backticks, also by length; backslashes do not count inside code. */
  get backticks(): Runs & { readonly byLength: Map<number, number[]> } {
    if (!this.backtickRuns) {
      const text = this.text;
      const runs = { starts: [] as number[], ends: [] as number[], byLength: new Map<number, number[]>() };
      for (let k = text.indexOf("`"); k >= 0; k = text.indexOf("`", k)) {
        const start = k;
        while (text.charCodeAt(k) === BACKTICK) k++;
        runs.starts.push(start);
        runs.ends.push(k);
        const sameLength = runs.byLength.get(k - start);
        if (sameLength) sameLength.push(start);
        else runs.byLength.set(k - start, [start]);
      }
      this.backtickRuns = runs;
    }
    return this.backtickRuns;
  }
}

const ATTACHMENTS_PREFIX = "attachments/";

/** The file name a destination names in the ticket's attachments folder, if it names one. */
function attachmentFileName(destination: string): string | undefined {
  const path = destination.startsWith("./") ? destination.slice(2) : destination;
  if (!path.startsWith(ATTACHMENTS_PREFIX)) return undefined;
  const name = path.slice(ATTACHMENTS_PREFIX.length);
  if (name === "" || name === "." || name === ".." || name.includes("/")) return undefined;
  return name;
}

// Every character at or below U+0020 goes before the scheme is judged, so
// that "java\tscript:" or " javascript:" cannot slip past the check, and the
// cleaned text is what the link carries.
// eslint-disable-next-line no-control-regex
const AT_OR_BELOW_SPACE = /[\u0000-\u0020]/g;
const SCHEME = /^([A-Za-z][A-Za-z0-9+.-]*):/;
const ALLOWED_SCHEMES = new Set(["http", "https", "mailto"]);

/** The address a link may carry, or undefined when it must stay text. */
export function allowedHref(destination: string): string | undefined {
  const cleaned = destination.replace(AT_OR_BELOW_SPACE, "");
  if (cleaned === "" || cleaned.startsWith("//")) return undefined;
  const scheme = SCHEME.exec(cleaned);
  if (!scheme || !ALLOWED_SCHEMES.has(scheme[1]!.toLowerCase())) return undefined;
  return cleaned;
}

const ESCAPE = /\\([!-/:-@[-`{-~])/g;

function unescape(text: string): string {
  return text.replace(ESCAPE, "$1");
}

function kindOf(mediaType: string): AttachmentKind {
  if (mediaType.startsWith("image/")) return "image";
  if (mediaType.startsWith("video/")) return "video";
  return "file";
}

const DESTINATION_BLANK = /[ \t\n]/;

/** Every hard break is the same node. */
const BREAK: Inline = Object.freeze({ type: "break" });

class InlineParser {
  private readonly tables: Tables;
  private readonly text: string;
  private readonly lookup: AttachmentLookup | undefined;

  constructor(text: string, lookup: AttachmentLookup | undefined) {
    this.text = text;
    this.tables = new Tables(text);
    this.lookup = lookup;
  }

  parse(from: number, to: number, depth: number, inLink: boolean): Inline[] {
    const text = this.text;
    const out: Inline[] = [];
    // Plain text is gathered as slices of the source: `pending` holds what
    // came before the current slice [runStart, runEnd). Escapes are the only
    // breaks between slices, so a run of failed delimiters costs one slice
    // rather than one string per character.
    let pending = "";
    let runStart = from;
    let runEnd = from;
    const nests = depth < MAX_INLINE_DEPTH;

    let i = from;
    while (i < to) {
      const start = i;
      while (i < to && !isSpecial(text.charCodeAt(i))) i++;
      if (i > start) {
        if (runEnd !== start) {
          pending += text.slice(runStart, runEnd);
          runStart = start;
        }
        runEnd = i;
      }
      if (i >= to) break;

      const code = text.charCodeAt(i);
      let plainFrom = i;
      let plainTo = i + 1;
      let node: Inline | null = null;
      let next = i + 1;

      if (code === BACKSLASH) {
        const after = i + 1 < to ? text.charCodeAt(i + 1) : -1;
        if (after === LINE_FEED) {
          node = BREAK;
          next = i + 2;
        } else if (isAsciiPunctuation(after)) {
          plainFrom = i + 1;
          plainTo = i + 2;
          next = i + 2;
        }
      } else if (code === LINE_FEED) {
        // Spaces right before a line feed are the end of the current slice.
        let spaces = 0;
        while (i - spaces > runStart && text.charCodeAt(i - spaces - 1) === SPACE) spaces++;
        if (runEnd === i && spaces >= 2) {
          runEnd -= spaces;
          node = BREAK;
        }
      } else if (code === BACKTICK) {
        const span = this.codeSpan(i, to);
        if (span) {
          node = { type: "code", value: span.value };
          next = span.end;
        }
      } else if (code === BANG || code === OPEN_BRACKET) {
        const open = code === BANG ? i + 1 : i;
        const group =
          nests && !inLink && open < to && text.charCodeAt(open) === OPEN_BRACKET ? this.bracketGroup(open, to) : null;
        if (group) {
          node = this.bracketNode(code === BANG, open, group, depth);
          // A group that is neither a link nor an attachment stays as typed, destination included.
          if (!node) plainTo = group.end;
          next = group.end;
        }
      } else {
        // A "*": strong for two, emphasis for one.
        const length: 1 | 2 = i + 1 < to && text.charCodeAt(i + 1) === STAR ? 2 : 1;
        const inner = i + length;
        const closerEnd =
          nests && inner < to && !isBlank(text.charCodeAt(inner)) ? this.starCloser(inner, length, to) : -1;
        if (closerEnd >= 0) {
          const children = this.parse(inner, closerEnd - length, depth + 1, inLink);
          node = length === 2 ? { type: "strong", children } : { type: "emphasis", children };
          next = closerEnd;
        }
      }

      if (node) {
        pending += text.slice(runStart, runEnd);
        if (pending !== "") out.push({ type: "text", value: pending });
        out.push(node);
        pending = "";
        runStart = runEnd = next;
      } else {
        if (runEnd !== plainFrom) {
          pending += text.slice(runStart, runEnd);
          runStart = plainFrom;
        }
        runEnd = plainTo;
      }
      i = next;
    }
    pending += text.slice(runStart, runEnd);
    if (pending !== "") out.push({ type: "text", value: pending });
    return out;
  }

  /** The code run opened by the backticks from `at`, ending at the next run exactly as long. */
  private codeSpan(at: number, to: number): { value: string; end: number } | null {
    const backticks = this.tables.backticks;
    const runEnd = runEndAt(backticks, at);
    const length = runEnd - at;
    const starts = backticks.byLength.get(length);
    if (!starts) return null;
    const closer = starts[firstAtLeast(starts, runEnd)];
    if (closer === undefined || closer + length > to) return null;
    return { value: this.text.slice(runEnd, closer), end: closer + length };
  }

  /**
   * The end of the run of "*" that closes a delimiter of `length` whose text
   * starts at `inner`; the closing delimiter is the last `length` of that
   * run, so a longer run leaves its extra "*" to the inner text. A closer
   * that would leave the inner text empty does not count.
   */
  private starCloser(inner: number, length: 1 | 2, to: number): number {
    const stars = this.tables.stars;
    let from = inner;
    // The opening run may go on past the delimiter ("***bold italic***").
    const openingEnd = this.text.charCodeAt(inner) === STAR ? runEndAt(stars, inner) : -1;
    if (openingEnd >= 0) {
      const end = Math.min(openingEnd, to);
      if (end - length > inner) return end;
      from = openingEnd;
    }
    if (from >= to) return -1;
    const closers = length === 1 ? stars.closeOne : stars.closeTwo;
    const start = closers[firstAtLeast(closers, from)];
    if (start === undefined || start >= to) return -1;
    const end = Math.min(runEndAt(stars, start), to);
    return end - start >= length ? end : -1;
  }

  /** The bracket group at `open` with its destination, when it is followed by "(" and a later ")". */
  private bracketGroup(open: number, to: number): { close: number; destination: string; end: number } | null {
    const close = this.tables.brackets[open]!;
    if (close < 0 || close + 1 >= to || this.text.charCodeAt(close + 1) !== OPEN_PAREN) return null;
    const parens = this.tables.parens;
    const paren = parens[firstAtLeast(parens, close + 2)];
    if (paren === undefined || paren >= to) return null;
    const inside = this.text.slice(close + 2, paren).trim();
    const blank = inside.search(DESTINATION_BLANK);
    return { close, destination: blank < 0 ? inside : inside.slice(0, blank), end: paren + 1 };
  }

  private bracketNode(
    isImage: boolean,
    open: number,
    group: { close: number; destination: string },
    depth: number,
  ): Inline | null {
    const name = this.lookup ? attachmentFileName(group.destination) : undefined;
    if (this.lookup && name !== undefined) {
      const file = ATTACHMENTS_PREFIX + name;
      const entry = this.lookup.byFile.get(file);
      if (entry?.present) {
        const alt = unescape(this.text.slice(open + 1, group.close));
        return {
          type: "attachment",
          kind: kindOf(entry.present.mediaType),
          attachment: entry.present,
          alt: alt.trim() === "" ? entry.present.name : alt,
        };
      }
      return {
        type: "unavailableAttachment",
        name: entry ? entry.first.name : name,
        removed: !entry && this.lookup.orphanFiles.has(file),
      };
    }
    if (isImage) return null;
    const href = allowedHref(group.destination);
    if (href === undefined) return null;
    // Link text holds no further links or attachments: an interactive
    // element inside a link would be ambiguous to click and is not valid HTML.
    return { type: "link", href, children: this.parse(open + 1, group.close, depth + 1, true) };
  }
}

/** Parses one block's inline text. */
const ANY_SPECIAL = /[\\\n`![*]/;

const NOTHING: readonly Inline[] = Object.freeze([]);

export function parseInline(text: string, lookup?: AttachmentLookup): readonly Inline[] {
  // Padded table cells are empty; they share one list.
  if (text === "") return NOTHING;
  // Most lines and cells are plain words.
  if (!ANY_SPECIAL.test(text)) return [{ type: "text", value: text }];
  return new InlineParser(text, lookup).parse(0, text.length, 0, false);
}
