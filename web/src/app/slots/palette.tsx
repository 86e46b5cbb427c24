// The command palette. Stand-in: nothing is drawn.
import type { IndexedRow, ProjectReference, TicketRow } from "../../model/records";
import type { OrderingId } from "../../model/orderings";
import type { Appearance } from "../../model/themes";

export interface CommandPaletteProps {
  project: ProjectReference;
  /** The ticket the palette acts on: the focused one, else the open one, if indexed. */
  ticket: IndexedRow | undefined;
  tickets: readonly TicketRow[];
  projects: readonly ProjectReference[];
  appearance: Appearance;
  ordering: OrderingId;
  view: "board" | "list";
  /** Closes the palette; the focus goes back unless `returnFocus` is false. */
  onClose: (returnFocus?: boolean) => void;
}

export function CommandPalette(props: CommandPaletteProps) {
  void props;
  return null;
}
