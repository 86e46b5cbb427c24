// @vitest-environment jsdom
// The views' script time for a large project (10,000 tickets over every
// status, 50 unreadable files), in jsdom: no layout or paint, so these are
// the React and windowing parts of the costs the user feels. The board is
// drawn first, as on opening; a filter keystroke draws it again from new
// rows; 200 outside changes replace rows in one burst; a clock tick with 10
// live marks reaches only their cards.
import { createElement } from "react";
import { flushSync } from "react-dom";
import { createRoot, type Root } from "react-dom/client";
import { bench, describe } from "vitest";
import type { TicketRow } from "../../model/records";
import { STATUSES } from "../../model/statuses";
import { filterTickets } from "../../model/ticket-filter";
import { appStore } from "../../store/app-store";
import type { ExternalMarks } from "../../store/marks";
import { shellStore } from "../../store/shell-store";
import { project } from "../../testing/fixtures";
import { degradedRow, indexedRow, propertiesConfig } from "../../testing/rows";
import { WorkspaceView, type WorkspaceViewProps } from "./workspace-view";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = false;

const NOW = Date.UTC(2026, 2, 2, 12);
const rows: TicketRow[] = Array.from({ length: 10_000 }, (_, n) =>
  n < 50
    ? degradedRow(`TW-${n + 1}`)
    : indexedRow(`TW-${n + 1}`, {
        title: `Ticket number ${n + 1} about ${["imports", "dates", "panels", "labels"][n % 4]}`,
        status: (STATUSES[n % STATUSES.length] as (typeof STATUSES)[number]).id,
        labels: n % 3 === 0 ? ["bug"] : [],
      }),
);
const marks: ExternalMarks = new Map(
  rows.slice(50, 60).map((row) => [row.key, { actorType: "agent", actorLabel: "codex", at: NOW - 1000 }]),
);

// The open project and the clock, read by the views from the stores.
appStore.setState({ projects: [project("p", { properties: propertiesConfig() })], activeProjectId: "p" });
shellStore.getState().setNow(NOW);

function props(tickets: readonly TicketRow[], unfiltered: readonly TicketRow[], query = ""): WorkspaceViewProps {
  return {
    projectId: "p",
    rootPath: "/home/ada/atlas",
    view: "board",
    tickets,
    filterQuery: query,
    unfiltered,
    selectedKey: undefined,
    marks,
    ordering: "priority",
    focusRequest: undefined,
    scaffold: true,
    onSelect: () => {},
    onCreateInStatus: () => {},
    onClosePanel: () => {},
    onFocusFirstTicket: () => {},
    onReviewConflict: () => {},
  };
}

function mounted(): { root: Root; draw: (next: WorkspaceViewProps) => void } {
  const host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  const draw = (next: WorkspaceViewProps) => flushSync(() => root.render(createElement(WorkspaceView, next)));
  return { root, draw };
}

/**
 * A view drawn from `first` while its bench runs, and let go after it: the
 * views read the one clock, so a view another bench left on screen would be
 * drawn again on every tick of the clock's bench.
 */
function viewWhileRunning(first: () => WorkspaceViewProps) {
  let view: ReturnType<typeof mounted> | undefined;
  return {
    draw: (next: WorkspaceViewProps) => view?.draw(next),
    options: {
      setup: () => {
        view = mounted();
        view.draw(first());
      },
      teardown: () => {
        view?.root.unmount();
        view = undefined;
      },
    },
  };
}

describe("the board over 10,000 tickets", () => {
  bench("first drawing", () => {
    const { root, draw } = mounted();
    draw(props(rows, rows));
    root.unmount();
  });

  const typing = viewWhileRunning(() => props(rows, rows));
  let letters = 0;
  bench(
    "a filter keystroke",
    () => {
      letters = (letters % 6) + 1;
      const query = "about dates".slice(0, letters);
      typing.draw(props(filterTickets(rows, query), rows, query));
    },
    typing.options,
  );

  let current = rows;
  const burst = viewWhileRunning(() => props(current, current));
  let round = 0;
  bench(
    "200 outside changes at once",
    () => {
      round += 1;
      current = current.map((row, index) =>
        index >= 50 && index % 50 === 0 ? { ...row, title: `Changed ${round}`, contentHash: String(round) } : row,
      );
      burst.draw(props(current, current));
    },
    burst.options,
  );

  let now = NOW;
  const clock = viewWhileRunning(() => props(rows, rows));
  bench(
    "a clock tick with 10 live marks",
    () => {
      now += 1000;
      flushSync(() => shellStore.getState().setNow(now));
    },
    clock.options,
  );
});
