// Sorting and grouping a large project's rows, per ordering: the board and
// the list redo this on every change of the rows, so it has to stay well
// inside one frame.

import { bench, describe } from "vitest";
import { degradedRow, indexedRow } from "../testing/rows";
import { groupByStatus } from "./grouping";
import { ORDERINGS, orderingComparison, sortRows } from "./orderings";
import { rankBetween } from "./rank-keys";
import type { Priority, Status, TicketRow } from "./records";
import { PRIORITIES, STATUSES } from "./statuses";

const ROW_COUNT = 10_000;

function seeded(seed: number): () => number {
  let state = seed;
  return () => {
    state = (Math.imul(state, 1_103_515_245) + 12_345) >>> 0;
    return state / 4_294_967_296;
  };
}

// A project as it grows: most tickets readable, a few archived or broken,
// half with a due date, two thirds placed by hand.
function projectRows(): TicketRow[] {
  const next = seeded(2026);
  const pick = <T>(items: readonly T[]): T => items[Math.floor(next() * items.length)] as T;
  const ranks: string[] = [];
  let rank: string | null = null;
  for (let index = 0; index < ROW_COUNT; index += 1) {
    rank = rankBetween(rank, null);
    ranks.push(rank);
  }
  const rows: TicketRow[] = [];
  for (let number = 1; number <= ROW_COUNT; number += 1) {
    const key = `TW-${number}`;
    if (next() < 0.01) {
      rows.push(degradedRow(key, next() < 0.5 ? { lastKnownStatus: pick(STATUSES).id } : {}));
      continue;
    }
    const month = String(1 + Math.floor(next() * 12)).padStart(2, "0");
    const date = String(1 + Math.floor(next() * 28)).padStart(2, "0");
    rows.push(
      indexedRow(key, {
        status: pick(STATUSES).id as Status,
        priority: pick(PRIORITIES).id as Priority,
        ...(next() < 0.5 ? { due: `2026-${month}-${date}` } : {}),
        ...(next() < 0.66 ? { rank: pick(ranks) } : {}),
        ...(next() < 0.05 ? { archivedAt: "2026-03-05T00:00:00Z" } : {}),
      }),
    );
  }
  return rows;
}

const ROWS = projectRows();

for (const ordering of ORDERINGS) {
  const comparison = orderingComparison(ordering.id);
  describe(`${ROW_COUNT} rows in ${ordering.label} order`, () => {
    bench("group by status (board)", () => {
      groupByStatus(ROWS, comparison, { keepEmpty: true, unreadable: "last" });
    });
    bench("group by status, then find a seat", () => {
      groupByStatus(ROWS, comparison, { keepEmpty: true, unreadable: "last" }).seats.get("TW-5000");
    });
    bench("sort (list)", () => {
      sortRows(ROWS, comparison);
    });
  });
}
