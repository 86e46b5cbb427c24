// What the shell does at start and around the window: choose and open the
// project at start, keep it current when the window comes back, and ask for
// the command line tool once. Opening and closing what the page shows is
// store/navigation.ts.
import { commandLineStatus, homeDir, listProjects, rebuildIndex } from "../host/commands";
import { isFolderProblem, toAppError } from "../host/errors";
import { focusFirstTicketIfLost } from "../components/focus";
import { writeStore } from "../store/write-store";
import type { ProjectReference } from "../model/records";
import { appStore } from "../store/app-store";
import { openProject, openSettings, rereadProjects } from "../store/navigation";
import { preferences } from "../store/preferences";
import { shellStore } from "../store/shell-store";

// ---- Start and return ------------------------------------------------------------------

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
 * it can be reached again; a reachable one is rebuilt, and its project file
 * read again while settings show it.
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
    if (shellStore.getState().settingsSection !== undefined) await rereadProjects();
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
  focusFirstTicketIfLost();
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
