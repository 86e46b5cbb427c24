// What a view's ticket menu, pickers and drops do to a ticket: each write an
// edit chain sent down the page's one write path (a refusal over a changed
// file opens the ticket with the edit held); archiving closes the ticket
// panel first and gives the focus back to the view.
import { copyToClipboard } from "../../store/clipboard";
import type { AppError, IndexedRow, TicketEdit, TicketRow } from "../../model/records";
import { absoluteTicketPath, isArchived } from "../../model/rows";
import type { EditChain } from "../../store/edit-chain";
import {
  archiveChain,
  moveChain,
  priorityChain,
  propertyChain,
  sendChain,
  statusChain,
  type TicketMove,
} from "../../store/ticket-chains";
import type { TicketActions } from "./ticket-menu";

export interface ViewShell {
  projectId: string;
  rootPath: string;
  unfiltered: readonly TicketRow[];
  onSelect: (key: string) => void;
  onClosePanel: () => void;
  onFocusFirstTicket: () => void;
  onReviewConflict: (key: string, error: AppError, edit: TicketEdit) => void;
}

/** The view's actions over what the shell gave it; `review` is read when a refusal comes, not before. */
export function viewWrites(
  shell: ViewShell,
  review: () => ViewShell["onReviewConflict"],
): { actions: TicketActions; moveTicket: (row: IndexedRow, move: TicketMove) => void } {
  const { projectId } = shell;
  const run = (chain: EditChain | undefined) => sendChain(chain, (key, error, edit) => review()(key, error, edit));
  const actions: TicketActions = {
    changeStatus: (row, status) => run(statusChain(projectId, row, status)),
    changePriority: (row, priority) => run(priorityChain(projectId, row, priority)),
    changeProperty: (row, property, value) => run(propertyChain(projectId, row, property, value)),
    archive: (row) => {
      const archiving = !isArchived(row);
      if (archiving) shell.onClosePanel();
      run(archiveChain(projectId, row, Date.now()));
      if (archiving) shell.onFocusFirstTicket();
    },
    copyKey: (row) => void copyToClipboard(row.key, `${row.key} copied`, `Could not copy ${row.key}`),
    copyPath: (row) =>
      void copyToClipboard(absoluteTicketPath(shell.rootPath, row.relativePath), "Path copied", "Could not copy path"),
    open: (row) => shell.onSelect(row.key),
  };
  const moveTicket = (row: IndexedRow, move: TicketMove) =>
    run(moveChain(projectId, row, move, new Map(shell.unfiltered.map((each) => [each.key, each]))));
  return { actions, moveTicket };
}
