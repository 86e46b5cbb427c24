// What the page opens and closes: the active project, the ticket panel (and
// the archive that closes it), the view settings, creation, settings and the
// palette. The shell and the features that open these call them here;
// everything goes through the page's application store and shell store.
// Where the focus goes with them is components/focus's to say: nothing here
// touches the page's elements.
import {
  focusFirstTicket,
  rememberPaletteFocus,
  rememberSettingsOpener,
  returnFocusFromSettings,
  returnPaletteFocus,
} from "../components/focus";
import { listProjects, openProject as openProjectCommand } from "../host/commands";
import { isFolderProblem, toAppError } from "../host/errors";
import type { AppError, IndexedRow, TicketEdit } from "../model/records";
import { isArchived } from "../model/rows";
import { appStore } from "./app-store";
import { shellStore, type CreationMode, type CreationPreset, type SettingsSection } from "./shell-store";
import { archiveChain, sendChain } from "./ticket-chains";

// ---- Projects ------------------------------------------------------------------------

function knows(projectId: string): boolean {
  return appStore.getState().projects.some((project) => project.id === projectId);
}

/**
 * Opens a project: what belonged to the previous one goes, its snapshot is
 * read and shown. A folder that cannot be reached marks the project
 * unreachable (the page then offers to locate it) rather than showing an
 * error. An answer that comes after another project was opened is dropped.
 */
export async function openProject(projectId: string): Promise<void> {
  const app = appStore.getState();
  if (app.activeProjectId !== projectId) {
    shellStore.getState().select(undefined);
    shellStore.getState().forgetPaletteTicket();
  }
  app.setActiveProjectId(projectId);
  app.setLoading(true);
  const { openings } = appStore.getState();
  const current = () => appStore.getState().openings === openings;
  try {
    const snapshot = await openProjectCommand(projectId);
    if (current()) appStore.getState().applySnapshot(snapshot);
  } catch (rejection) {
    if (!current()) return;
    const error = toAppError(rejection);
    if (knows(projectId) && isFolderProblem(error)) {
      appStore.getState().markProjectReachable(projectId, false);
      appStore.getState().setError(undefined);
    } else {
      appStore.getState().setError(error);
    }
  } finally {
    // A newer opening owns the loading flag now.
    if (current()) appStore.getState().setLoading(false);
  }
}

// ---- Tickets and workspaces ----------------------------------------------------------

/** Opens a ticket's panel; its outside-change mark has been seen. */
export function selectTicket(key: string): void {
  shellStore.getState().select(key);
  appStore.getState().reviewTicket(key);
}

/** Opens the ticket with a refused write held in its panel, to send again or give up. */
export function reviewConflict(key: string, error: AppError, edit: TicketEdit): void {
  selectTicket(key);
  shellStore.getState().setHeldConflict({ ticketKey: key, error, edit });
}

/** Closes the ticket panel; its card gets the focus back. */
export function closeTicketPanel(): void {
  const key = shellStore.getState().selectedKey;
  shellStore.getState().select(undefined);
  if (key !== undefined) shellStore.getState().requestFocus(key);
}

/**
 * Archives a ticket, or brings it back, as the views do: archiving closes the
 * ticket panel first, and the focus goes back to the view, since the card
 * leaves it at once.
 */
export function archiveTicket(projectId: string, row: IndexedRow): void {
  const archiving = !isArchived(row);
  if (archiving) closeTicketPanel();
  sendChain(archiveChain(projectId, row, Date.now()), reviewConflict);
  if (archiving) focusFirstTicket();
}

/** Changes the open project's view, ordering or filter text. */
export function changeWorkspace(change: {
  view?: "board" | "list";
  ordering?: "priority" | "due" | "manual";
  filterQuery?: string;
}): void {
  const projectId = appStore.getState().activeProjectId;
  if (projectId !== undefined) shellStore.getState().updateWorkspace(projectId, change);
}

// ---- Layers ------------------------------------------------------------------------------

export function openCreation(mode: Exclude<CreationMode, "none">, preset: CreationPreset = {}): void {
  shellStore.getState().setCreation(mode, preset);
}

/** Closes creation: what was typed into it goes with it. */
export function closeCreation(): void {
  shellStore.getState().setCreation("none");
  focusFirstTicket();
}

/**
 * Opens settings at a section. Settings show only with an active project;
 * without one nothing opens (a section chosen then would wait unseen and
 * keep the page's single-key shortcuts standing down).
 */
export function openSettings(section: SettingsSection, remember?: Element | null): void {
  if (appStore.getState().activeProjectId === undefined) return;
  const opening = shellStore.getState().settingsSection === undefined;
  rememberSettingsOpener(remember);
  shellStore.getState().setSettingsSection(section);
  if (opening) void rereadProjects();
}

/**
 * Settings show the project file as it is: the command line tool or an agent
 * may have added labels or changed settings since the page last read it, and
 * nothing watches that file. The project list is read afresh (each entry from
 * its project file) when settings open and when the window comes back while
 * they are open. It never fails; a page gone meanwhile keeps what it has.
 */
export async function rereadProjects(): Promise<void> {
  try {
    const projects = await listProjects();
    // Open settings read the list every few seconds: an unchanged one leaves
    // the page as it is, so nothing that shows the projects draws again.
    if (JSON.stringify(projects) !== JSON.stringify(appStore.getState().projects)) {
      appStore.getState().setProjects(projects);
    }
  } catch {
    // The list the page holds stays.
  }
}

export function closeSettings(): void {
  shellStore.getState().setSettingsSection(undefined);
  returnFocusFromSettings();
}

/** Opens the palette over the active project, remembering what had the focus and its ticket. */
export function openPalette(): void {
  const shell = shellStore.getState();
  if (appStore.getState().activeProjectId === undefined || shell.paletteOpen) return;
  shell.setPalette(true, rememberPaletteFocus());
}

/** Closes the palette; unless the caller moves the focus itself, it returns on the next frame. */
export function closePalette(returnFocus = true): void {
  shellStore.getState().setPalette(false);
  returnPaletteFocus(returnFocus);
}
