// What the shell does: start, open a project, keep it current when the window
// comes back, and open and close its layers. Everything goes through the
// page's one application store, shell store and preferences.
import { commandLineStatus, homeDir, listProjects, openProject as openProjectCommand, rebuildIndex } from "../host/commands";
import { isFolderProblem, toAppError } from "../host/errors";
import { writeStore } from "../host/write-store";
import type { AppError, IndexedRow, ProjectReference, TicketEdit } from "../model/records";
import { isArchived } from "../model/rows";
import { appStore } from "../store/app-store";
import { preferences } from "../store/preferences";
import { archiveChain, sendChain } from "../store/ticket-chains";
import { focusFirstTicket, focusMemory, returnFocusFromSettings } from "./focus";
import { shellStore, type CreationMode, type CreationPreset, type SettingsSection } from "./shell-store";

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

/** The project start-up opens: the one last open if it can be reached, else the first that can. */
export function startupChoice(
  projects: readonly ProjectReference[],
  storedId: string | undefined,
): { open: string } | { show: string } | undefined {
  const stored = projects.find((project) => project.id === storedId && project.reachable);
  const chosen = stored ?? projects.find((project) => project.reachable);
  if (chosen) return { open: chosen.id };
  const first = projects[0];
  return first ? { show: first.id } : undefined;
}

/**
 * The start of the shell, once the page listens to the project events: the
 * projects and the home folder, then the project to open. With projects but
 * none reachable, the first becomes active without being opened, so that it
 * shows as unreachable. `live` says whether the shell is still mounted.
 */
export async function startShell(subscribed: Promise<unknown>, live: () => boolean = () => true): Promise<void> {
  try {
    await subscribed;
    const [projects, home] = await Promise.all([listProjects(), homeDir()]);
    if (!live()) return;
    appStore.getState().setProjects(projects);
    shellStore.getState().setLoaded(typeof home === "string" ? home : undefined);
    const choice = startupChoice(projects, preferences.activeProjectId);
    if (choice === undefined) return;
    if ("open" in choice) await openProject(choice.open);
    else appStore.getState().setActiveProjectId(choice.show);
  } catch (rejection) {
    if (live()) appStore.getState().setError(toAppError(rejection));
  }
}

let refreshing = false;

/**
 * The window came back: read the open project afresh, one refresh at a time.
 * An unreachable project is looked for in a new project list and opened when
 * it can be reached again; a reachable one is rebuilt.
 */
export async function refreshOnReturn(): Promise<void> {
  const { activeProjectId: projectId, projects, base } = appStore.getState();
  if (projectId === undefined || refreshing) return;
  refreshing = true;
  try {
    const active = projects.find((project) => project.id === projectId);
    if (active !== undefined && !active.reachable) {
      try {
        const listed = await listProjects();
        appStore.getState().setProjects(listed);
        const found = listed.find((project) => project.id === projectId);
        if (found?.reachable && appStore.getState().activeProjectId === projectId) await openProject(projectId);
      } catch (rejection) {
        appStore.getState().setError(toAppError(rejection));
      }
      return;
    }
    try {
      const snapshot = await rebuildIndex(projectId);
      // Dropped when another project was opened meanwhile or the events took a new numbering.
      appStore.getState().applySnapshotFor(base, snapshot);
    } catch (rejection) {
      if (appStore.getState().activeProjectId !== projectId) return;
      const error = toAppError(rejection);
      if (isFolderProblem(error)) appStore.getState().markProjectReachable(projectId, false);
      else appStore.getState().setError(error);
    }
  } finally {
    refreshing = false;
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
export function changeWorkspace(change: { view?: "board" | "list"; ordering?: "priority" | "due" | "manual"; filterQuery?: string }): void {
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
  focusMemory.settings = remember ?? undefined;
  shellStore.getState().setSettingsSection(section);
}

export function closeSettings(): void {
  shellStore.getState().setSettingsSection(undefined);
  returnFocusFromSettings();
}

/** Opens the palette over the active project, remembering what had the focus and its ticket. */
export function openPalette(): void {
  const shell = shellStore.getState();
  if (appStore.getState().activeProjectId === undefined || shell.paletteOpen) return;
  const focused = document.activeElement;
  focusMemory.palette = focused;
  const key = focused?.closest("[data-ticket-key]")?.getAttribute("data-ticket-key") ?? undefined;
  shell.setPalette(true, key);
}

/** Closes the palette; unless the caller moves the focus itself, it returns on the next frame. */
export function closePalette(returnFocus = true): void {
  shellStore.getState().setPalette(false);
  const remembered = focusMemory.palette;
  focusMemory.palette = undefined;
  if (returnFocus && remembered instanceof HTMLElement) {
    requestAnimationFrame(() => {
      // Only where the palette's going left the focus nowhere: a layer opened
      // before the frame (the palette again, quick create) keeps its own.
      const active = document.activeElement;
      if (active !== null && active !== document.body) return;
      if (remembered.isConnected) remembered.focus({ preventScroll: true });
    });
  }
}

// ---- The command line tool -----------------------------------------------------------------

/**
 * Asks whether the command line tool is linked: when it is offered (absent
 * or stale) and the sheet was never answered, the sheet opens; when the link
 * is already in place the question counts as answered. Failures change
 * nothing.
 */
export async function askCommandLineStatus(live: () => boolean = () => true): Promise<void> {
  try {
    const status = await commandLineStatus();
    if (!live()) return;
    shellStore.getState().setCommandLineStatus(status);
    if ((status.state === "absent" || status.state === "stale") && !preferences.commandLinePrompted) {
      shellStore.getState().setCommandLineSheetOpen(true);
    } else if (status.state === "linked") {
      void preferences.setCommandLinePrompted(true);
    }
  } catch {
    // The status shows again in settings, which ask on their own.
  }
}

export const COMMAND_LINE_TOASTS = {
  installed: "tarnwick is on your PATH.",
  skipped: "Skipped. Settings › Command line has it whenever you want it.",
  skippedWithoutProject: "Skipped. Open a project, and Settings › Command line has it.",
} as const;

/** The sheet was answered: it closes for good, with a word on where the tool is found later. */
export function dismissCommandLineSheet(outcome: "installed" | "skipped"): void {
  shellStore.getState().setCommandLineSheetOpen(false);
  void preferences.setCommandLinePrompted(true);
  const raise = writeStore.getState().raise;
  if (outcome === "installed") {
    raise({ message: COMMAND_LINE_TOASTS.installed, tone: "default" });
  } else if (appStore.getState().activeProjectId !== undefined) {
    raise({
      message: COMMAND_LINE_TOASTS.skipped,
      tone: "default",
      action: { label: "Open settings", run: () => openSettings("commandLine") },
    });
  } else {
    raise({ message: COMMAND_LINE_TOASTS.skippedWithoutProject, tone: "default" });
  }
}
