// The ticket menu of both views and the quick status and priority pickers.
// "Pick a date…" swaps the menu for the calendar at the same place.

import { useState, type ReactNode } from "react";
import { PriorityGlyph, StatusDot } from "../../components/badges";
import { Calendar } from "../../components/calendar";
import { MenuPopover, type MenuItem } from "../../components/menu-popover";
import { OptionMenu } from "../../components/option-menu";
import { priorityOptions, statusOptions } from "../../components/option-lists";
import type { Placement } from "../../components/popover";
import { shortDate } from "../../model/day-texts";
import { estimateChoices, estimateShown } from "../../model/estimates";
import { labelShown } from "../../model/labels";
import { isoDay, readIsoDay } from "../../model/local-days";
import { enabledProperties, PROPERTY_TEXTS } from "../../model/properties";
import { quickDates } from "../../model/quick-dates";
import type { IndexedRow, Priority, PropertiesConfig, Property, Status, TicketRow } from "../../model/records";
import { hasValue } from "../../model/rows";
import { PRIORITIES, priorityLabel, STATUSES, statusLabel } from "../../model/statuses";
import { useProjectFacts } from "../../store/project-facts";

/** What the menu's entries do to the ticket. */
export interface TicketActions {
  changeStatus(row: IndexedRow, status: Status): void;
  changePriority(row: IndexedRow, priority: Priority): void;
  changeProperty(row: IndexedRow, property: Property, value: string | null): void;
  archive(row: IndexedRow): void;
  copyKey(row: TicketRow): void;
  copyPath(row: TicketRow): void;
  open(row: TicketRow): void;
}

export interface TicketMenuProps {
  row: TicketRow;
  placement: Placement;
  actions: TicketActions;
  onClose: () => void;
}

function dayHint(value: string, now: number): string {
  const day = readIsoDay(value);
  return day === null ? value : shortDate(day, now);
}

function propertyItems(
  row: IndexedRow,
  property: Property,
  properties: PropertiesConfig,
  now: number,
  actions: TicketActions,
  close: () => void,
  pickDate: (property: Property) => void,
): MenuItem {
  const value = hasValue(row[property]) ? (row[property] as string) : undefined;
  const set = (next: string | null) => {
    close();
    actions.changeProperty(row, property, next);
  };
  let items: MenuItem[];
  let hint: ReactNode = undefined;
  if (property === "type") {
    const values = properties.type.values;
    hint = value !== undefined ? labelShown(value, values).name : undefined;
    items = Object.keys(values).map((slug) => {
      const shown = labelShown(slug, values);
      return {
        kind: "choice",
        id: `type-${slug}`,
        label: shown.name,
        glyph: <span className={`label-dot label-${shown.color}`} />,
        checked: slug === value,
        run: () => set(slug),
      };
    });
  } else if (property === "estimate") {
    hint = value !== undefined ? estimateShown(value, properties.estimate).text : undefined;
    items = estimateChoices(properties.estimate).map((choice) => ({
      kind: "choice",
      id: `estimate-${choice}`,
      label: estimateShown(choice, properties.estimate).text,
      checked: choice === value,
      run: () => set(choice),
    }));
  } else {
    hint = value !== undefined ? dayHint(value, now) : undefined;
    items = [
      ...quickDates(now).map((quick): MenuItem => ({
        kind: "choice",
        id: `${property}-${quick.id}`,
        label: quick.label,
        hint: shortDate(quick.day, now),
        checked: value === isoDay(quick.day),
        run: () => set(isoDay(quick.day)),
      })),
      { kind: "choice", id: `${property}-pick`, label: "Pick a date…", checked: false, run: () => pickDate(property) },
    ];
  }
  if (value !== undefined) {
    items.push(
      { kind: "rule", id: `${property}-rule` },
      { kind: "action", id: `${property}-clear`, label: "Clear", run: () => set(null) },
    );
  }
  return { kind: "submenu", id: property, label: PROPERTY_TEXTS[property].name, hint, items };
}

function menuItems(
  row: TicketRow,
  props: TicketMenuProps,
  facts: { properties: PropertiesConfig; now: number },
  close: () => void,
  pickDate: (property: Property) => void,
): MenuItem[] {
  const { actions } = props;
  const { properties, now } = facts;
  const copyPath: MenuItem = {
    kind: "action",
    id: "copy-path",
    label: "Copy file path",
    run: () => actions.copyPath(row),
  };
  if (row.state === "degraded") {
    return [
      { kind: "action", id: "open-file", label: "Open file", run: () => actions.open(row) },
      { kind: "rule", id: "rule-open" },
      copyPath,
    ];
  }
  const choose = (run: () => void) => () => {
    close();
    run();
  };
  return [
    {
      kind: "submenu",
      id: "move",
      label: "Move to",
      glyph: <StatusDot status={row.status} small decorative />,
      hint: statusLabel(row.status),
      items: STATUSES.map((status) => ({
        kind: "choice",
        id: `status-${status.id}`,
        label: status.label,
        glyph: <StatusDot status={status.id} small decorative />,
        checked: status.id === row.status,
        run: choose(() => actions.changeStatus(row, status.id)),
      })),
    },
    {
      kind: "submenu",
      id: "priority",
      label: "Priority",
      hint: priorityLabel(row.priority),
      items: PRIORITIES.map((priority) => ({
        kind: "choice",
        id: `priority-${priority.id}`,
        label: priority.label,
        glyph: <PriorityGlyph priority={priority.id} small decorative />,
        checked: priority.id === row.priority,
        run: choose(() => actions.changePriority(row, priority.id)),
      })),
    },
    ...enabledProperties(properties).map((property) =>
      propertyItems(row, property, properties, now, actions, close, pickDate),
    ),
    { kind: "rule", id: "rule-archive" },
    {
      kind: "action",
      id: "archive",
      label: hasValue(row.archivedAt) ? "Unarchive ticket" : "Archive ticket",
      run: () => actions.archive(row),
    },
    { kind: "rule", id: "rule-copy" },
    {
      kind: "action",
      id: "copy-key",
      label: "Copy key",
      hint: <code>{row.key}</code>,
      run: () => actions.copyKey(row),
    },
    copyPath,
  ];
}

export function TicketMenu(props: TicketMenuProps) {
  const { row, placement, onClose, actions } = props;
  const facts = useProjectFacts({ clock: true });
  const { now } = facts;
  const [calendar, setCalendar] = useState<Property | undefined>(undefined);
  if (calendar !== undefined && row.state === "indexed") {
    const property = calendar;
    return (
      <Calendar
        label={PROPERTY_TEXTS[property].field}
        value={row[property]}
        now={now}
        point={placement.kind === "point" ? placement.point : undefined}
        anchor={placement.kind === "anchor" ? placement.anchor : undefined}
        onPick={(day) => {
          onClose();
          actions.changeProperty(row, property, isoDay(day));
        }}
        onClear={() => {
          onClose();
          actions.changeProperty(row, property, null);
        }}
        onClose={onClose}
      />
    );
  }
  return (
    <MenuPopover
      label={`${row.key} actions`}
      items={menuItems(row, props, facts, onClose, setCalendar)}
      placement={placement}
      onClose={onClose}
    />
  );
}

export interface QuickPickerProps {
  row: IndexedRow;
  kind: "status" | "priority";
  anchor: HTMLElement;
  actions: TicketActions;
  onClose: () => void;
}

export function QuickPicker({ row, kind, anchor, actions, onClose }: QuickPickerProps) {
  const status = kind === "status";
  return (
    <OptionMenu
      label={status ? "Status" : "Priority"}
      options={status ? statusOptions() : priorityOptions()}
      selected={[status ? row.status : row.priority]}
      anchor={anchor}
      onPick={(id) => {
        if (status) actions.changeStatus(row, id as Status);
        else actions.changePriority(row, id as Priority);
      }}
      onClose={onClose}
    />
  );
}
