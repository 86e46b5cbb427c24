// The list: the unreadable files first, a section per status, the archived
// tickets last behind their header; headers and rows windowed together in
// one scroller.

import { useMemo, useRef, type DragEvent } from "react";
import { StatusDot } from "../../components/badges";
import { useProjectFacts } from "../../store/project-facts";
import { GuideCard, ListRowView } from "./cards";
import { listDropSlot, type ListItem } from "./drop";
import { useViewport } from "./measure";
import { ASSUMED_LIST_HEIGHT, LIST_EMPTY_HEADER, LIST_HEADER, LIST_LAST_ROW, LIST_OVERSCAN, LIST_ROW } from "./sizes";
import type { ViewBodyProps, ViewGroup } from "./view-body";
import { drawnIndexes, offsetsOf, visibleRange } from "./windowing";

export interface ListViewProps extends ViewBodyProps {
  /** How many archived tickets the shown rows hold; the archived group shows when there are any. */
  archivedCount: number;
  archivedOpen: boolean;
  onToggleArchived: () => void;
}

export interface ListLayout {
  items: ListItem[];
  heights: number[];
  /** The item index of each group's header. */
  headers: number[];
}

export function listLayout(groups: readonly ViewGroup[]): ListLayout {
  const items: ListItem[] = [];
  const heights: number[] = [];
  const headers: number[] = [];
  groups.forEach((group, groupIndex) => {
    headers.push(items.length);
    items.push({ kind: "header", group: groupIndex });
    const count = group.tickets.length;
    heights.push(count > 0 ? LIST_HEADER : LIST_EMPTY_HEADER);
    for (let index = 0; index < count; index += 1) {
      items.push({ kind: "row", group: groupIndex, index });
      heights.push(index === count - 1 ? LIST_LAST_ROW : LIST_ROW);
    }
  });
  return { items, heights, headers };
}

export function ListView(props: ListViewProps) {
  const { groups, drag, selectedKey, tabStopKey, marksLive, handlers } = props;
  // The list is drawn on each tick anyway: its rows are memoised, and only those with a live mark get the clock.
  const { properties, labels, now, today } = useProjectFacts({ clock: true });
  const listRef = useRef<HTMLDivElement>(null);
  const { scrollTop, height } = useViewport(listRef, ASSUMED_LIST_HEIGHT, props.filterQuery);
  const layout = useMemo(() => listLayout(groups), [groups]);
  const offsets = useMemo(() => offsetsOf(layout.heights), [layout]);
  const range = visibleRange(offsets, scrollTop, height, LIST_OVERSCAN);
  const forced = [tabStopKey, selectedKey].map((key) => {
    if (key === undefined) return undefined;
    for (let group = 0; group < groups.length; group += 1) {
      const index = (groups[group] as ViewGroup).tickets.findIndex((row) => row.key === key);
      if (index >= 0) return (layout.headers[group] as number) + 1 + index;
    }
    return undefined;
  });
  const drawn = drawnIndexes(range, forced, layout.items.length);

  // The drawn rows of each group with a drawn header or row.
  const byGroup = new Map<number, number[]>();
  for (const itemIndex of drawn) {
    const item = layout.items[itemIndex] as ListItem;
    const rows = byGroup.get(item.group) ?? [];
    if (item.kind === "row") rows.push(item.index);
    byGroup.set(item.group, rows);
  }

  // The slot under the pointer, read from the event itself on the drop too.
  // A dragenter is answered as a dragover, as on the board: a row changing
  // under a still pointer brings only a dragenter before the drop.
  const slotAt = (event: DragEvent<HTMLElement>, list: HTMLElement) => {
    const fromTop = event.clientY - list.getBoundingClientRect().top;
    const slot = listDropSlot(layout.items, offsets, fromTop + list.scrollTop, fromTop, list.scrollTop);
    return slot !== undefined && props.accepts(slot.group) ? slot : undefined;
  };
  const onDragOver = (event: DragEvent<HTMLDivElement>) => {
    const list = listRef.current;
    if (drag === undefined || list === null) return;
    props.edge.track("list", list, "y", event.clientX, event.clientY);
    const slot = slotAt(event, list);
    if (slot === undefined) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = "move";
    props.onDragOver(slot.group, slot.position);
  };
  const onDrop = (event: DragEvent<HTMLDivElement>) => {
    const list = listRef.current;
    const slot = drag === undefined || list === null ? undefined : slotAt(event, list);
    if (slot === undefined) return;
    event.preventDefault();
    props.onDrop(slot.group, slot.position);
  };

  return (
    <div className="issue-list" ref={listRef} onDragEnter={onDragOver} onDragOver={onDragOver} onDrop={onDrop}>
      {props.onCreateFirst !== undefined && (
        <div className="list-guide">
          <GuideCard onCreate={props.onCreateFirst} inList />
        </div>
      )}
      <div className="issue-list-sizer" style={{ height: offsets[layout.items.length] }}>
        {[...byGroup].map(([groupIndex, rowIndexes]) => {
          const group = groups[groupIndex] as ViewGroup;
          const count = group.tickets.length;
          const archived = group.id === "archived";
          const over = drag?.over?.group === groupIndex ? drag.over : undefined;
          return (
            <section
              key={group.id}
              className="list-group"
              style={{ top: offsets[layout.headers[groupIndex] as number] }}
              aria-label={group.title}
            >
              {archived ? (
                <button
                  type="button"
                  className="list-group-header archived"
                  aria-expanded={props.archivedOpen}
                  onClick={props.onToggleArchived}
                >
                  <span aria-hidden="true">▤</span>
                  <span className="list-group-title">Archived</span>
                  <span className="list-group-count">{props.archivedCount}</span>
                  <span className="list-group-toggle">{props.archivedOpen ? "Hide" : "Show"}</span>
                </button>
              ) : (
                <h3 className="list-group-header">
                  {group.status !== undefined ? (
                    <StatusDot status={group.status} heading decorative />
                  ) : (
                    <span className="unreadable-dot" aria-hidden="true" />
                  )}
                  <span className="list-group-title">{group.title}</span>
                  <span className="list-group-count">{count}</span>
                </h3>
              )}
              {count > 0 && (
                <div className="list-group-body" style={{ height: count * LIST_ROW + 2 }}>
                  {rowIndexes.map((index) => {
                    const row = group.tickets[index] as ViewGroup["tickets"][number];
                    const live = marksLive.get(row.key);
                    return (
                      <ListRowView
                        key={row.key}
                        row={row}
                        properties={properties}
                        labels={labels}
                        mark={live}
                        now={live === undefined ? 0 : now}
                        today={today}
                        top={index * LIST_ROW}
                        divided={index > 0}
                        selected={row.key === selectedKey}
                        tabbable={row.key === tabStopKey}
                        draggable={row.state === "indexed" && !archived}
                        dragging={drag?.key === row.key}
                        handlers={handlers}
                      />
                    );
                  })}
                </div>
              )}
              {over !== undefined && props.ordering === "manual" && (
                <div className="list-drop-line" style={{ top: LIST_HEADER + over.position * LIST_ROW }} />
              )}
            </section>
          );
        })}
      </div>
    </div>
  );
}
