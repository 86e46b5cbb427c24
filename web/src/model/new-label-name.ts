// What the field for a new label's name says about the name so far: the slug
// it will get, or why it cannot be added.

import { slugFromName, isValidSlug } from "./label-slug";
import type { LabelDefinitions } from "./labels";

export type NewLabelName =
  | { state: "blank" }
  | { state: "refused"; slug: string }
  | { state: "taken"; slug: string; heldBy: string }
  | { state: "ok"; slug: string };

export interface NewLabelLine {
  text: string;
  tone: "hint" | "refused" | "key";
  /** Only for a taken slug. */
  note?: string;
}

export function newLabelName(name: string, definitions: LabelDefinitions): NewLabelName {
  if (name.trim() === "") return { state: "blank" };
  const slug = slugFromName(name);
  if (!isValidSlug(slug)) return { state: "refused", slug };
  if (Object.hasOwn(definitions, slug)) return { state: "taken", slug, heldBy: definitions[slug]?.name ?? slug };
  return { state: "ok", slug };
}

export function newLabelLine(name: NewLabelName): NewLabelLine {
  switch (name.state) {
    case "blank":
      return { text: "Label key (auto-generated)", tone: "hint" };
    case "refused":
      return { text: "Label Name must start with a letter [a-z]", tone: "refused" };
    case "taken":
      return {
        text: name.slug,
        tone: "key",
        note: `${name.slug} already exists for ${name.heldBy}. Please provide a new Label name.`,
      };
    case "ok":
      return { text: name.slug, tone: "key" };
  }
}
