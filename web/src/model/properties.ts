// The optional ticket properties: their texts, the order they are offered in,
// and the facts views ask about them.

import type { Property, PropertiesConfig, TicketRow } from "./records";
import { hasValue } from "./rows";

export interface PropertyTexts {
  /** Titles menus. */
  name: string;
  /** Labels a field. */
  field: string;
  /** Goes into toasts. */
  said: string;
  /** What the settings say is kept, many and one. */
  kept: string;
  keptOne: string;
}

export const PROPERTY_TEXTS: Readonly<Record<Property, PropertyTexts>> = {
  type: { name: "Type", field: "Type", said: "Type", kept: "types", keptOne: "type" },
  due: { name: "Due date", field: "Due Date", said: "Due", kept: "dates", keptOne: "date" },
  start: { name: "Start date", field: "Start Date", said: "Start", kept: "dates", keptOne: "date" },
  estimate: { name: "Estimate", field: "Estimate", said: "Estimate", kept: "estimates", keptOne: "estimate" },
};

/** The order of the project file and the ticket file. */
export const STORED_PROPERTY_ORDER: readonly Property[] = ["type", "due", "start", "estimate"];
/** The order of pickers and panels. */
export const SHOWN_PROPERTY_ORDER: readonly Property[] = ["type", "estimate", "start", "due"];

/** The properties the project has switched on, in the order pickers and panels show them. */
export function enabledProperties(properties: PropertiesConfig): Property[] {
  return SHOWN_PROPERTY_ORDER.filter((property) => properties[property].enabled);
}

/** "TW-4 Due → 2026-09-28", or "TW-4 Due cleared" when the value went away. */
export function propertyToast(key: string, property: Property, value: string | null | undefined): string {
  const said = PROPERTY_TEXTS[property].said;
  return hasValue(value) ? `${key} ${said} → ${value}` : `${key} ${said} cleared`;
}

/** How many indexed rows carry each property, whether or not it is switched on. */
export function propertyCounts(rows: readonly TicketRow[]): Record<Property, number> {
  const counts: Record<Property, number> = { type: 0, due: 0, start: 0, estimate: 0 };
  for (const row of rows) {
    if (row.state !== "indexed") continue;
    for (const property of STORED_PROPERTY_ORDER) {
      if (hasValue(row[property])) counts[property] += 1;
    }
  }
  return counts;
}

/** A card shows a second line for an estimate or a type the project has switched on. */
export function showsSecondLine(row: TicketRow, properties: PropertiesConfig): boolean {
  if (row.state !== "indexed") return false;
  return (properties.estimate.enabled && hasValue(row.estimate)) || (properties.type.enabled && hasValue(row.type));
}
