// The sections of project settings and the texts and field readings they are
// drawn with: what a typed number commits to, what a switched-off property
// keeps, the size a new t-shirt size would get.
import { PROPERTY_TEXTS } from "../../model/properties";
import type { Property } from "../../model/records";

export const SECTIONS = [
  { id: "general", tab: "General", menu: "General" },
  { id: "theme", tab: "Theme", menu: "Theme" },
  { id: "labels", tab: "Labels", menu: "Labels" },
  { id: "properties", tab: "Properties", menu: "Ticket properties" },
  { id: "status", tab: "Status fields", menu: "Status fields" },
  { id: "shortcuts", tab: "Shortcuts", menu: "Keyboard shortcuts" },
  { id: "commandLine", tab: "Command line", menu: "Command line tool" },
  { id: "updates", tab: "Updates", menu: "Updates" },
  { id: "danger", tab: "Danger zone", menu: "Danger zone" },
] as const;

export type SectionId = (typeof SECTIONS)[number]["id"];
export type SectionInfo = (typeof SECTIONS)[number];

/** The section of an id; any other id is a mistake of the caller. */
export function sectionInfo(id: string): SectionInfo {
  const found = SECTIONS.find((section) => section.id === id);
  if (found === undefined) throw new Error(`No settings section named ${id}`);
  return found;
}

/** "1 ticket keeps its type", "3 tickets keep their estimates". */
export function keepText(property: Property, count: number): string {
  const texts = PROPERTY_TEXTS[property];
  return count === 1 ? `1 ticket keeps its ${texts.keptOne}` : `${count} tickets keep their ${texts.kept}`;
}

/** The toast of switching a property, with what is kept when tickets still use it. */
export function toggleMessage(property: Property, enabled: boolean, count: number): string {
  const name = PROPERTY_TEXTS[property].name;
  if (enabled) return `${name} turned on`;
  return count > 0 ? `${name} turned off · ${keepText(property, count)}` : `${name} turned off`;
}

/**
 * The attention days a typed text commits: a whole number of zero or more
 * (leading zeros allowed), else nothing, and the stored value goes back.
 */
export function parseAttentionDays(text: string): number | undefined {
  const trimmed = text.trim();
  if (!/^\d+$/.test(trimmed)) return undefined;
  const days = Number(trimmed);
  return Number.isSafeInteger(days) ? days : undefined;
}

/**
 * A decimal the duration fields accept: digits, with a point and more digits
 * when it has a fraction (7.5). Nothing else Number() would read (0x10, 1e2,
 * a sign) counts, so what commits is what the field shows.
 */
export function parseDecimal(text: string): number | undefined {
  const trimmed = text.trim();
  if (!/^\d+(\.\d+)?$/.test(trimmed)) return undefined;
  const value = Number(trimmed);
  return Number.isFinite(value) ? value : undefined;
}

/** The size a typed text would add: trimmed and lower-cased, unless empty or already a size. */
export function newSize(text: string, sizes: readonly string[]): string | undefined {
  const size = text.trim().toLowerCase();
  if (size === "" || sizes.includes(size)) return undefined;
  return size;
}

/** The scale with the size at `index` swapped with its neighbour above (-1) or below (+1). */
export function movedSizes(sizes: readonly string[], index: number, by: -1 | 1): string[] | undefined {
  const other = index + by;
  if (index < 0 || index >= sizes.length || other < 0 || other >= sizes.length) return undefined;
  const next = [...sizes];
  [next[index], next[other]] = [next[other] as string, next[index] as string];
  return next;
}
