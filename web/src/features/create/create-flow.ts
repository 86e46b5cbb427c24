// Creating a ticket: the card shows at once under the provisional key, the
// desktop program writes the file and answers with the minted key, the held
// files follow one by one, and Undo archives — a ticket file is never deleted.

import { attachPending, createTicket, editTicket, type HeldFile, type PendingFile } from "../../host/commands";
import { toAppError } from "../../host/errors";
import { runWrite } from "../../store/run-write";
import { writeStore, type WriteStore } from "../../store/write-store";
import type { AppError, TicketEdit, TicketRow, WriteResult } from "../../model/records";
import { nextProvisionalKey } from "../../model/ticket-keys";
import { appStore, type AppStore } from "../../store/app-store";
import { rowByKey } from "../../store/row-list";
import { provisionalRow, type NewTicket } from "./request";

/** What the shell does around a creation. */
export interface CreateShell {
  /** Closes the create view; its draft goes with it. */
  close(): void;
  /** Asks the view to focus the ticket's card. */
  focusCard(key: string): void;
  /** Selects the ticket: its panel opens. */
  openTicket(key: string): void;
  /** Opens the ticket with a refused edit held in its panel. */
  openHeld(key: string, error: AppError, edit: TicketEdit): void;
  /**
   * Opens quick create again with a refused request and the files it held,
   * unless another creation or project came meanwhile.
   */
  reopen(request: NewTicket, held: readonly HeldFile[]): void;
}

export interface CreateOptions {
  /** Open the new ticket's panel once its held files are attached. */
  openPanel: boolean;
  /** The create view stays open for the next ticket. */
  keepOpen: boolean;
  held: readonly HeldFile[];
  /**
   * A refusal brings the closed view back with what was sent, so that the
   * title is not kept by the toast's Retry alone (quick create).
   */
  reopenOnRefusal?: boolean;
}

export interface CreateDeps {
  store: AppStore;
  writes: WriteStore;
  now: () => number;
}

const DEFAULT_DEPS: CreateDeps = { store: appStore, writes: writeStore, now: () => Date.now() };

export const CREATE_FAILURE = "The ticket could not be created.";

export function pendingName(file: PendingFile): string {
  return file.kind === "bytes" ? file.file.name : file.chosen.name;
}

/** The key the next ticket will most likely get, once the project has loaded. */
export function provisionalKeyOf(store: AppStore = appStore): string | undefined {
  const state = store.getState();
  const project = state.projects.find((known) => known.id === state.activeProjectId);
  if (project === undefined || !project.reachable || state.generation <= 0) return undefined;
  return nextProvisionalKey(project.key, state.tickets);
}

/** Creates the ticket in the active project; resolves once the write and its held files are done. */
export async function sendCreate(
  request: NewTicket,
  options: CreateOptions,
  shell: CreateShell,
  deps: CreateDeps = DEFAULT_DEPS,
): Promise<void> {
  const { store, writes } = deps;
  const projectId = store.getState().activeProjectId;
  const key = provisionalKeyOf(store);
  if (projectId === undefined || key === undefined) return;
  if (!options.keepOpen) shell.close();
  const held = [...options.held];
  let attached: Promise<void> = Promise.resolve();

  const written = await runWrite(
    {
      path: `.tarnwick/tickets/${key}/ticket.md`,
      apply: () => {
        store.getState().addProvisionalTicket(provisionalRow(key, request, deps.now()));
        if (!options.keepOpen) shell.focusCard(key);
        return () => store.getState().removeTicket(key);
      },
      write: () => createTicket({ projectId, ...request }),
      onWritten: (result) => {
        store.getState().removeTicket(key);
        store.getState().applyLocalWrite(result.ticket, result.generation);
        attached = attachHeld(projectId, result, held, deps).then(() => {
          if (options.openPanel) shell.openTicket(result.ticket.key);
          else if (!options.keepOpen) shell.focusCard(result.ticket.key);
        });
      },
      toast: (result) => `${result.ticket.key} created`,
      undo: (result) => archiveOp(projectId, result.ticket, shell, deps),
      failure: (error) => `${CREATE_FAILURE} ${error.message}`,
    },
    writes,
  );
  if (written === undefined && options.reopenOnRefusal === true && !options.keepOpen) shell.reopen(request, held);
  await attached;
}

/** The held files attached in order, each naming the hash the answer before it gave. */
async function attachHeld(
  projectId: string,
  created: WriteResult,
  held: readonly PendingFile[],
  { store, writes }: CreateDeps,
): Promise<void> {
  let ticket: TicketRow = created.ticket;
  for (const file of held) {
    try {
      const answer = await attachPending(projectId, ticket.key, ticket.contentHash, file);
      ticket = answer.written.ticket;
      store.getState().applyLocalWrite(answer.written.ticket, answer.written.generation);
    } catch (rejection) {
      const error = toAppError(rejection);
      writes.getState().raise({
        message: `${pendingName(file)} was not attached to ${ticket.key}. ${error.message}`,
        tone: "danger",
      });
    }
  }
}

function archiveOp(projectId: string, ticket: TicketRow, shell: CreateShell, { store }: CreateDeps) {
  const edit: TicketEdit = { archived: true };
  // The row the toast's Undo acts on is the one the create answered with;
  // attachments since then changed its hash, so the latest row is asked for.
  const current = () => rowByKey(store.getState().tickets, ticket.key) ?? ticket;
  return {
    path: ticket.relativePath,
    write: () => editTicket({ projectId, ticketKey: ticket.key, expectedHash: current().contentHash, edit }),
    onWritten: (result: WriteResult) => store.getState().applyLocalWrite(result.ticket, result.generation),
    toast: () => `${ticket.key} archived — v0 never deletes a ticket file`,
    review: (error: AppError) => shell.openHeld(ticket.key, error, edit),
  };
}
