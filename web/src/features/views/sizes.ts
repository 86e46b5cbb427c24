// The slot heights the board and the list are windowed on. They agree with
// views.css: a slot is the drawn height plus the gap or spacing after it.

import type { PropertiesConfig, TicketRow } from "../../model/records";
import { showsSecondLine } from "../../model/properties";

export const BOARD_OVERSCAN = 4;
export const LIST_OVERSCAN = 6;
/** A column's viewport before it is measured. */
export const ASSUMED_COLUMN_HEIGHT = 720;
export const ASSUMED_LIST_HEIGHT = 720;

export const LIST_HEADER = 33;
export const LIST_EMPTY_HEADER = 44;
export const LIST_ROW = 36;
export const LIST_LAST_ROW = 49;
/** A drop within this band at the top of the list goes to the start of the group there. */
export const LIST_TOP_BAND = 32;
/** A drop on a row's upper part lands before the row. */
export const LIST_ROW_UPPER = 18;

export const EDGE_BAND = 44;
export const EDGE_STEP = 14;
/** The board's drop line sits this far above the boundary it marks. */
export const DROP_LINE_LIFT = 4;

export function boardCardHeight(row: TicketRow, properties: PropertiesConfig, marked: boolean): number {
  const second = showsSecondLine(row, properties);
  if (marked) return second ? 168 : 144;
  return second ? 140 : 116;
}
