// The project flows the sidebar, the welcome screen, the unreachable-project
// panel and settings share: picking a folder, creating, registering,
// relocating and removing a project, and the writes of the project file for
// its star, theme, name and place in the list. A failure becomes the store
// error (the shell's banner); a dialog closed without a choice is none.
import {
  addProjectLabel,
  chooseFolder,
  createProject as createProjectCommand,
  folderHoldsProject,
  moveProjectAfter,
  registerProject,
  relocateProject,
  removeProject,
  setProjectStarred,
  updateProjectName,
  updateProjectTheme,
  type FolderDialogTitle,
} from "../../host/commands";
import { toAppError } from "../../host/errors";
import { runProjectWrite } from "../../store/run-write";
import type { CreateProjectRequest } from "../../model/app-records";
import type { ProjectReference } from "../../model/records";
import { THEME_PRESETS } from "../../model/themes";
import { appStore } from "../../store/app-store";
import { openProject } from "../../store/navigation";
import { shellStore } from "../../store/shell-store";
import { moveToast, placeAfter, planReorder } from "./reorder";
import { createRegion } from "./sidebar-store";

export const CREATE_DIALOG = "Create a Tarnwick project";
export const OPEN_DIALOG = "Open a Tarnwick project";
export const LOCATE_DIALOG = "Locate the Tarnwick project folder";

function failed(rejection: unknown): void {
  appStore.getState().setError(toAppError(rejection));
}

function projectOf(projectId: string): ProjectReference | undefined {
  return appStore.getState().projects.find((project) => project.id === projectId);
}

async function added(project: ProjectReference): Promise<void> {
  appStore.getState().upsertProject(project);
  createRegion.getState().close();
  await openProject(project.id);
}

/**
 * Opens the folder dialog. A folder that holds a project is registered and
 * opened; any other chosen folder is given back to the caller.
 */
export async function pickProjectFolder(
  title: Extract<FolderDialogTitle, typeof CREATE_DIALOG | typeof OPEN_DIALOG>,
): Promise<string | undefined> {
  try {
    const folder = await chooseFolder(title);
    if (folder === null) return undefined;
    if (!(await folderHoldsProject(folder))) return folder;
    await added(await registerProject(folder));
  } catch (rejection) {
    failed(rejection);
  }
  return undefined;
}

export type NewProject = Omit<CreateProjectRequest, "rootPath">;

/** Creates the project in a folder already chosen; resolves whether it did. */
export async function createProjectIn(rootPath: string, form: NewProject): Promise<boolean> {
  try {
    await added(await createProjectCommand({ rootPath, ...form }));
    return true;
  } catch (rejection) {
    failed(rejection);
    return false;
  }
}

/** Asks for the folder first; one that already holds a project is opened instead. */
export async function createProjectWithDialog(form: NewProject): Promise<boolean> {
  const folder = await pickProjectFolder(CREATE_DIALOG);
  if (folder === undefined) return false;
  return createProjectIn(folder, form);
}

/** The sidebar's "Open folder": a folder without a project opens the create region for it. */
export async function openFolder(): Promise<void> {
  const folder = await pickProjectFolder(OPEN_DIALOG);
  if (folder !== undefined) createRegion.getState().open(folder);
}

export async function locateProject(projectId: string): Promise<void> {
  try {
    const folder = await chooseFolder(LOCATE_DIALOG, projectOf(projectId)?.rootPath);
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
  shellStore.getState().setProjectMenu(undefined);
  shellStore.getState().setPendingRemoval(projectId);
}

/**
 * Forgets the project in the app (its folder stays). The focus goes to the
 * sidebar's first project link, or, when the open project went, settings
 * close and it goes to the welcome screen's first button.
 */
export async function removeProjectFromApp(projectId: string): Promise<void> {
  const wasActive = appStore.getState().activeProjectId === projectId;
  try {
    await removeProject(projectId);
  } catch (rejection) {
    failed(rejection);
    return;
  }
  appStore.getState().removeProjectReference(projectId);
  const shell = shellStore.getState();
  shell.setPendingRemoval(undefined);
  shell.setProjectMenu(undefined);
  if (wasActive) shell.setSettingsSection(undefined);
  requestAnimationFrame(() => {
    const target = wasActive
      ? document.querySelector<HTMLElement>(".welcome-actions button")
      : document.querySelector<HTMLElement>(".side-panel .project-link");
    target?.focus({ preventScroll: true });
  });
}

// ---- Writes of the project file ------------------------------------------------------------

export function presetLabel(theme: string): string {
  return THEME_PRESETS.find((preset) => preset.id === theme)?.label ?? theme;
}

/** Stars or unstars the project; the list changes when the answer comes. */
export function toggleStar(projectId: string): Promise<boolean> {
  const project = projectOf(projectId);
  if (project === undefined) return Promise.resolve(false);
  const starred = !project.starred;
  return runProjectWrite({
    message: `${starred ? "Starred" : "Unstarred"} ${project.name}`,
    write: () => setProjectStarred(projectId, starred),
    onWritten: (answer) => appStore.getState().upsertProject(answer),
    undo: () => void toggleStar(projectId),
  });
}

/** Sets the project's accent; the page shows it at once and takes it back if the write fails. */
export function setProjectTheme(projectId: string, theme: string): Promise<boolean> {
  const project = projectOf(projectId);
  if (project === undefined || project.theme === theme) return Promise.resolve(false);
  const previous = project.theme;
  return runProjectWrite({
    message: `Theme set to ${presetLabel(theme)}`,
    optimistic: (on) => {
      const current = projectOf(projectId);
      if (current !== undefined) appStore.getState().upsertProject({ ...current, theme: on ? theme : previous });
    },
    write: () => updateProjectTheme(projectId, theme),
    onWritten: (answer) => appStore.getState().upsertProject(answer),
    undo: () => void setProjectTheme(projectId, previous),
  });
}

/**
 * Renames the project; nothing is sent for an empty or unchanged name. The
 * program starts the project afresh under the new name, so it is opened again.
 */
export function renameProject(projectId: string, name: string, message?: string): Promise<boolean> {
  const project = projectOf(projectId);
  const trimmed = name.trim();
  if (project === undefined || trimmed === "" || trimmed === project.name) return Promise.resolve(false);
  const previous = project.name;
  return runProjectWrite({
    message: message ?? `Renamed to ${trimmed}`,
    write: () => updateProjectName(projectId, trimmed),
    onWritten: (answer) => {
      appStore.getState().upsertProject(answer);
      if (appStore.getState().activeProjectId === projectId) void openProject(projectId);
    },
    undo: () => void renameProject(projectId, previous, `Renamed back to ${previous}`),
  });
}

/** Defines a label from a creation form; a refusal shows as a danger toast with its message. */
export function defineLabel(projectId: string, slug: string, name: string, color: string): Promise<boolean> {
  return runProjectWrite({
    message: `Added the ${slug} label`,
    write: () => addProjectLabel(projectId, slug, name, color),
    onWritten: (answer) => appStore.getState().upsertProject(answer),
    refusal: "toast",
  });
}

/** Moves a project to a place of one of the sidebar's lists (given as its ids in order). */
export function moveProject(projectId: string, list: readonly string[], target: number): Promise<boolean> {
  const registry = appStore.getState().projects.map((project) => project.id);
  const plan = planReorder(registry, list, projectId, target);
  if (plan === undefined) return Promise.resolve(false);
  return sendMove(projectId, plan.afterProjectId, plan.undoAfterProjectId);
}

/**
 * Places a project after another of the registry (or at its front): the new
 * order shows at once, the answer replaces the list, and Undo (when asked
 * for) puts it back after the project it followed.
 */
function sendMove(projectId: string, afterProjectId: string | null, undoAfter?: string | null): Promise<boolean> {
  const registry = appStore.getState().projects.map((project) => project.id);
  const project = projectOf(projectId);
  if (project === undefined || (afterProjectId !== null && !registry.includes(afterProjectId))) {
    return Promise.resolve(false);
  }
  const order = placeAfter(registry, projectId, afterProjectId);
  return runProjectWrite({
    message: moveToast(project.name, order.indexOf(projectId) + 1, order.length),
    optimistic: (on) => appStore.getState().reorderProjects(on ? order : registry),
    write: () => moveProjectAfter(projectId, afterProjectId),
    onWritten: (answer) => appStore.getState().setProjects(answer),
    undo: undoAfter === undefined ? undefined : () => void sendMove(projectId, undoAfter),
  });
}
