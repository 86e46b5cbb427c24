// The project menu of a sidebar row, and the confirmation before a project
// leaves the app.
import { RemoveProjectDialog } from "../../components/confirm-dialog";
import { MenuPopover, type MenuItem } from "../../components/menu-popover";
import type { ProjectReference } from "../../model/records";
import type { Appearance } from "../../model/themes";
import type { SettingsSection } from "../../store/shell-store";
import { requestRemoval, toggleStar } from "./flows";
import { themeSubmenu } from "./theme-menu";

export interface ProjectDialogsProps {
  projects: readonly ProjectReference[];
  menu: { projectId: string; anchor: HTMLElement | null } | undefined;
  pendingRemoval: string | undefined;
  activeProjectId?: string;
  appearance?: Appearance;
  onAppearance?: (appearance: Appearance) => void;
  openProject?: (projectId: string) => void;
  openSettings?: (section: SettingsSection) => void;
  onCloseMenu: () => void;
  onCancelRemoval: () => void;
  onConfirmRemoval: (projectId: string) => void;
}

export function ProjectDialogs(props: ProjectDialogsProps) {
  const { projects, menu, pendingRemoval, onCloseMenu, onCancelRemoval, onConfirmRemoval } = props;
  const menuProject = projects.find((known) => known.id === menu?.projectId);
  const removing = projects.find((known) => known.id === pendingRemoval);
  return (
    <>
      {menuProject !== undefined && menu?.anchor && (
        <MenuPopover
          label="Project menu"
          items={projectMenuItems(props, menuProject)}
          placement={{ kind: "anchor", anchor: menu.anchor }}
          onClose={onCloseMenu}
        />
      )}
      {removing !== undefined && (
        <RemoveProjectDialog
          name={removing.name}
          rootPath={removing.rootPath}
          onConfirm={() => onConfirmRemoval(removing.id)}
          onCancel={onCancelRemoval}
        />
      )}
    </>
  );
}

function projectMenuItems(props: ProjectDialogsProps, project: ProjectReference): MenuItem[] {
  const { appearance = "system", onAppearance = () => undefined } = props;
  // Settings show the open project: another one is opened first.
  const settings = (section: SettingsSection) => {
    if (props.activeProjectId !== project.id) props.openProject?.(project.id);
    props.openSettings?.(section);
  };
  return [
    { kind: "action", id: "rename", label: "Rename", run: () => settings("general") },
    themeSubmenu(project, appearance, onAppearance),
    { kind: "rule", id: "rule-1" },
    {
      kind: "action",
      id: "star",
      label: project.starred ? "Unstar project" : "Star project",
      glyph: project.starred ? "★" : "☆",
      run: () => void toggleStar(project.id),
    },
    { kind: "rule", id: "rule-2" },
    {
      kind: "action",
      id: "remove",
      label: "Remove from app",
      glyph: "✕",
      danger: true,
      run: () => requestRemoval(project.id),
    },
    { kind: "rule", id: "rule-3" },
    { kind: "action", id: "settings", label: "All settings", run: () => settings("general") },
  ];
}
