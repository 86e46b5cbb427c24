// The ticket as the board shows it (a card) and as the list shows it (a row),
// and the guide card of an empty project. Cards are memoised on their row
// record and mark: the clock reaches only those whose mark is live.

import { memo, type DragEvent, type FocusEvent, type MouseEvent } from "react";
import { LabelChip, PriorityGlyph, PulseDot, StatusDot } from "../../components/badges";
import { dueWindow } from "../../model/due-window";
import { estimateShown } from "../../model/estimates";
import { labelShown, labelsShown, type LabelDefinitions } from "../../model/labels";
import type { PropertiesConfig, TicketRow } from "../../model/records";
import { showsSecondLine } from "../../model/properties";
import { checklistFraction, hasValue } from "../../model/rows";
import { isMarkPulsing, markShortText, type ExternalMark } from "../../store/marks";

/** What every card and row calls back with, kept stable across renders. */
export interface CardHandlers {
  select(key: string): void;
  focus(key: string): void;
  contextMenu(key: string, event: MouseEvent<HTMLElement>): void;
  dragStart(key: string, event: DragEvent<HTMLElement>): void;
  dragEnd(): void;
}

export interface CardProps {
  row: TicketRow;
  properties: PropertiesConfig;
  labels: LabelDefinitions;
  /** The mark while it is live. */
  mark: ExternalMark | undefined;
  /** The clock; 0 unless the mark is live. */
  now: number;
  /** The start of today, for the due chip. */
  today: number;
  top: number;
  selected: boolean;
  tabbable: boolean;
  draggable: boolean;
  dragging: boolean;
  handlers: CardHandlers;
}

function classes(base: string, flags: Record<string, boolean>): string {
  return [base, ...Object.keys(flags).filter((name) => flags[name])].join(" ");
}

function markClasses(mark: ExternalMark | undefined): Record<string, boolean> {
  return mark === undefined ? {} : { acknowledged: true, [`acknowledged-${mark.actorType}`]: true };
}

function eventProps(props: CardProps) {
  const { row, handlers, draggable } = props;
  return {
    "data-ticket-key": row.key,
    tabIndex: props.tabbable ? 0 : -1,
    draggable,
    onClick: () => handlers.select(row.key),
    onFocus: (event: FocusEvent<HTMLElement>) => {
      if (event.target === event.currentTarget) handlers.focus(row.key);
    },
    onContextMenu: (event: MouseEvent<HTMLElement>) => handlers.contextMenu(row.key, event),
    onDragStart: draggable ? (event: DragEvent<HTMLElement>) => handlers.dragStart(row.key, event) : undefined,
    onDragEnd: draggable ? () => handlers.dragEnd() : undefined,
  };
}

function DueChip({ row, properties, today }: { row: TicketRow; properties: PropertiesConfig; today: number }) {
  const due = dueWindow(row, properties, today);
  if (due === null) return null;
  return <span className={`due-chip ${due.rung}`}>{due.text}</span>;
}

export const TicketCard = memo(function TicketCard(props: CardProps) {
  const { row, properties, labels, mark, now } = props;
  const second = showsSecondLine(row, properties);
  const className = classes("ticket-row", {
    selected: props.selected,
    degraded: row.state === "degraded",
    "has-properties": second,
    ...markClasses(mark),
    draggable: props.draggable,
    dragging: props.dragging,
  });
  const style = { top: props.top };
  if (row.state === "degraded") {
    return (
      <button type="button" className={className} style={style} {...eventProps(props)}>
        <span className="card-top">
          {mark !== undefined && <PulseDot actor={mark.actorType} pulsing={isMarkPulsing(mark, now)} />}
          <span className="ticket-key">{row.key}</span>
        </span>
        <strong>{row.relativePath}</strong>
        <span className="ticket-meta">{row.readOnly ? "newer format" : "needs repair"}</span>
        {mark !== undefined && <span className="actor">{markShortText(mark, now)}</span>}
      </button>
    );
  }
  const fraction = checklistFraction(row);
  const percent = row.checklistCount > 0 ? Math.round((row.checkedCount / row.checklistCount) * 100) : 0;
  const shownLabels = labelsShown(row.labels, labels, fraction !== "" ? 1 : 2);
  const estimate =
    properties.estimate.enabled && hasValue(row.estimate)
      ? estimateShown(row.estimate, properties.estimate)
      : undefined;
  const type = properties.type.enabled && hasValue(row.type) ? labelShown(row.type, properties.type.values) : undefined;
  return (
    <button type="button" className={className} style={style} {...eventProps(props)}>
      <span className="card-top">
        {mark !== undefined && <PulseDot actor={mark.actorType} pulsing={isMarkPulsing(mark, now)} />}
        <span className="ticket-key">{row.key}</span>
        <DueChip row={row} properties={properties} today={props.today} />
        <PriorityGlyph priority={row.priority} small />
      </span>
      <strong dir="auto">{row.title}</strong>
      {second && (
        <span className="card-second">
          {estimate !== undefined && (
            <span className={estimate.known ? "estimate" : "estimate foreign"}>{estimate.text}</span>
          )}
          {type !== undefined && <LabelChip label={type} small />}
        </span>
      )}
      <span className="ticket-meta">
        {fraction !== "" && (
          <>
            <span className="ticket-fraction">{fraction}</span>
            <span className="progress" aria-hidden="true">
              <span className="progress-fill" style={{ width: `${percent}%` }} />
            </span>
          </>
        )}
        {shownLabels.map((label) => (
          <LabelChip key={label.slug} label={label} small />
        ))}
      </span>
      {mark !== undefined && <span className="actor">{markShortText(mark, now)}</span>}
    </button>
  );
});

export interface ListRowProps extends CardProps {
  divided: boolean;
}

export const ListRowView = memo(function ListRowView(props: ListRowProps) {
  const { row, properties, labels, mark, now } = props;
  const className = classes("list-row", {
    divided: props.divided,
    selected: props.selected,
    degraded: row.state === "degraded",
    ...(row.state === "indexed" ? markClasses(mark) : {}),
    draggable: props.draggable,
    dragging: props.dragging,
  });
  const style = { top: props.top };
  if (row.state === "degraded") {
    return (
      <button type="button" className={className} style={style} {...eventProps(props)}>
        <span className="list-row-warning" role="img" aria-label="Unreadable file">
          ⚠
        </span>
        <span className="list-row-key">{row.key}</span>
        <strong>{row.relativePath}</strong>
        {mark !== undefined && <PulseDot actor={mark.actorType} pulsing={isMarkPulsing(mark, now)} />}
        <span className="list-row-trail">
          <span className="list-row-raw">{row.readOnly ? "Newer format" : "View raw file"}</span>
        </span>
      </button>
    );
  }
  return (
    <button type="button" className={className} style={style} {...eventProps(props)}>
      <StatusDot status={row.status} small />
      <span className="list-row-key">{row.key}</span>
      <PriorityGlyph priority={row.priority} small />
      <strong dir="auto">{row.title}</strong>
      {mark !== undefined && <PulseDot actor={mark.actorType} pulsing={isMarkPulsing(mark, now)} />}
      <span className="list-row-trail">
        <span className="list-row-checklist">{checklistFraction(row)}</span>
        {labelsShown(row.labels, labels, 2).map((label) => (
          <LabelChip key={label.slug} label={label} small />
        ))}
        <DueChip row={row} properties={properties} today={props.today} />
      </span>
    </button>
  );
});

export function GuideCard({ onCreate, inList }: { onCreate: () => void; inList: boolean }) {
  return (
    <button
      type="button"
      className={inList ? "guide-card guide-panel" : "guide-card"}
      aria-label="Create your first ticket"
      aria-keyshortcuts="C"
      onClick={onCreate}
    >
      <span className="guide-title">Create your first ticket</span>
      <span className="guide-text">Title it, give it a checklist, point an agent at the folder.</span>
      <kbd>C</kbd>
    </button>
  );
}
