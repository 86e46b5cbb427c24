// What the board and the list are given to draw: the groups, the tab stop,
// the drag under way and the callbacks of their cards. The project's facts
// and the clock they read themselves.

import type { TicketGroup } from "../../model/grouping";
import type { OrderingId } from "../../model/orderings";
import type { ExternalMarks } from "../../store/marks";
import type { CardHandlers } from "./cards";
import type { EdgeScroll } from "./edge-scroll";

/** A group of the list or a column of the board; the list's archived group has the id "archived". */
export type ViewGroup = Omit<TicketGroup, "id"> & { id: TicketGroup["id"] | "archived" };

export interface DragState {
  key: string;
  /** The id of the group the ticket comes from. */
  from: string;
  over?: { group: number; position: number };
}

export interface ViewBodyProps {
  groups: readonly ViewGroup[];
  selectedKey: string | undefined;
  tabStopKey: string | undefined;
  drag: DragState | undefined;
  /** The marks still live. */
  marksLive: ExternalMarks;
  ordering: OrderingId;
  handlers: CardHandlers;
  edge: EdgeScroll;
  accepts: (group: number) => boolean;
  onDragOver: (group: number, position: number) => void;
  onDrop: (group: number, position: number) => void;
  onCreateFirst?: () => void;
  /** The filter the rows passed; a new one starts the scrollers at the top. */
  filterQuery: string;
}
