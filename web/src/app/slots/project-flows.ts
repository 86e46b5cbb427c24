// The project flows: open a folder, create, locate a project's folder again,
// remove a project from the app, and the project-file writes of its star,
// theme, name and order, of its settings, and of a label defined while
// creating a ticket.
export {
  createProjectIn,
  createProjectWithDialog,
  defineLabel,
  locateProject,
  moveProject,
  openFolder,
  pickProjectFolder,
  removeProjectFromApp,
  renameProject,
  requestRemoval,
  setProjectTheme,
  toggleStar,
} from "../../features/sidebar";
import { runProjectWrite } from "../../store/run-write";
import type { ProjectReference } from "../../model/records";
import { appStore } from "../../store/app-store";

/** One write of a project's settings: the answered project replaces the stored one. */
export function writeProjectSettings(message: string, request: () => Promise<ProjectReference>): Promise<boolean> {
  return runProjectWrite({
    message,
    write: request,
    onWritten: (project) => appStore.getState().upsertProject(project),
  });
}
