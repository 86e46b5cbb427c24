// The store's work for a large project: a snapshot replaces all rows (on
// opening, on the return of focus, after a rebuild) and an outside change puts
// one row in. The second happens while the user works, so it has to cost far
// less than a frame.
import { bench, describe } from "vitest";
import type { TicketRow } from "../model/records";
import { agentChange, changed, snapshot } from "../testing/fixtures";
import { indexedRow } from "../testing/rows";
import { createAppStore, type AppStore } from "./app-store";

const ROW_COUNT = 10_000;

// The rows as the back end lists them (by prefix, then number, then letter:
// the page's order, too), and the same rows in plain text order, which the
// page has to sort into its own.
function rows(): TicketRow[] {
  const list: TicketRow[] = [];
  for (let number = 1; number <= ROW_COUNT; number += 1) {
    list.push(indexedRow(`TW-${number}`, { labels: ["ux"], rank: `a${number}`, lastActivity: agentChange("codex") }));
  }
  return list;
}

const fresh = rows();
const textOrder = [...fresh].sort((a, b) => (a.key < b.key ? -1 : 1));
const again = fresh.map((row) => structuredClone(row));

function openedStore(): AppStore {
  const store = createAppStore();
  store.getState().setActiveProjectId("a");
  store.getState().applySnapshot(snapshot("a", 0, fresh));
  return store;
}

describe("applySnapshot of 10,000 rows", () => {
  bench("opening the project", () => {
    const store = createAppStore();
    store.getState().setActiveProjectId("a");
    store.getState().applySnapshot(snapshot("a", 0, fresh));
  });

  bench("opening the project, rows in another order", () => {
    const store = createAppStore();
    store.getState().setActiveProjectId("a");
    store.getState().applySnapshot(snapshot("a", 0, textOrder));
  });

  const open = openedStore();
  bench("a refresh with the same rows, kept as they were", () => {
    open.getState().applySnapshot(snapshot("a", 0, again));
  });
});

describe("one ticketChanged into 10,000 rows", () => {
  const store = openedStore();
  let sequence = 0;
  bench("a changed row", () => {
    sequence += 1;
    const key = `TW-${1 + (sequence % ROW_COUNT)}`;
    store
      .getState()
      .applyEvent(changed("a", sequence, indexedRow(key, { title: `Edit ${sequence}` }), agentChange("codex")));
  });
});
