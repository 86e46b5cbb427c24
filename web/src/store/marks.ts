// The note a ticket carries for two minutes after it changed outside the
// page, and the texts cards, rows and the ticket panel show for it. Times are
// milliseconds of the page's own clock.
import { ageText } from "../model/age";
import type { ActivitySummary, ActorType } from "../model/records";

export interface ExternalMark {
  actorType: ActorType;
  actorLabel: string;
  /** When the page applied the change. */
  at: number;
}

/** Ticket key to mark; replaced whole on every change, never changed in place. */
export type ExternalMarks = ReadonlyMap<string, ExternalMark>;

export const MARK_LIVE_MS = 120_000;
export const MARK_PULSE_MS = 1_800;

export const NO_MARKS: ExternalMarks = new Map();

/** The mark of a change with the given attribution (none: who changed it is unknown). */
export function markFor(attribution: ActivitySummary | undefined, at: number): ExternalMark {
  const actor = attribution?.actor;
  if (actor?.type === "agent") {
    return { actorType: "agent", actorLabel: actor.name || actor.id || "an agent", at };
  }
  if (actor?.type === "human") return { actorType: "human", actorLabel: "a person", at };
  return { actorType: "unknown", actorLabel: "actor unknown", at };
}

export function isMarkLive(mark: ExternalMark, now: number): boolean {
  return now - mark.at < MARK_LIVE_MS;
}

export function isMarkPulsing(mark: ExternalMark, now: number): boolean {
  return isMarkLive(mark, now) && now - mark.at < MARK_PULSE_MS;
}

/** The marks still live; the same map when none expired. */
export function liveMarks(marks: ExternalMarks, now: number): ExternalMarks {
  let kept: Map<string, ExternalMark> | undefined;
  for (const [key, mark] of marks) {
    if (isMarkLive(mark, now)) continue;
    kept ??= new Map(marks);
    kept.delete(key);
  }
  return kept ?? marks;
}

/** The marks with one set or replaced. */
export function withMark(marks: ExternalMarks, key: string, mark: ExternalMark): ExternalMarks {
  return new Map(marks).set(key, mark);
}

/** The marks without one key; the same map when it had none. */
export function withoutMark(marks: ExternalMarks, key: string): ExternalMarks {
  if (!marks.has(key)) return marks;
  const rest = new Map(marks);
  rest.delete(key);
  return rest;
}

const GLYPHS: Readonly<Record<ActorType, string>> = { agent: "❯", unknown: "⚠", human: "•" };

export function markGlyph(mark: ExternalMark): string {
  return GLYPHS[mark.actorType];
}

function shortWords(mark: ExternalMark): string {
  switch (mark.actorType) {
    case "agent":
      return `updated by ${mark.actorLabel}`;
    case "human":
      return "changed on disk";
    default:
      return "file changed";
  }
}

function panelWords(mark: ExternalMark): string {
  return mark.actorType === "unknown" ? `file changed on disk — ${mark.actorLabel}` : shortWords(mark);
}

function markText(mark: ExternalMark, words: string, now: number): string {
  const via = mark.actorType === "unknown" ? "" : " · via file edit";
  return `${markGlyph(mark)} ${words} · ${ageText(mark.at, now)}${via}`;
}

/** The mark as cards and list rows show it. */
export function markShortText(mark: ExternalMark, now: number): string {
  return markText(mark, shortWords(mark), now);
}

/** The mark as the ticket panel shows it. */
export function markPanelText(mark: ExternalMark, now: number): string {
  return markText(mark, panelWords(mark), now);
}
