// The option lists several menus share: statuses, priorities and a project's
// type values.

import { labelShown } from "../model/labels";
import type { LabelDefinition } from "../model/records";
import { PRIORITIES, STATUSES } from "../model/statuses";
import { PriorityGlyph, StatusDot } from "./badges";
import type { MenuOption } from "./option-menu";

export function statusOptions(): MenuOption[] {
  return STATUSES.map((status) => ({
    id: status.id,
    label: status.label,
    glyph: <StatusDot status={status.id} small decorative />,
  }));
}

export function priorityOptions(): MenuOption[] {
  return PRIORITIES.map((priority) => ({
    id: priority.id,
    label: priority.label,
    glyph: <PriorityGlyph priority={priority.id} small decorative />,
  }));
}

/** "None" (the empty id), then each type value with a dot of its colour. */
export function typeOptions(values: Readonly<Record<string, LabelDefinition>>): MenuOption[] {
  return [
    { id: "", label: "None" },
    ...Object.keys(values).map((slug) => {
      const shown = labelShown(slug, values);
      return {
        id: slug,
        label: shown.name,
        glyph: <span className={`label-dot label-${shown.color}`} />,
      };
    }),
  ];
}
