// What the command palette lists: the commands over the active project and
// the rows of each picker, the ticket a typed key names, and the filter of
// typed text. Pure: the actions come from the caller.
import { shortDate } from "../../model/day-texts";
import { estimateChoices, estimateShown } from "../../model/estimates";
import { labelShown } from "../../model/labels";
import { isoDay, readIsoDay } from "../../model/local-days";
import type { OrderingId } from "../../model/orderings";
import { enabledProperties, PROPERTY_TEXTS } from "../../model/properties";
import { quickDates } from "../../model/quick-dates";
import type { IndexedRow, Priority, ProjectReference, Property, Status, TicketRow } from "../../model/records";
import { PRIORITIES, STATUSES } from "../../model/statuses";
import { THEME_PRESETS, type Appearance } from "../../model/themes";
import { completeTicketKey, sameTicket } from "../../model/ticket-keys";
import { longDate } from "../../model/day-texts";
import { readTypedDate } from "../../model/typed-date";

export type PickerMode =
  "status" | "priority" | "type" | "estimate" | "start" | "due" | "theme" | "project" | "ordering" | "search";
export type PaletteMode = "root" | PickerMode;

/** The picture beside a row, drawn by the palette. */
export type RowGlyph =
  | { kind: "text"; text: string }
  | { kind: "status"; status: Status }
  | { kind: "priority"; priority: Priority }
  | { kind: "swatch"; preset: string }
  | { kind: "label"; color: string }
  | { kind: "archive" };

export interface PaletteRow {
  id: string;
  label: string;
  glyph?: RowGlyph;
  /** A ticket key, in the fixed-width face. */
  mono?: string;
  tag?: string;
  hint?: string;
  disabled?: boolean;
  reason?: string;
  current?: boolean;
  opens?: PickerMode;
  run?: () => void;
  /** The value the picker's own action takes; null clears. */
  value?: string | null;
}

export interface PaletteActions {
  create(): void;
  openTicket(key: string): void;
  openProject(projectId: string): void;
  toggleStar(): void;
  nextAppearance(): void;
  toggleArchive(): void;
  switchView(): void;
}

export interface PaletteContext {
  project: ProjectReference;
  ticket: IndexedRow | undefined;
  tickets: readonly TicketRow[];
  projects: readonly ProjectReference[];
  appearance: Appearance;
  ordering: OrderingId;
  view: "board" | "list";
  now: number;
}

export const NO_TICKET = "Open or focus a ticket";
export const UNREACHABLE = "The project folder cannot be reached";

const PROPERTY_GLYPHS: Readonly<Record<Property, string>> = { type: "◇", estimate: "~", start: "▷", due: "◷" };

export const CRUMBS: Readonly<Record<PickerMode, string>> = {
  status: "status",
  priority: "priority",
  type: "type",
  estimate: "estimate",
  start: "start date",
  due: "due date",
  theme: "theme",
  project: "project",
  ordering: "ordering",
  search: "search",
};

export const ORDERING_NOTE = "Ordering is a view preference on this board — it never rewrites files.";
export const SEARCH_NOTE =
  "Searches keys, titles, labels, and descriptions in the index — more than the header filter, which reads the rows on screen.";
export const SEARCH_LIMIT = 100;
export const limitNote = (limit: number) => `Showing the first ${limit} matches. Narrow the query to see the rest.`;

const APPEARANCE_CYCLE: Readonly<Record<Appearance, Appearance>> = { system: "light", light: "dark", dark: "system" };

export function nextAppearance(appearance: Appearance): Appearance {
  return APPEARANCE_CYCLE[appearance];
}

/** A property's value as the palette's tag shows it. */
export function propertyTag(property: Property, value: string | undefined, project: ProjectReference, now: number) {
  if (value === undefined || value === "") return undefined;
  switch (property) {
    case "estimate":
      return estimateShown(value, project.properties.estimate).text;
    case "type":
      return project.properties.type.values[value] === undefined
        ? value
        : labelShown(value, project.properties.type.values).name;
    case "start":
    case "due": {
      const day = readIsoDay(value);
      return day === null ? value : shortDate(day, now);
    }
  }
}

export function rootRows(context: PaletteContext, actions: PaletteActions): PaletteRow[] {
  const { project, ticket } = context;
  const noTicket = ticket === undefined ? { disabled: true, reason: NO_TICKET } : {};
  const other = context.view === "board" ? "list" : "board";
  const properties = enabledProperties(project.properties).map((property): PaletteRow => ({
    id: `property-${property}`,
    label: `Set ${PROPERTY_TEXTS[property].name.toLowerCase()}…`,
    glyph: { kind: "text", text: PROPERTY_GLYPHS[property] },
    tag: ticket === undefined ? undefined : propertyTag(property, ticket[property], project, context.now),
    opens: property,
    ...noTicket,
  }));
  return [
    {
      id: "create",
      label: "Create ticket",
      glyph: { kind: "text", text: "+" },
      hint: "C",
      run: actions.create,
      ...(project.reachable ? {} : { disabled: true, reason: UNREACHABLE }),
    },
    { id: "project", label: "Go to project…", glyph: { kind: "text", text: "→" }, opens: "project" },
    {
      id: "status",
      label: "Change status…",
      glyph: { kind: "status", status: ticket?.status ?? "todo" },
      hint: "S",
      opens: "status",
      ...noTicket,
    },
    {
      id: "priority",
      label: "Set priority…",
      glyph: { kind: "priority", priority: ticket?.priority ?? "none" },
      hint: "P",
      opens: "priority",
      ...noTicket,
    },
    ...properties,
    { id: "search", label: "Search tickets…", glyph: { kind: "text", text: "⌕" }, opens: "search" },
    {
      id: "star",
      label: project.starred ? "Unstar project" : "Star project",
      glyph: { kind: "text", text: "★" },
      run: actions.toggleStar,
    },
    {
      id: "appearance",
      label: `Toggle appearance (${context.appearance})`,
      glyph: { kind: "text", text: "☾" },
      run: actions.nextAppearance,
    },
    { id: "theme", label: "Change project theme…", glyph: { kind: "text", text: "◆" }, opens: "theme" },
    {
      id: "archive",
      label: ticket?.archivedAt ? "Unarchive ticket" : "Archive ticket",
      glyph: { kind: "archive" },
      run: actions.toggleArchive,
      ...noTicket,
    },
    { id: "ordering", label: "Change board ordering…", glyph: { kind: "text", text: "☷" }, opens: "ordering" },
    { id: "view", label: `Switch to ${other} view`, glyph: { kind: "text", text: "☰" }, run: actions.switchView },
    {
      id: "terminal",
      label: "New terminal",
      glyph: { kind: "text", text: "›_" },
      hint: "PHASE 2",
      disabled: true,
      reason: "Terminals arrive in Phase 2",
    },
  ];
}

/** The row that leads the command list when the query names a ticket of the project. */
export function ticketLeadRow(query: string, context: PaletteContext, open: (key: string) => void) {
  const typed = completeTicketKey(query, context.project.key);
  if (typed === null) return undefined;
  // One pass of plain comparisons: this runs on every keystroke over every row.
  const withLetter = /[A-Za-z]$/.test(typed);
  let row: TicketRow | undefined;
  let lettered: TicketRow | undefined;
  for (const ticket of context.tickets) {
    if (ticket.key === typed) {
      row = ticket;
      break;
    }
    const oneLetterLonger = ticket.key.length === typed.length + 1 && ticket.key.startsWith(typed);
    if (!withLetter && lettered === undefined && oneLetterLonger && sameTicket(typed, ticket.key)) lettered = ticket;
  }
  row ??= lettered;
  if (row === undefined) return undefined;
  const lead: PaletteRow = {
    id: `ticket-${row.key}`,
    label: row.state === "indexed" ? row.title : "unreadable file",
    mono: row.key,
    glyph: row.state === "indexed" ? { kind: "status", status: row.status } : { kind: "text", text: "!" },
    run: () => open(row.key),
  };
  return lead;
}

function clearRow(): PaletteRow {
  return { id: "clear", label: "Clear", value: null };
}

export function pickerRows(mode: PickerMode, context: PaletteContext): PaletteRow[] {
  const { project, ticket } = context;
  switch (mode) {
    case "status":
      return STATUSES.map((status) => ({
        id: status.id,
        label: status.label,
        glyph: { kind: "status", status: status.id },
        current: ticket?.status === status.id,
        value: status.id,
      }));
    case "priority":
      return PRIORITIES.map((priority) => ({
        id: priority.id,
        label: priority.label,
        glyph: { kind: "priority", priority: priority.id },
        current: ticket?.priority === priority.id,
        value: priority.id,
      }));
    case "theme":
      return THEME_PRESETS.map((preset) => ({
        id: preset.id,
        label: preset.label,
        glyph: { kind: "swatch", preset: preset.id },
        current: project.theme === preset.id,
        value: preset.id,
      }));
    case "project":
      return context.projects.map((known) => ({
        id: known.id,
        label: known.name,
        glyph: { kind: "swatch", preset: known.theme },
        tag: known.reachable ? undefined : "unreachable",
        value: known.id,
      }));
    case "ordering":
      return (["priority", "due", "manual"] as const).map((ordering) => ({
        id: ordering,
        label: ordering[0]!.toUpperCase() + ordering.slice(1),
        current: context.ordering === ordering,
        value: ordering,
      }));
    case "type": {
      const values = project.properties.type.values;
      const rows: PaletteRow[] = Object.keys(values).map((slug) => {
        const shown = labelShown(slug, values);
        return {
          id: slug,
          label: shown.name,
          glyph: { kind: "label", color: shown.color },
          current: ticket?.type === slug,
          value: slug,
        };
      });
      return withClear(rows, ticket?.type);
    }
    case "estimate": {
      const estimate = project.properties.estimate;
      const rows: PaletteRow[] = estimateChoices(estimate).map((value) => ({
        id: value,
        label: estimateShown(value, estimate).text,
        current: ticket?.estimate === value,
        value,
      }));
      return withClear(rows, ticket?.estimate);
    }
    case "start":
    case "due": {
      const value = ticket?.[mode];
      const rows: PaletteRow[] = quickDates(context.now).map((quick) => ({
        id: quick.id,
        label: quick.label,
        tag: shortDate(quick.day, context.now),
        current: value === isoDay(quick.day),
        value: isoDay(quick.day),
      }));
      return withClear(rows, value);
    }
    case "search":
      return [];
  }
}

function withClear(rows: PaletteRow[], value: string | undefined): PaletteRow[] {
  return value === undefined || value === "" ? rows : [...rows, clearRow()];
}

/** The date pickers' row from the typed text: a day it reads, or why it does not read. */
export function dateLeadRow(query: string, rows: readonly PaletteRow[], value: string | undefined, now: number) {
  const typed = readTypedDate(query, now);
  if (typed.kind === "empty") return undefined;
  if (typed.kind === "day") {
    const iso = isoDay(typed.day);
    const lead: PaletteRow = { id: "typed-date", label: longDate(typed.day), value: iso, current: value === iso };
    return lead;
  }
  const needle = query.trim().toLowerCase();
  if (rows.some((row) => row.label.toLowerCase().includes(needle))) return undefined;
  const refused: PaletteRow = { id: "typed-date", label: query.trim(), reason: typed.reason, disabled: true };
  return refused;
}

/** The rows left by the typed text; the lead row is never filtered. */
export function filteredRows(rows: readonly PaletteRow[], query: string, lead?: PaletteRow): PaletteRow[] {
  const needle = query.trim().toLowerCase();
  const kept = needle === "" ? [...rows] : rows.filter((row) => row.label.toLowerCase().includes(needle));
  return lead === undefined ? kept : [lead, ...kept];
}

/** A search result as a row: its key, status (or "!" for a file that does not read), title and archived tag. */
export function searchRow(row: TicketRow, open: (key: string) => void): PaletteRow {
  if (row.state !== "indexed") {
    const glyph: RowGlyph = { kind: "text", text: "!" };
    return { id: row.key, mono: row.key, label: "unreadable file", glyph, run: () => open(row.key) };
  }
  return {
    id: row.key,
    mono: row.key,
    label: row.title,
    glyph: { kind: "status", status: row.status },
    tag: row.archivedAt ? "archived" : undefined,
    run: () => open(row.key),
  };
}
