// The left column: the open project's identity with its settings menu and
// folder, the Starred and Local lists, the create region and the ways to
// create or open a project.
import { useMemo, useRef, type ReactNode } from "react";
import { MenuPopover, type MenuItem } from "../../components/menu-popover";
import { rebuildIndex } from "../../host/commands";
import { toAppError } from "../../host/errors";
import type { CommandLineStatus } from "../../model/app-records";
import { enabledProperties } from "../../model/properties";
import type { ProjectReference } from "../../model/records";
import type { Appearance } from "../../model/themes";
import { appStore } from "../../store/app-store";
import { closeTicketPanel } from "../../store/navigation";
import { shellStore, useShellStore, type SettingsSection } from "../../store/shell-store";
import { CreateProjectForm } from "./create-project-form";
import { createProjectIn, createProjectWithDialog, openFolder } from "./flows";
import { PathChip } from "./path-chip";
import { ProjectList } from "./project-list";
import { useCreateRegion, createRegion } from "./sidebar-store";
import { themeSubmenu } from "./theme-menu";
import { chordText } from "../../model/chords";

export interface ProjectSidebarProps {
  projects: readonly ProjectReference[];
  activeProject: ProjectReference | undefined;
  appearance: Appearance;
  homeDir: string | undefined;
  /** The shell's disk line (writes in flight and what the store is busy with). */
  diskStatus: ReactNode;
  commandLineStatus?: CommandLineStatus;
  openProject: (projectId: string) => void;
  /** Opens settings at a section; `remember` gets the focus back when they close. */
  openSettings: (section: SettingsSection, remember?: Element | null) => void;
  /** Registers the gear button, where the focus goes when settings close. */
  settingsButtonRef: (button: HTMLElement | null) => void;
  onAppearance: (appearance: Appearance) => void;
}

/** The Local list's first nine projects carry the chords ⌘1 to ⌘9. */
export function chordsOf(projects: readonly ProjectReference[]): Map<string, number> {
  return new Map(projects.slice(0, 9).map((project, index) => [project.id, index + 1]));
}

export function ProjectSidebar(props: ProjectSidebarProps) {
  const { projects, activeProject, openProject } = props;
  const creating = useCreateRegion((state) => state.creating);
  const folder = useCreateRegion((state) => state.folder);
  const menu = useShellStore((state) => state.projectMenu);
  const chords = useMemo(() => chordsOf(projects), [projects]);
  const starred = useMemo(() => projects.filter((project) => project.starred), [projects]);

  const toggleMenu = (projectId: string, anchor: HTMLElement) => {
    const shell = shellStore.getState();
    shell.setProjectSettingsMenuOpen(false);
    shell.setProjectMenu(shell.projectMenu?.projectId === projectId ? undefined : { projectId, anchor });
  };

  const lists = {
    activeId: activeProject?.id,
    chords,
    openMenuId: menu?.projectId,
    onOpen: openProject,
    onMenu: toggleMenu,
  };

  return (
    <nav className={creating ? "side-panel creating" : "side-panel"} aria-label="Projects">
      {activeProject !== undefined && <ProjectIdentity {...props} project={activeProject} />}
      <div className="side-panel-lists">
        <ProjectList heading="Starred" emptyText="No starred projects" projects={starred} {...lists} />
        <ProjectList heading="Local" emptyText="No local projects" projects={projects} {...lists} />
      </div>
      {creating && (
        <div className="side-panel-create">
          <CreateProjectForm
            key={folder ?? ""}
            folder={folder}
            submitLabel={folder === undefined ? "Choose folder" : "Create project"}
            backLabel="Cancel"
            onSubmit={(form) => (folder === undefined ? createProjectWithDialog(form) : createProjectIn(folder, form))}
            onBack={() => createRegion.getState().close()}
          />
        </div>
      )}
      <div className="side-panel-actions">
        <button type="button" className="secondary small" onClick={() => createRegion.getState().open()}>
          Create project
        </button>
        <button type="button" className="ghost small" onClick={() => void openFolder()}>
          Open folder
        </button>
      </div>
    </nav>
  );
}

function ProjectIdentity(props: ProjectSidebarProps & { project: ProjectReference }) {
  const { project, homeDir, diskStatus, settingsButtonRef } = props;
  const open = useShellStore((state) => state.projectSettingsMenuOpen);
  const gear = useRef<HTMLButtonElement | null>(null);
  const initial = project.name.trim().charAt(0).toUpperCase();
  const toggle = () => {
    const shell = shellStore.getState();
    shell.setProjectMenu(undefined);
    shell.setProjectSettingsMenuOpen(!shell.projectSettingsMenuOpen);
  };
  return (
    <div className="project-identity">
      <div className="project-identity-top">
        <span className="project-tile" data-tw-theme={project.theme}>
          {project.reachable ? (
            <span aria-hidden="true">{initial}</span>
          ) : (
            <>
              <span aria-hidden="true">⚠</span>
              <span className="visually-hidden">Unreachable</span>
            </>
          )}
        </span>
        <h1 className="project-heading">{project.name}</h1>
        <button
          ref={(button) => {
            gear.current = button;
            settingsButtonRef(button);
          }}
          type="button"
          className="ghost small project-settings-button"
          aria-label="Project settings"
          title="Project settings"
          aria-haspopup="menu"
          aria-expanded={open}
          onClick={toggle}
        >
          ⚙
        </button>
      </div>
      <PathChip path={project.rootPath} homeDir={homeDir} />
      {project.reachable && diskStatus}
      {open && gear.current !== null && (
        <MenuPopover
          label="Project settings"
          items={settingsMenuItems(props, project)}
          placement={{ kind: "anchor", anchor: gear.current, width: PROJECT_SETTINGS_MENU_WIDTH }}
          onClose={() => shellStore.getState().setProjectSettingsMenuOpen(false)}
        />
      )}
    </div>
  );
}

export const PROJECT_SETTINGS_MENU_WIDTH = 236;

function commandLineHint(status: CommandLineStatus | undefined): string | undefined {
  switch (status?.state) {
    case "linked":
      return "on PATH";
    case "absent":
    case "stale":
    case "occupied":
      return "not set up";
    default:
      return undefined;
  }
}

/**
 * Reads the project from disk again; the answer replaces what the page shows,
 * unless another project was opened meanwhile (or the events took a new
 * numbering): then the answer, and a failure, belong to nothing on screen.
 */
export async function reloadFromDisk(projectId: string): Promise<void> {
  const { base } = appStore.getState();
  const open = () => appStore.getState().activeProjectId === projectId;
  try {
    const snapshot = await rebuildIndex(projectId);
    if (open()) appStore.getState().applySnapshotFor(base, snapshot);
  } catch (rejection) {
    if (open()) appStore.getState().setError(toAppError(rejection));
  }
}

function settingsMenuItems(props: ProjectSidebarProps, project: ProjectReference): MenuItem[] {
  const section = (id: string, label: string, target: SettingsSection, hint?: string | number): MenuItem => ({
    kind: "action",
    id,
    label,
    hint: hint === undefined ? undefined : String(hint),
    run: () => {
      closeTicketPanel();
      props.openSettings(target);
    },
  });
  return [
    themeSubmenu(project, props.appearance, props.onAppearance),
    { kind: "rule", id: "rule-1" },
    section("general", "General", "general", "name · key · folder"),
    section("labels", "Labels", "labels", Object.keys(project.labels).length),
    section("properties", "Ticket properties", "properties", enabledProperties(project.properties).length),
    section("status", "Status fields", "status", 6),
    section("shortcuts", "Keyboard shortcuts", "shortcuts"),
    section("command-line", "Command line tool", "commandLine", commandLineHint(props.commandLineStatus)),
    { kind: "rule", id: "rule-2" },
    { kind: "action", id: "reload", label: "Reload from disk", run: () => void reloadFromDisk(project.id) },
    { kind: "rule", id: "rule-3" },
    section("all", "All settings", "general", chordText(",")),
  ];
}
