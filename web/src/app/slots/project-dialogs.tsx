// The sidebar's project menu and the removal confirmation. Stand-in: the
// confirmation only.
import { RemoveProjectDialog } from "../../components/confirm-dialog";
import type { ProjectReference } from "../../model/records";

export interface ProjectDialogsProps {
  projects: readonly ProjectReference[];
  menu: { projectId: string; anchor: HTMLElement | null } | undefined;
  pendingRemoval: string | undefined;
  onCloseMenu: () => void;
  onCancelRemoval: () => void;
  onConfirmRemoval: (projectId: string) => void;
}

export function ProjectDialogs({ projects, pendingRemoval, onCancelRemoval, onConfirmRemoval }: ProjectDialogsProps) {
  const project = projects.find((known) => known.id === pendingRemoval);
  if (project === undefined) return null;
  return (
    <RemoveProjectDialog
      name={project.name}
      rootPath={project.rootPath}
      onConfirm={() => onConfirmRemoval(project.id)}
      onCancel={onCancelRemoval}
    />
  );
}
