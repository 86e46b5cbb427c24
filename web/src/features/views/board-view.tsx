// The board: a column per status, the unreadable files last, each column's
// cards windowed inside its own scroller.

import { useMemo, useRef, type DragEvent } from "react";
import { StatusDot } from "../../components/badges";
import type { Status } from "../../model/records";
import { useProjectFacts } from "../../store/project-facts";
import { boardDropPosition } from "./drop";
import { GuideCard, TicketCard } from "./cards";
import { useViewport } from "./measure";
import { ASSUMED_COLUMN_HEIGHT, BOARD_OVERSCAN, boardCardHeight, DROP_LINE_LIFT } from "./sizes";
import type { ViewBodyProps, ViewGroup } from "./view-body";
import { drawnIndexes, offsetsOf, visibleRange } from "./windowing";

export interface BoardViewProps extends ViewBodyProps {
  onCreateInStatus: (status: Status) => void;
}

interface ColumnProps extends BoardViewProps {
  group: ViewGroup;
  index: number;
}

function BoardColumn(props: ColumnProps) {
  const { group, index, selectedKey, tabStopKey, drag, marksLive, handlers } = props;
  // A column is drawn on each tick anyway: its cards are memoised, and only those with a live mark get the clock.
  const { properties, labels, now, today } = useProjectFacts({ clock: true });
  const stackRef = useRef<HTMLDivElement>(null);
  const { scrollTop, height } = useViewport(stackRef, ASSUMED_COLUMN_HEIGHT, props.filterQuery);
  const rows = group.tickets;
  const offsets = useMemo(
    () => offsetsOf(rows.map((row) => boardCardHeight(row, properties, marksLive.has(row.key)))),
    [rows, properties, marksLive],
  );
  const range = visibleRange(offsets, scrollTop, height, BOARD_OVERSCAN);
  const forced = [tabStopKey, selectedKey].map((key) => (key === undefined ? undefined : indexOfKey(rows, key)));
  const drawn = drawnIndexes(range, forced, rows.length);

  const accepts = drag !== undefined && props.accepts(index);
  const hovered = drag?.over?.group === index;
  const classes = ["board-column"];
  if (accepts) classes.push("drop-open");
  if (accepts && hovered && drag?.from !== group.id) classes.push("drop-target");

  // The position under the pointer, read from the event itself on the drop
  // too: the last dragover's state may not be drawn yet. A dragenter is
  // answered as a dragover: when the element under the pointer changes (a
  // card written from outside grows or moves under a still pointer), the
  // browser asks only with a dragenter, and a button released then drops
  // only if that one was taken.
  const positionAt = (event: DragEvent<HTMLElement>, stack: HTMLElement) =>
    boardDropPosition(offsets, event.clientY - stack.getBoundingClientRect().top + stack.scrollTop);
  const onDragOver = (event: DragEvent<HTMLDivElement>) => {
    const stack = stackRef.current;
    if (drag === undefined || stack === null) return;
    props.edge.track(`column-${group.id}`, stack, "y", event.clientX, event.clientY);
    if (!accepts) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = "move";
    props.onDragOver(index, positionAt(event, stack));
  };
  const onDrop = (event: DragEvent<HTMLDivElement>) => {
    const stack = stackRef.current;
    if (!accepts || stack === null) return;
    event.preventDefault();
    props.onDrop(index, positionAt(event, stack));
  };

  return (
    <section
      className={classes.join(" ")}
      aria-label={group.title}
      onDragEnter={onDragOver}
      onDragOver={onDragOver}
      onDrop={onDrop}
    >
      <header className="board-column-head">
        {group.status !== undefined ? (
          <StatusDot status={group.status} heading decorative />
        ) : (
          <span className="unreadable-dot" aria-hidden="true" />
        )}
        <span className="board-column-title">{group.title}</span>
        <span className="board-column-count">· {rows.length}</span>
        {group.status !== undefined && (
          <button
            type="button"
            className="column-add ghost"
            title={`New ticket in ${group.title}`}
            aria-label={`New ticket in ${group.title}`}
            onClick={() => props.onCreateInStatus(group.status as Status)}
          >
            +
          </button>
        )}
      </header>
      {group.id === "todo" && props.onCreateFirst !== undefined && (
        <GuideCard onCreate={props.onCreateFirst} inList={false} />
      )}
      <div className="board-stack" ref={stackRef}>
        <div className="board-stack-sizer" style={{ height: offsets[rows.length] }}>
          {drawn.map((position) => {
            const row = rows[position] as ViewGroup["tickets"][number];
            const live = marksLive.get(row.key);
            return (
              <TicketCard
                key={row.key}
                row={row}
                properties={properties}
                labels={labels}
                mark={live}
                now={live === undefined ? 0 : now}
                today={today}
                top={offsets[position] as number}
                selected={row.key === selectedKey}
                tabbable={row.key === tabStopKey}
                draggable={row.state === "indexed"}
                dragging={drag?.key === row.key}
                handlers={handlers}
              />
            );
          })}
          {hovered && props.ordering === "manual" && drag?.over !== undefined && (
            <div className="drop-line" style={{ top: (offsets[drag.over.position] as number) - DROP_LINE_LIFT }} />
          )}
        </div>
      </div>
    </section>
  );
}

function indexOfKey(rows: readonly { key: string }[], key: string): number | undefined {
  const index = rows.findIndex((row) => row.key === key);
  return index < 0 ? undefined : index;
}

export function BoardView(props: BoardViewProps) {
  const boardRef = useRef<HTMLDivElement>(null);
  const { drag, edge } = props;
  return (
    <div
      className="board"
      ref={boardRef}
      onDragOver={(event) => {
        if (drag !== undefined && boardRef.current !== null) {
          edge.track("board", boardRef.current, "x", event.clientX, event.clientY);
        }
      }}
    >
      {props.groups.map((group, index) => (
        <BoardColumn key={group.id} {...props} group={group} index={index} />
      ))}
    </div>
  );
}
