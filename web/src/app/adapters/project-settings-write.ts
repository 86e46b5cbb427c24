// The settings panel's one write: a project's settings sent to its file,
// the answered project replacing the stored one.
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
