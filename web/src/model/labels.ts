// Labels as the page shows them. A ticket may carry a slug the project does
// not define (written by hand or by an agent): it is shown by its slug, in
// gray, and kept.

import type { LabelDefinition } from "./records";

export const LABEL_COLORS = ["blue", "cyan", "purple", "pink", "red", "orange", "amber", "gray"] as const;
export type LabelColor = (typeof LABEL_COLORS)[number];
export const FALLBACK_LABEL_COLOR: LabelColor = "gray";

export type LabelDefinitions = Readonly<Record<string, LabelDefinition>>;

export interface LabelShown {
  slug: string;
  name: string;
  color: LabelColor;
  defined: boolean;
}

// Picker options are sorted the way the reader's language sorts names.
const nameCollator = new Intl.Collator();

function isLabelColor(color: string): color is LabelColor {
  return (LABEL_COLORS as readonly string[]).includes(color);
}

function definitionOf(slug: string, definitions: LabelDefinitions): LabelDefinition | undefined {
  return Object.hasOwn(definitions, slug) ? definitions[slug] : undefined;
}

export function labelShown(slug: string, definitions: LabelDefinitions): LabelShown {
  const definition = definitionOf(slug, definitions);
  if (definition === undefined) return { slug, name: slug, color: FALLBACK_LABEL_COLOR, defined: false };
  const color = isLabelColor(definition.color) ? definition.color : FALLBACK_LABEL_COLOR;
  return { slug, name: definition.name, color, defined: true };
}

/** A ticket's labels as shown, all of them or only the first `limit`. */
export function labelsShown(slugs: readonly string[], definitions: LabelDefinitions, limit?: number): LabelShown[] {
  const taken = limit === undefined ? slugs : slugs.slice(0, Math.max(0, limit));
  return taken.map((slug) => labelShown(slug, definitions));
}

/**
 * What a label picker offers: every defined label by name, then the slugs in
 * use that the project does not define, once each, sorted.
 */
export function labelOptions(inUse: readonly string[], definitions: LabelDefinitions): LabelShown[] {
  const defined = Object.keys(definitions)
    .map((slug) => labelShown(slug, definitions))
    .sort((a, b) => nameCollator.compare(a.name, b.name));
  const undefinedSlugs = [...new Set(inUse)]
    .filter((slug) => definitionOf(slug, definitions) === undefined)
    .sort((a, b) => nameCollator.compare(a, b));
  return [...defined, ...undefinedSlugs.map((slug) => labelShown(slug, definitions))];
}

/** The list without the slug when it holds it, else with the slug appended. */
export function toggleLabel(slugs: readonly string[], slug: string): string[] {
  return slugs.includes(slug) ? slugs.filter((other) => other !== slug) : [...slugs, slug];
}

/** The same slugs in the same order. */
export function sameLabels(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((slug, index) => slug === b[index]);
}

/** The colour for a new label: the first that no label uses yet, else blue. */
export function nextLabelColor(definitions: LabelDefinitions): LabelColor {
  const used = new Set(Object.values(definitions).map((definition) => definition.color));
  return LABEL_COLORS.find((color) => !used.has(color)) ?? "blue";
}
