// @vitest-environment jsdom
// The palette over a project of 10,000 tickets: opening it, and one
// keystroke that names a ticket key (the lead row looks through every
// ticket). Each must stay well inside one frame (16 ms).
import { cleanup, fireEvent, render } from "@testing-library/react";
import { createElement } from "react";
import { bench, describe } from "vitest";
import { project } from "../../testing/fixtures";
import { indexedRow } from "../../testing/rows";
import { CommandPalette, type CommandPaletteProps } from "./command-palette";
import { filteredRows, rootRows, ticketLeadRow, type PaletteActions } from "./rows";

const nothing = () => undefined;
const actions: PaletteActions = {
  create: nothing,
  openTicket: nothing,
  openProject: nothing,
  toggleStar: nothing,
  nextAppearance: nothing,
  toggleArchive: nothing,
  switchView: nothing,
};

const tickets = Array.from({ length: 10_000 }, (_, index) =>
  indexedRow(`TW-${index + 1}k`, { title: `Ticket ${index}` }),
);
const props: CommandPaletteProps = {
  project: project("a"),
  ticket: tickets[0],
  tickets,
  projects: [project("a"), project("b")],
  appearance: "system",
  ordering: "priority",
  view: "board",
  onClose: () => undefined,
};

describe("palette at 10,000 tickets", () => {
  bench(
    "open",
    () => {
      render(createElement(CommandPalette, props));
      cleanup();
    },
    { time: 1000 },
  );

  let typed = 0;
  let input: HTMLElement | undefined;
  bench(
    "keystroke naming a key",
    () => {
      typed += 1;
      fireEvent.change(input!, { target: { value: String(9_000 + (typed % 900)) } });
    },
    {
      time: 1000,
      setup: () => {
        render(createElement(CommandPalette, props));
        input = document.querySelector<HTMLElement>(".palette-input")!;
      },
      teardown: () => cleanup(),
    },
  );

  bench("the rows of a keystroke, without drawing", () => {
    typed += 1;
    const context = { ...props, now: Date.now() };
    const query = String(9_000 + (typed % 900));
    filteredRows(
      rootRows(context, actions),
      query,
      ticketLeadRow(query, context, () => undefined),
    );
  });
});
