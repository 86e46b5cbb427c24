// @vitest-environment jsdom
// How long the panel takes to draw what a read answered: a raw file of
// 262,144 bytes in its view (the desktop program's cut), and the checklist
// of a ticket with 200 items with the panel's state applied from a detail
// holding 1,000 activity events. The figures to hold are 200 ms and 150 ms;
// jsdom is slower than the web view, so these are upper bounds.
import { cleanup, render } from "@testing-library/react";
import { bench, describe } from "vitest";
import type { ActivityEvent } from "../../model/records";
import { PanelChecklist } from "./panel-checklist";
import { INITIAL_PANEL, panelReducer } from "./panel-state";
import { RawFileView } from "./raw-file-view";
import { detail } from "./test-details";

const line = "status: in_progress # a line of a long hand-edited file, sixty four\n";
const raw = line.repeat(Math.ceil(262_144 / line.length)).slice(0, 262_144);
const rawDetail = {
  ...detail("TW-1", "h", null),
  raw,
  diagnostic: { code: "parse_failed" as const, message: "Bad", line: 2000 },
};

const events: ActivityEvent[] = Array.from({ length: 1000 }, (_, n) => ({
  id: `e${n}`,
  kind: n % 3 === 0 ? "comment" : "update",
  occurredAt: "2026-03-01T10:00:00.000Z",
  actor: { type: "human" },
  changes: [],
  body: `comment ${n}`,
}));
const checklist = Array.from({ length: 200 }, (_, n) => ({
  id: `c${n}`,
  text: `Item number ${n}`,
  checked: n % 2 === 0,
}));
const bigDetail = detail("TW-1", "h", { checklist, activity: events });
const none = () => undefined;
// Each run draws thousands of nodes in jsdom: a few runs say enough.
const FEW = { iterations: 5, time: 0 };

describe("drawing a read", () => {
  bench(
    "a 262,144-byte raw file",
    () => {
      render(
        <RawFileView
          ticketKey="TW-1"
          projectPath="~/p"
          relativePath=".tarnwick/tickets/TW-1/ticket.md"
          detail={rawDetail}
          retrying={false}
          onRetry={none}
          onOpenInEditor={none}
          onClose={none}
        />,
      );
      cleanup();
    },
    FEW,
  );

  bench(
    "a read of 1,000 events applied, and 200 checklist items drawn",
    () => {
      const state = panelReducer(INITIAL_PANEL, { type: "read", detail: bigDetail, reason: "open" });
      render(
        <PanelChecklist
          items={state.detail?.ticket?.checklist ?? []}
          checks={{}}
          newlyChecked={[]}
          addText=""
          onAddText={none}
          onAdd={none}
          onToggle={none}
          onRename={none}
          onRemove={none}
          onMove={none}
        />,
      );
      cleanup();
    },
    FEW,
  );
});
