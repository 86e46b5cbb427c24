// The project sidebar. Stand-in: the open project's name and folder, the
// disk line, and one link per project.
import type { ReactNode } from "react";
import { ThemeDot } from "../../components/theme-swatch";
import { abbreviateHome } from "../../model/home-path";
import type { ProjectReference } from "../../model/records";
import type { Appearance } from "../../model/themes";
import type { SettingsSection } from "../shell-store";

export interface ProjectSidebarProps {
  projects: readonly ProjectReference[];
  activeProject: ProjectReference | undefined;
  appearance: Appearance;
  homeDir: string | undefined;
  /** The shell's disk line (writes in flight and what the store is busy with). */
  diskStatus: ReactNode;
  openProject: (projectId: string) => void;
  /** Opens settings at a section; `remember` gets the focus back when they close. */
  openSettings: (section: SettingsSection, remember?: Element | null) => void;
  /** Registers the gear button, where the focus goes when settings close. */
  settingsButtonRef: (button: HTMLElement | null) => void;
  onAppearance: (appearance: Appearance) => void;
}

export function ProjectSidebar({ projects, activeProject, homeDir, diskStatus, openProject }: ProjectSidebarProps) {
  return (
    <nav className="side-panel" aria-label="Projects">
      {activeProject !== undefined && (
        <div className="standin-identity">
          <strong>{activeProject.name}</strong>
          <span className="standin-note" title={activeProject.rootPath}>
            {abbreviateHome(activeProject.rootPath, homeDir)}
          </span>
          {activeProject.reachable && diskStatus}
        </div>
      )}
      <div className="side-panel-lists">
        {projects.map((project) => (
          <button
            key={project.id}
            type="button"
            className={project.id === activeProject?.id ? "standin-project current" : "standin-project"}
            title={project.reachable ? project.rootPath : `Unreachable · ${project.rootPath}`}
            onClick={() => openProject(project.id)}
          >
            {project.reachable ? <ThemeDot preset={project.theme} /> : <span aria-label="Unreachable">⚠</span>}
            <span>{project.name}</span>
          </button>
        ))}
      </div>
    </nav>
  );
}
