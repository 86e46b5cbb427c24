// One of the sidebar's project lists. With more than one project its rows
// can be reordered: dragged above or below another row, or moved with
// Alt+ArrowUp and Alt+ArrowDown on a focused row.
import { useRef, useState, type DragEvent, type KeyboardEvent } from "react";
import { ThemeDot } from "../../components/theme-swatch";
import type { ProjectReference } from "../../model/records";
import { moveProject } from "./flows";
import { dropTarget } from "./reorder";
import { chordText } from "../../model/chords";

export interface ProjectListProps {
  heading: string;
  emptyText: string;
  projects: readonly ProjectReference[];
  activeId: string | undefined;
  /** The number chord of each project that has one (its place in the Local list). */
  chords: ReadonlyMap<string, number>;
  openMenuId: string | undefined;
  onOpen: (projectId: string) => void;
  onMenu: (projectId: string, anchor: HTMLElement) => void;
}

interface DropMark {
  projectId: string;
  below: boolean;
}

export function ProjectList(props: ProjectListProps) {
  const { heading, emptyText, projects, activeId, chords, openMenuId, onOpen, onMenu } = props;
  const reorderable = projects.length > 1;
  const dragged = useRef<string | undefined>(undefined);
  const [mark, setMark] = useState<DropMark | undefined>(undefined);
  const ids = projects.map((project) => project.id);

  const move = (projectId: string, target: number) => void moveProject(projectId, ids, target);

  const onKeyDown = (event: KeyboardEvent, index: number, projectId: string) => {
    if (!reorderable || !event.altKey || event.metaKey || event.ctrlKey || event.shiftKey) return;
    if (event.key !== "ArrowUp" && event.key !== "ArrowDown") return;
    event.preventDefault();
    move(projectId, event.key === "ArrowUp" ? index - 1 : index + 1);
  };

  const below = (event: DragEvent<HTMLElement>) => {
    const box = event.currentTarget.getBoundingClientRect();
    return event.clientY > box.top + box.height / 2;
  };

  const onDragOver = (event: DragEvent<HTMLElement>, projectId: string) => {
    if (dragged.current === undefined) return;
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = "move";
    const next = { projectId, below: below(event) };
    if (mark?.projectId !== next.projectId || mark.below !== next.below) setMark(next);
  };

  const onDrop = (event: DragEvent<HTMLElement>, overIndex: number) => {
    const projectId = dragged.current;
    if (projectId === undefined) return;
    event.preventDefault();
    const from = ids.indexOf(projectId);
    const target = dropTarget(from, overIndex, below(event));
    dragged.current = undefined;
    setMark(undefined);
    move(projectId, target);
  };

  const endDrag = () => {
    dragged.current = undefined;
    setMark(undefined);
  };

  return (
    <section className="project-list" aria-label={heading}>
      <h2 className="project-list-heading">{heading}</h2>
      {projects.length === 0 ? (
        <p className="project-list-empty">{emptyText}</p>
      ) : (
        <ul>
          {projects.map((project, index) => {
            const chord = chords.get(project.id);
            const shortcuts = [
              ...(chord === undefined ? [] : [`Meta+${chord}`]),
              ...(reorderable ? ["Alt+ArrowUp", "Alt+ArrowDown"] : []),
            ];
            const classes = ["project-row"];
            if (project.id === activeId) classes.push("current");
            if (mark?.projectId === project.id) classes.push(mark.below ? "drop-below" : "drop-above");
            return (
              <li
                key={project.id}
                className={classes.join(" ")}
                data-project-id={project.id}
                draggable={reorderable}
                onDragStart={(event) => {
                  if (!reorderable) return;
                  dragged.current = project.id;
                  if (event.dataTransfer) {
                    event.dataTransfer.effectAllowed = "move";
                    event.dataTransfer.setData("text/plain", project.name);
                  }
                }}
                onDragOver={(event) => onDragOver(event, project.id)}
                onDrop={(event) => onDrop(event, index)}
                onDragEnd={endDrag}
              >
                <button
                  type="button"
                  className="project-link"
                  title={project.reachable ? project.rootPath : `Unreachable · ${project.rootPath}`}
                  aria-current={project.id === activeId ? "page" : undefined}
                  aria-keyshortcuts={shortcuts.length > 0 ? shortcuts.join(" ") : undefined}
                  onClick={() => onOpen(project.id)}
                  onKeyDown={(event) => onKeyDown(event, index, project.id)}
                >
                  {project.reachable ? (
                    <ThemeDot preset={project.theme} />
                  ) : (
                    <span className="project-warning">
                      <span aria-hidden="true">⚠</span>
                      <span className="visually-hidden">Unreachable</span>
                    </span>
                  )}
                  <span className="project-name">{project.name}</span>
                  {project.starred && (
                    <span className="project-star">
                      <span aria-hidden="true">★</span>
                      <span className="visually-hidden">Starred</span>
                    </span>
                  )}
                  {chord !== undefined && (
                    <kbd className="project-chord" aria-hidden="true">
                      {chordText(String(chord))}
                    </kbd>
                  )}
                </button>
                <button
                  type="button"
                  className="ghost small project-menu-button"
                  aria-label={`${project.name} menu`}
                  title="Project menu"
                  aria-haspopup="menu"
                  aria-expanded={openMenuId === project.id}
                  onClick={(event) => onMenu(project.id, event.currentTarget)}
                >
                  ⋯
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
