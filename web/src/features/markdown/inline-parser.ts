// Inline Markdown: escapes, hard breaks, code runs, links, links to the
// ticket's own files, strong and emphasis. Descriptions and comments come
// from anyone who can write the ticket file, so the parser must stay close
// to linear on hostile text: every search for a closing delimiter is a
// look-up in a table built once per text, and nesting stops at a fixed
// depth, after which the delimiters are plain text.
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
const CLOSE_PAREN = 0x29;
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

/**
 * Tables over one text, built on first use. Every range parsed later is a
 * slice of this text that starts right after a delimiter, so a backslash
 * pairs up the same way from the range's start as from the text's start,
 * and the tables hold for every range once their answers are clipped to it.
 */
class Tables {
  readonly text: string;
  private escapedFlags: Uint8Array | null = null;
  private bracketPartners: Int32Array | null = null;
  private closeParens: Int32Array | null = null;
  private starRunEnds: Int32Array | null = null;
  private starCloser1: Int32Array | null = null;
  private starCloser2: Int32Array | null = null;
  private backtickRunEnds: Int32Array | null = null;
  private backtickRunsByLength: Map<number, number[]> | null = null;

  constructor(text: string) {
    this.text = text;
  }

  /** 1 where a character is taken literally because a backslash escapes it. */
  get escaped(): Uint8Array {
    if (!this.escapedFlags) {
      const text = this.text;
      const flags = new Uint8Array(text.length);
      for (let k = 0; k < text.length; k++) {
        if (text.charCodeAt(k) === BACKSLASH && k + 1 < text.length && isAsciiPunctuation(text.charCodeAt(k + 1))) {
          flags[k + 1] = 1;
          k++;
        }
      }
      this.escapedFlags = flags;
    }
    return this.escapedFlags;
  }

  /** For each unescaped "[", the "]" that balances it, else -1. */
  get brackets(): Int32Array {
    if (!this.bracketPartners) {
      const text = this.text;
      const escaped = this.escaped;
      const partners = new Int32Array(text.length).fill(-1);
      const open: number[] = [];
      for (let k = 0; k < text.length; k++) {
        if (escaped[k]) continue;
        const code = text.charCodeAt(k);
        if (code === OPEN_BRACKET) open.push(k);
        else if (code === CLOSE_BRACKET && open.length > 0) partners[open.pop()!] = k;
      }
      this.bracketPartners = partners;
    }
    return this.bracketPartners;
  }

  /** For each position, the first ")" at or after it, else -1. */
  get parens(): Int32Array {
    if (!this.closeParens) {
      const text = this.text;
      const next = new Int32Array(text.length + 1);
      next[text.length] = -1;
      for (let k = text.length - 1; k >= 0; k--) next[k] = text.charCodeAt(k) === CLOSE_PAREN ? k : next[k + 1]!;
      this.closeParens = next;
    }
    return this.closeParens;
  }

  /** For each unescaped "*", the end of its run of unescaped "*". */
  get starRuns(): Int32Array {
    this.buildStars();
    return this.starRunEnds!;
  }

  /**
   * For each position, the start of the first later run of "*" that can
   * close a delimiter of the given length (that long or longer, not after a
   * blank), else -1.
   */
  starClosers(length: 1 | 2): Int32Array {
    this.buildStars();
    return length === 1 ? this.starCloser1! : this.starCloser2!;
  }

  private buildStars(): void {
    if (this.starRunEnds) return;
    const text = this.text;
    const escaped = this.escaped;
    const n = text.length;
    const isStar = (k: number) => text.charCodeAt(k) === STAR && !escaped[k];
    const runEnds = new Int32Array(n + 1).fill(-1);
    for (let k = n - 1; k >= 0; k--) {
      if (isStar(k)) runEnds[k] = k + 1 < n && isStar(k + 1) ? runEnds[k + 1]! : k + 1;
    }
    const closer1 = new Int32Array(n + 1);
    const closer2 = new Int32Array(n + 1);
    closer1[n] = -1;
    closer2[n] = -1;
    for (let k = n - 1; k >= 0; k--) {
      const startsRun = isStar(k) && !(k > 0 && isStar(k - 1));
      const canClose = startsRun && k > 0 && !isBlank(text.charCodeAt(k - 1));
      closer1[k] = canClose ? k : closer1[k + 1]!;
      closer2[k] = canClose && runEnds[k]! - k >= 2 ? k : closer2[k + 1]!;
    }
    this.starRunEnds = runEnds;
    this.starCloser1 = closer1;
    this.starCloser2 = closer2;
  }

  /** For each "`", the end of its run of backticks. */
  get backtickRuns(): Int32Array {
    this.buildBackticks();
    return this.backtickRunEnds!;
  }

  /** The starts of the whole runs of backticks of each length, in order. */
  get backtickRunStarts(): Map<number, number[]> {
    this.buildBackticks();
    return this.backtickRunsByLength!;
  }

  private buildBackticks(): void {
    if (this.backtickRunEnds) return;
    const text = this.text;
    const n = text.length;
    const runEnds = new Int32Array(n + 1).fill(-1);
    const byLength = new Map<number, number[]>();
    let k = 0;
    while (k < n) {
      if (text.charCodeAt(k) !== BACKTICK) {
        k++;
        continue;
      }
      const start = k;
      while (k < n && text.charCodeAt(k) === BACKTICK) k++;
      runEnds.fill(k, start, k);
      const starts = byLength.get(k - start);
      if (starts) starts.push(start);
      else byLength.set(k - start, [start]);
    }
    this.backtickRunEnds = runEnds;
    this.backtickRunsByLength = byLength;
  }
}

/** The first element of a sorted list that is at least the value, else -1. */
function firstAtLeast(sorted: readonly number[], value: number): number {
  let low = 0;
  let high = sorted.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (sorted[middle]! < value) low = middle + 1;
    else high = middle;
  }
  return low < sorted.length ? sorted[low]! : -1;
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
          node = { type: "break" };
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
          node = { type: "break" };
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
    const runEnd = this.tables.backtickRuns[at]!;
    const length = runEnd - at;
    const starts = this.tables.backtickRunStarts.get(length);
    if (!starts) return null;
    const closer = firstAtLeast(starts, runEnd);
    if (closer < 0 || closer + length > to) return null;
    return { value: this.text.slice(runEnd, closer), end: closer + length };
  }

  /**
   * The end of the run of "*" that closes a delimiter of `length` whose text
   * starts at `inner`; the closing delimiter is the last `length` of that
   * run, so a longer run leaves its extra "*" to the inner text. A closer
   * that would leave the inner text empty does not count.
   */
  private starCloser(inner: number, length: 1 | 2, to: number): number {
    const runEnds = this.tables.starRuns;
    let from = inner;
    // The opening run may go on past the delimiter ("***bold italic***").
    if (runEnds[inner]! >= 0) {
      const end = Math.min(runEnds[inner]!, to);
      if (end - inner >= length && end - length > inner) return end;
      from = runEnds[inner]!;
    }
    if (from >= to) return -1;
    const start = this.tables.starClosers(length)[from]!;
    if (start < 0 || start >= to) return -1;
    const end = Math.min(runEnds[start]!, to);
    return end - start >= length ? end : -1;
  }

  /** The bracket group at `open` with its destination, when it is followed by "(" and a later ")". */
  private bracketGroup(open: number, to: number): { close: number; destination: string; end: number } | null {
    const close = this.tables.brackets[open]!;
    if (close < 0 || close + 1 >= to || this.text.charCodeAt(close + 1) !== OPEN_PAREN) return null;
    const paren = this.tables.parens[close + 2]!;
    if (paren < 0 || paren >= to) return null;
    const inside = this.text.slice(close + 2, paren).trim();
    const blank = inside.search(DESTINATION_BLANK);
    return { close, destination: blank < 0 ? inside : inside.slice(0, blank), end: paren + 1 };
  }

  private bracketNode(isImage: boolean, open: number, group: { close: number; destination: string }, depth: number): Inline | null {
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

export function parseInline(text: string, lookup?: AttachmentLookup): Inline[] {
  if (text === "") return [];
  // Most lines and cells are plain words.
  if (!ANY_SPECIAL.test(text)) return [{ type: "text", value: text }];
  return new InlineParser(text, lookup).parse(0, text.length, 0, false);
}
