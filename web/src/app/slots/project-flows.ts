// The project flows the shell's own panels start: open a folder, locate a
// project's folder again, remove a project from the app. Stand-ins: the
// folder dialog, then the plain request; a failure becomes the store error.
import { chooseFolder, folderHoldsProject, registerProject, relocateProject, removeProject } from "../../host/commands";
import { toAppError } from "../../host/errors";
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
    appStore.getState().removeProjectReference(projectId);
    shellStore.getState().setPendingRemoval(undefined);
    shellStore.getState().setProjectMenu(undefined);
  } catch (rejection) {
    failed(rejection);
  }
}
