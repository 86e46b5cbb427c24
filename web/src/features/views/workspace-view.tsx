// The open project's tickets as a board or a list: grouping, the roving tab
// stop and the keys, the ticket menu and pickers, dragging, and every write a
// view starts (each an edit chain through runWrite).

import { useMemo, useRef, useState, type DragEvent } from "react";
import type { OrderingId } from "../../model/orderings";
import type { AppError, Status, TicketEdit, TicketRow } from "../../model/records";
import { writeStore } from "../../store/write-store";
import { isArchived } from "../../model/rows";
import { liveMarks, type ExternalMarks } from "../../store/marks";
import { useProjectFacts } from "../../store/project-facts";
import { BoardView } from "./board-view";
import type { CardHandlers } from "./cards";
import { acceptsDrop, dropMove } from "./drop";
import { useEdgeScroll } from "./edge-scroll";
import { ListView } from "./list-view";
import { useViewFocus, type FocusRequest } from "./use-view-focus";
import type { DragState } from "./view-body";
import { viewGroups } from "./view-groups";
import { onViewKey } from "./view-keys";
import { useViewPopup, ViewPopups } from "./view-popups";
import { viewWrites } from "./view-writes";

const MOVED_AWAY = "Its file was deleted or renamed on disk during the drag.";
const NO_LONGER_READS = "Its file stopped reading during the drag; open it to see why.";

export interface WorkspaceViewProps {
  projectId: string;
  /** The project's folder, for copying a ticket file's path. */
  rootPath: string;
  view: "board" | "list";
  /** The rows that pass the filter. */
  tickets: readonly TicketRow[];
  /** The filter they passed. */
  filterQuery: string;
  /** Every row of the project. */
  unfiltered: readonly TicketRow[];
  selectedKey: string | undefined;
  marks: ExternalMarks;
  ordering: OrderingId;
  focusRequest: FocusRequest | undefined;
  /** Keep empty status columns; off while a filter left nothing to show. */
  scaffold: boolean;
  onSelect: (key: string) => void;
  onCreateInStatus: (status: Status) => void;
  /** Given only when the project has no ticket at all. */
  onCreateFirst?: () => void;
  /** Closes the ticket panel (archiving the open ticket does). */
  onClosePanel: () => void;
  /** Focuses the view's tab stop, else the header's primary button, on the next frame. */
  onFocusFirstTicket: () => void;
  /** Opens the ticket with a refused edit held, to keep it or take theirs. */
  onReviewConflict: (key: string, error: AppError, edit: TicketEdit) => void;
}

export function WorkspaceView(props: WorkspaceViewProps) {
  const { view, tickets, unfiltered, ordering, selectedKey } = props;
  // The view is drawn on each tick, to know which marks are still live; of its memoised cards, only the marked ones are.
  const { now } = useProjectFacts({ clock: true });
  const rootRef = useRef<HTMLDivElement>(null);
  const { focusedKey, setFocusedKey, focusKey } = useViewFocus(rootRef, props.focusRequest);
  const popups = useViewPopup(rootRef, focusKey);
  const [drag, setDrag] = useState<DragState | undefined>(undefined);
  const [archivedOpen, setArchivedOpen] = useState(false);
  const edge = useEdgeScroll();

  const groups = useMemo(
    () => viewGroups(tickets, view, ordering, { scaffold: props.scaffold, dragging: drag !== undefined, archivedOpen }),
    [tickets, view, ordering, props.scaffold, drag !== undefined, archivedOpen], // eslint-disable-line react-hooks/exhaustive-deps
  );
  const archivedCount = useMemo(() => (view === "list" ? tickets.filter(isArchived).length : 0), [tickets, view]);
  const focusedShown = useMemo(
    () => focusedKey !== undefined && groups.some((group) => group.tickets.some((row) => row.key === focusedKey)),
    [groups, focusedKey],
  );
  const tabStopKey = focusedShown ? focusedKey : groups.find((group) => group.tickets.length > 0)?.tickets[0]?.key;
  // The live marks keep their identity while the same ones are live, so a
  // clock tick redraws only the marked cards, not every column's offsets.
  const liveNow = liveMarks(props.marks, now);
  const liveSignature = [...liveNow.keys()].join(" ");
  const marksLive = useMemo(() => liveNow, [props.marks, liveSignature]); // eslint-disable-line react-hooks/exhaustive-deps

  const rowOf = (key: string) => unfiltered.find((row) => row.key === key);
  // A refusal answers after later renders: it goes to the shell of the latest one.
  const latest = useRef(props);
  latest.current = props;
  const { actions, moveTicket } = viewWrites(props, () => latest.current.onReviewConflict);

  // ---- Dragging ------------------------------------------------------------------------

  const accepts = (group: number) => {
    const target = groups[group];
    return drag !== undefined && target !== undefined && acceptsDrop(drag.from, target, ordering);
  };
  const drop = (groupIndex: number, position: number) => {
    const dragged = drag;
    setDrag(undefined);
    edge.stop();
    const target = groups[groupIndex];
    const row = dragged === undefined ? undefined : rowOf(dragged.key);
    if (dragged === undefined || target === undefined) return;
    // The drop writes over the ticket as the page has it now; one whose file
    // went away or stopped reading during the drag cannot be moved, and the
    // user is told why rather than left with a drop that did nothing.
    if (row?.state !== "indexed") {
      const why = row === undefined ? MOVED_AWAY : NO_LONGER_READS;
      writeStore.getState().raise({ message: `${dragged.key} could not be moved. ${why}`, tone: "danger" });
      return;
    }
    const full = viewGroups(unfiltered, view, ordering, { scaffold: true, dragging: true, archivedOpen: false }).find(
      (group) => group.id === target.id,
    );
    const move = dropMove(row, dragged.from, target, full?.tickets ?? [], position, ordering);
    if (move !== undefined) moveTicket(row, move);
  };

  // ---- Cards' callbacks, stable across renders ----------------------------------------

  const live = useRef({ props, setFocusedKey, setDrag, rowOf, edge, popups });
  live.current = { props, setFocusedKey, setDrag, rowOf, edge, popups };
  const handlers = useMemo<CardHandlers>(
    () => ({
      select: (key) => {
        live.current.setFocusedKey(key);
        live.current.props.onSelect(key);
      },
      focus: (key) => live.current.setFocusedKey(key),
      contextMenu: (key, event) => live.current.popups.openMenuAt(key, event),
      dragStart: (key, event: DragEvent<HTMLElement>) => {
        const row = live.current.rowOf(key);
        if (row?.state !== "indexed" || isArchived(row)) {
          event.preventDefault();
          return;
        }
        event.dataTransfer.setData("text/plain", key);
        event.dataTransfer.effectAllowed = "move";
        live.current.setDrag({ key, from: row.status });
      },
      dragEnd: () => {
        live.current.setDrag(undefined);
        live.current.edge.stop();
      },
    }),
    [],
  );

  const popupRow = popups.popup === undefined ? undefined : rowOf(popups.popup.key);
  const body = {
    groups,
    selectedKey,
    tabStopKey,
    drag,
    marksLive,
    ordering,
    handlers,
    edge,
    accepts,
    onDragOver: (group: number, position: number) => {
      if (drag !== undefined && (drag.over?.group !== group || drag.over.position !== position)) {
        setDrag({ ...drag, over: { group, position } });
      }
    },
    onDrop: drop,
    onCreateFirst: props.onCreateFirst,
    filterQuery: props.filterQuery,
  };

  return (
    <div
      className={view === "board" ? "workspace-view board-view" : "workspace-view list-view"}
      ref={rootRef}
      onKeyDown={(event) =>
        onViewKey(event, {
          tabStopKey,
          groups,
          list: view === "list",
          rowOf,
          openMenuUnder: popups.openMenuUnder,
          openPicker: popups.openPicker,
          focusKey,
          select: handlers.select,
        })
      }
      onDragLeave={(event) => {
        const to = event.relatedTarget;
        if (drag === undefined || (to instanceof Node && rootRef.current?.contains(to))) return;
        edge.stop();
        if (drag.over !== undefined) setDrag({ key: drag.key, from: drag.from });
      }}
    >
      {view === "board" ? (
        <BoardView {...body} onCreateInStatus={props.onCreateInStatus} />
      ) : (
        <ListView
          {...body}
          archivedCount={archivedCount}
          archivedOpen={archivedOpen}
          onToggleArchived={() => setArchivedOpen((open) => !open)}
        />
      )}
      {popups.popup !== undefined && popupRow !== undefined && (
        <ViewPopups popup={popups.popup} row={popupRow} actions={actions} onClose={popups.closePopup} />
      )}
    </div>
  );
}
