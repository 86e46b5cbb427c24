// The open project's tickets as a board or a list: grouping, the roving tab
// stop and the keys, the ticket menu and pickers, dragging, and every write a
// view starts (each an edit chain through runWrite).

import { useEffect, useLayoutEffect, useMemo, useRef, useState, type DragEvent, type KeyboardEvent, type MouseEvent } from "react";
import { copyToClipboard } from "../../host/clipboard";
import type { Placement } from "../../components/popover";
import { hasChordModifier, isTypingTarget } from "../../components/keys";
import { groupByStatus } from "../../model/grouping";
import { startOfDay } from "../../model/local-days";
import { orderingComparison, sortRows, type OrderingId } from "../../model/orderings";
import { rankForInsertion, reorderRank } from "../../model/rank-insertion";
import type { AppError, IndexedRow, LabelDefinition, PropertiesConfig, Status, TicketEdit, TicketRow } from "../../model/records";
import { absoluteTicketPath, isArchived } from "../../model/rows";
import type { EditChain } from "../../store/edit-chain";
import { liveMarks, type ExternalMarks } from "../../store/marks";
import {
  archiveChain,
  moveChain,
  priorityChain,
  propertyChain,
  sendChain,
  statusChain,
  type TicketMove,
} from "../../store/ticket-chains";
import { BoardView } from "./board-view";
import type { CardHandlers } from "./cards";
import { acceptsDrop, carryOver } from "./drop";
import { useEdgeScroll } from "./edge-scroll";
import { ListView } from "./list-view";
import { directionOf, nextKey } from "./navigation";
import { QuickPicker, TicketMenu, type TicketActions } from "./ticket-menu";
import type { DragState, ViewGroup } from "./view-body";

export interface FocusRequest {
  key: string;
  counter: number;
}

export interface WorkspaceViewProps {
  projectId: string;
  /** The project's folder, for copying a ticket file's path. */
  rootPath: string;
  view: "board" | "list";
  /** The rows that pass the filter. */
  tickets: readonly TicketRow[];
  /** Every row of the project. */
  unfiltered: readonly TicketRow[];
  selectedKey: string | undefined;
  marks: ExternalMarks;
  labels: Readonly<Record<string, LabelDefinition>>;
  properties: PropertiesConfig;
  ordering: OrderingId;
  now: number;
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

type Popup =
  | { kind: "menu"; key: string; placement: Placement; id: string }
  | { kind: "status" | "priority"; key: string; anchor: HTMLElement };

/** The groups of the view: the board's columns, or the list's sections with the archived one last. */
export function viewGroups(
  rows: readonly TicketRow[],
  view: "board" | "list",
  ordering: OrderingId,
  options: { scaffold: boolean; dragging: boolean; archivedOpen: boolean },
): ViewGroup[] {
  const comparison = orderingComparison(ordering);
  if (view === "board") {
    return groupByStatus(rows, comparison, { keepEmpty: options.scaffold, unreadable: "last" }).groups;
  }
  const groups: ViewGroup[] = groupByStatus(rows, comparison, { keepEmpty: options.dragging, unreadable: "first" }).groups;
  const archived = rows.filter(isArchived);
  if (archived.length > 0) {
    groups.push({ id: "archived", title: "Archived", tickets: options.archivedOpen ? sortRows(archived, comparison) : [] });
  }
  return groups;
}

function findCard(root: HTMLElement | null, key: string): HTMLElement | undefined {
  if (root === null) return undefined;
  for (const element of root.querySelectorAll<HTMLElement>("[data-ticket-key]")) {
    if (element.dataset.ticketKey === key) return element;
  }
  return undefined;
}

export function WorkspaceView(props: WorkspaceViewProps) {
  const { projectId, view, tickets, unfiltered, ordering, selectedKey, properties, now } = props;
  const rootRef = useRef<HTMLDivElement>(null);
  const [focusedKey, setFocusedKey] = useState<string | undefined>(undefined);
  const [pendingFocus, setPendingFocus] = useState<{ key: string } | undefined>(undefined);
  const [popup, setPopup] = useState<Popup | undefined>(undefined);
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
  const today = startOfDay(now);

  const focusKey = (key: string) => {
    setFocusedKey(key);
    setPendingFocus({ key });
  };

  useLayoutEffect(() => {
    if (pendingFocus === undefined) return;
    const element = findCard(rootRef.current, pendingFocus.key);
    setPendingFocus(undefined);
    if (element === undefined) return;
    element.focus({ preventScroll: true });
    element.scrollIntoView?.({ block: "nearest", inline: "nearest" });
  }, [pendingFocus]);

  // A request made before the view was drawn is not for it: only new counters count.
  const requestCounter = props.focusRequest?.counter;
  const handledCounter = useRef(requestCounter);
  useEffect(() => {
    if (props.focusRequest === undefined || handledCounter.current === requestCounter) return;
    handledCounter.current = requestCounter;
    focusKey(props.focusRequest.key);
  }, [requestCounter]); // eslint-disable-line react-hooks/exhaustive-deps

  // ---- Writes --------------------------------------------------------------------------

  const rowOf = (key: string) => unfiltered.find((row) => row.key === key);
  const latest = useRef(props);
  latest.current = props;
  const run = (chain: EditChain | undefined) =>
    sendChain(chain, (key, error, edit) => latest.current.onReviewConflict(key, error, edit));
  const actions: TicketActions = {
    changeStatus: (row, status) => run(statusChain(projectId, row, status)),
    changePriority: (row, priority) => run(priorityChain(projectId, row, priority)),
    changeProperty: (row, property, value) => run(propertyChain(projectId, row, property, value)),
    archive: (row) => {
      const archiving = !isArchived(row);
      if (archiving) props.onClosePanel();
      run(archiveChain(projectId, row, Date.now()));
      if (archiving) props.onFocusFirstTicket();
    },
    copyKey: (row) => void copyToClipboard(row.key, `${row.key} copied`, `Could not copy ${row.key}`),
    copyPath: (row) =>
      void copyToClipboard(absoluteTicketPath(props.rootPath, row.relativePath), "Path copied", "Could not copy path"),
    open: (row) => props.onSelect(row.key),
  };
  const moveTicket = (row: IndexedRow, move: TicketMove) =>
    run(moveChain(projectId, row, move, new Map(unfiltered.map((each) => [each.key, each]))));

  // ---- Menus ---------------------------------------------------------------------------

  // The browser follows the menu key and Shift+F10 with a contextmenu event of
  // its own on the card; the menu they opened under the card stays.
  const keyMenu = useRef<{ key: string; at: number } | undefined>(undefined);
  const openMenuUnder = (key: string) => {
    const anchor = findCard(rootRef.current, key);
    if (anchor === undefined) return;
    keyMenu.current = { key, at: performance.now() };
    setPopup({ kind: "menu", key, placement: { kind: "anchor", anchor }, id: `${key}:anchor` });
  };
  const closePopup = () => {
    const key = popup?.key;
    setPopup(undefined);
    if (key !== undefined) focusKey(key);
  };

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
    if (dragged === undefined || target?.status === undefined || row?.state !== "indexed") return;
    if (!acceptsDrop(dragged.from, target, ordering)) return;
    const full = viewGroups(unfiltered, view, ordering, { scaffold: true, dragging: true, archivedOpen: false }).find(
      (group) => group.id === target.id,
    );
    const fullRows = full?.tickets ?? [];
    const at = carryOver(target.tickets, fullRows, position);
    if (target.id === dragged.from) {
      const placement = reorderRank(fullRows, row.key, at);
      if (placement !== null) moveTicket(row, { rank: placement.rank, backfill: placement.backfill });
      return;
    }
    if (ordering !== "manual") {
      moveTicket(row, { status: target.status });
      return;
    }
    const placement = rankForInsertion(fullRows, at);
    moveTicket(row, { status: target.status, rank: placement.rank, backfill: placement.backfill });
  };

  // ---- Cards' callbacks, stable across renders ----------------------------------------

  const live = useRef({ props, drag, setPopup, setFocusedKey, setDrag, rowOf, edge, keyMenu });
  live.current = { props, drag, setPopup, setFocusedKey, setDrag, rowOf, edge, keyMenu };
  const handlers = useMemo<CardHandlers>(
    () => ({
      select: (key) => {
        live.current.setFocusedKey(key);
        live.current.props.onSelect(key);
      },
      focus: (key) => live.current.setFocusedKey(key),
      contextMenu: (key, event: MouseEvent<HTMLElement>) => {
        event.preventDefault();
        const opened = live.current.keyMenu.current;
        if (opened?.key === key && performance.now() - opened.at < 1000) return;
        const point = { x: event.clientX, y: event.clientY };
        live.current.setPopup({ kind: "menu", key, placement: { kind: "point", point }, id: `${key}:${point.x}:${point.y}` });
      },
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

  // ---- Keys ----------------------------------------------------------------------------

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.defaultPrevented || hasChordModifier(event) || isTypingTarget(event.target)) return;
    const card = event.target instanceof Element ? event.target.closest<HTMLElement>("[data-ticket-key]") : null;
    const key = card?.dataset.ticketKey ?? tabStopKey;
    if (key === undefined) return;
    const row = rowOf(key);
    if (row === undefined) return;
    if (event.key === "ContextMenu" || (event.key === "F10" && event.shiftKey)) {
      event.preventDefault();
      openMenuUnder(key);
      return;
    }
    const lower = event.key.length === 1 ? event.key.toLowerCase() : event.key;
    if (lower === "s" || lower === "p") {
      event.preventDefault();
      const anchor = findCard(rootRef.current, key);
      if (row.state === "indexed" && anchor !== undefined) {
        setPopup({ kind: lower === "s" ? "status" : "priority", key, anchor });
      }
      return;
    }
    const direction = directionOf(event.key);
    if (direction !== undefined) {
      event.preventDefault();
      const next = nextKey(
        groups.map((group) => group.tickets),
        key,
        direction,
        view === "list",
      );
      if (next !== undefined) focusKey(next);
      return;
    }
    if ((event.key === "Enter" || event.key === " ") && card === null) {
      event.preventDefault();
      handlers.select(key);
    }
  };

  const popupRow = popup === undefined ? undefined : rowOf(popup.key);
  const body = {
    groups,
    properties,
    labels: props.labels,
    selectedKey,
    tabStopKey,
    drag,
    marksLive,
    now,
    today,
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
  };

  return (
    <div
      className={view === "board" ? "workspace-view board-view" : "workspace-view list-view"}
      ref={rootRef}
      onKeyDown={onKeyDown}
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
      {popup !== undefined && popupRow !== undefined && (
        <div className="ticket-popups" onContextMenu={(event) => event.preventDefault()}>
          {popup.kind === "menu" ? (
            <TicketMenu
              key={popup.id}
              row={popupRow}
              properties={properties}
              now={now}
              placement={popup.placement}
              actions={actions}
              onClose={closePopup}
            />
          ) : (
            popupRow.state === "indexed" && (
              <QuickPicker row={popupRow} kind={popup.kind} anchor={popup.anchor} actions={actions} onClose={closePopup} />
            )
          )}
        </div>
      )}
    </div>
  );
}
