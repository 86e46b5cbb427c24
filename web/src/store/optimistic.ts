// A row shown before its write is answered, and the way to take it back.
//
// Taking it back restores the row it replaced only while the store still
// shows the optimistic row: when an event or another write replaced it in the
// meantime, that newer row stays. Putting the old row back then would bring
// back its old content hash, and the next write would be refused as a
// conflict with a change the user already sees.
import type { TicketRow } from "../model/records";
import { appStore, type AppStore } from "./app-store";
import { rowByKey } from "./row-list";

export function showRowOptimistically(row: TicketRow, store: AppStore = appStore): () => void {
  const before = rowByKey(store.getState().tickets, row.key);
  store.getState().addProvisionalTicket(row);
  const shown = rowByKey(store.getState().tickets, row.key);
  return () => {
    if (rowByKey(store.getState().tickets, row.key) !== shown) return;
    if (before) store.getState().addProvisionalTicket(before);
    else store.getState().removeTicket(row.key);
  };
}
