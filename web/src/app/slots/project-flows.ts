// The project flows the shell's own panels start: open a folder, locate a
// project's folder again, remove a project from the app. Stand-ins: the
// folder dialog, then the plain request; a failure becomes the store error.
// The project-file writes (name, theme, settings) go through the project
// write pipeline: a toast on success, the store error on failure.
import {
  chooseFolder,
  folderHoldsProject,
  registerProject,
  relocateProject,
  removeProject,
  updateProjectName,
  updateProjectTheme,
} from "../../host/commands";
import { toAppError } from "../../host/errors";
import { runProjectWrite } from "../../host/run-write";
import type { ProjectReference } from "../../model/records";
import { THEME_PRESETS } from "../../model/themes";
import { appStore } from "../../store/app-store";
import { openProject } from "../shell-actions";
import { shellStore } from "../shell-store";

function failed(rejection: unknown): void {
  appStore.getState().setError(toAppError(rejection));
}

/** Opens a folder that holds a project (registering it); gives back a folder that holds none. */
export async function pickProjectFolder(
  title: "Create a Tarnwick project" | "Open a Tarnwick project",
): Promise<string | undefined> {
  try {
    const folder = await chooseFolder(title);
    if (folder === null) return undefined;
    if (!(await folderHoldsProject(folder))) return folder;
    const project = await registerProject(folder);
    appStore.getState().upsertProject(project);
    await openProject(project.id);
  } catch (rejection) {
    failed(rejection);
  }
  return undefined;
}

export async function locateProject(projectId: string): Promise<void> {
  try {
    const folder = await chooseFolder("Locate the Tarnwick project folder");
    if (folder === null) return;
    const project = await relocateProject(projectId, folder);
    appStore.getState().upsertProject(project);
    await openProject(project.id);
  } catch (rejection) {
    failed(rejection);
  }
}

/** Asks for confirmation first: the removal dialog shows for the project. */
export function requestRemoval(projectId: string): void {
  shellStore.getState().setPendingRemoval(projectId);
}

export async function removeProjectFromApp(projectId: string): Promise<void> {
  try {
    await removeProject(projectId);
    const wasActive = appStore.getState().activeProjectId === projectId;
    appStore.getState().removeProjectReference(projectId);
    // Settings belong to the active project: they go with it.
    if (wasActive) shellStore.getState().setSettingsSection(undefined);
    shellStore.getState().setPendingRemoval(undefined);
    shellStore.getState().setProjectMenu(undefined);
  } catch (rejection) {
    failed(rejection);
  }
}

function answered(project: ProjectReference): void {
  appStore.getState().upsertProject(project);
}

/** One write of a project's settings: the answered project replaces the stored one. */
export function writeProjectSettings(message: string, request: () => Promise<ProjectReference>): Promise<boolean> {
  return runProjectWrite({ message, write: request, onWritten: answered });
}

/** Renames the project and opens it again; nothing when the trimmed name is empty or unchanged. */
export function renameProject(project: ProjectReference, name: string): Promise<boolean> {
  const trimmed = name.trim();
  if (trimmed === "" || trimmed === project.name) return Promise.resolve(false);
  const rename = (to: string, message: string): Promise<boolean> =>
    runProjectWrite({
      message,
      write: () => updateProjectName(project.id, to),
      onWritten: (renamed) => {
        answered(renamed);
        void openProject(renamed.id);
      },
      undo: to === trimmed ? () => void rename(project.name, `Renamed back to ${project.name}`) : undefined,
    });
  return rename(trimmed, `Renamed to ${trimmed}`);
}

function presetLabel(theme: string): string {
  return THEME_PRESETS.find((preset) => preset.id === theme)?.label ?? theme;
}

/** Sets the project's theme, shown at once and put back when the write fails. */
export function setProjectTheme(project: ProjectReference, theme: string): Promise<boolean> {
  if (theme === project.theme) return Promise.resolve(false);
  const previous = project.theme;
  const set = (to: string, from: string): Promise<boolean> =>
    runProjectWrite({
      message: `Theme set to ${presetLabel(to)}`,
      write: () => updateProjectTheme(project.id, to),
      onWritten: answered,
      optimistic: (on) => {
        const current = appStore.getState().projects.find((known) => known.id === project.id);
        if (current !== undefined) answered({ ...current, theme: on ? to : from });
      },
      undo: to === theme ? () => void set(previous, theme) : undefined,
    });
  return set(theme, previous);
}
