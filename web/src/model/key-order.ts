// The order of ticket keys on the page: the web view's collation with digit
// runs compared as numbers, so TW-9k comes before TW-10a. It is the page's
// own order and may differ from the back end's; rows are always re-sorted
// with it when they come in. One collator for the page: building one per
// comparison is what makes sorting slow.

import type { TicketRow } from "./records";

const keyCollator = new Intl.Collator(undefined, { numeric: true });

export function compareKeys(a: string, b: string): number {
  return keyCollator.compare(a, b);
}

export function compareRowsByKey(a: TicketRow, b: TicketRow): number {
  return keyCollator.compare(a.key, b.key);
}
