// The page-wide keys. Each surface that takes a key (the palette, menus,
// the calendar, the editors) stops it or prevents its default; this handler
// sees what no layer took, and knows which layers are open.
import { focusFilterField, focusFirstTicket } from "../../components/focus";
import { appStore, type AppState } from "../../store/app-store";
import { changeWorkspace, openCreation, openPalette, openProject, openSettings } from "../../store/navigation";
import { shellStore, workspaceOf, type ShellState } from "../../store/shell-store";

/** A press goes into a field: an input, a text area, a select or an editable element. */
export function typedIntoField(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest("input, textarea, select") !== null) return true;
  return target instanceof HTMLElement && target.isContentEditable;
}

function menuOpen(shell: ShellState): boolean {
  return shell.projectSettingsMenuOpen || shell.projectMenu !== undefined;
}

/** Creation, the palette, a project menu or settings. */
export function layerOpen(shell: ShellState): boolean {
  return shell.creation !== "none" || shell.paletteOpen || menuOpen(shell) || shell.settingsSection !== undefined;
}

function activeProject(app: AppState) {
  return app.projects.find((project) => project.id === app.activeProjectId);
}

/** The digit of ⌘1 to ⌘9, by the key or, with Shift or another layout, by the key's place. */
function chordDigit(event: KeyboardEvent): number | undefined {
  const match = /^Digit([1-9])$/.exec(event.code) ?? /^([1-9])$/.exec(event.key);
  return match === null ? undefined : Number(match[1]);
}

export function onPageKey(event: KeyboardEvent): void {
  if (event.defaultPrevented) return;
  const shell = shellStore.getState();
  const app = appStore.getState();
  const chord = event.metaKey || event.ctrlKey;
  const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;

  if (chord && key === "k") {
    event.preventDefault();
    if (!menuOpen(shell)) openPalette();
    return;
  }
  if (!chord && !event.altKey && key === "c" && !typedIntoField(event.target)) {
    const project = activeProject(app);
    if (project?.reachable !== true || layerOpen(shell)) return;
    event.preventDefault();
    openCreation("quick");
    return;
  }
  if (chord && key === ",") {
    if (app.activeProjectId === undefined || shell.paletteOpen || shell.creation !== "none") return;
    event.preventDefault();
    shell.setProjectSettingsMenuOpen(false);
    shell.setProjectMenu(undefined);
    shell.select(undefined);
    openSettings(shell.settingsSection ?? "general");
    return;
  }
  if (chord && key === "f") {
    if (layerOpen(shell)) return;
    if (focusFilterField(true)) event.preventDefault();
    return;
  }
  const digit = chord ? chordDigit(event) : undefined;
  if (digit !== undefined) {
    const project = app.projects[digit - 1];
    if (layerOpen(shell) || project === undefined) return;
    event.preventDefault();
    void openProject(project.id).then(() => {
      requestAnimationFrame(() => {
        if (document.activeElement === null || document.activeElement === document.body) focusFirstTicket();
      });
    });
    return;
  }
  if (key === "Escape" && !chord && !event.altKey) {
    if (shell.selectedKey !== undefined || layerOpen(shell)) return;
    if (workspaceOf(shell.workspaces, app.activeProjectId).filterQuery === "") return;
    event.preventDefault();
    changeWorkspace({ filterQuery: "" });
    focusFilterField();
  }
}

/** Installs the handler on the document; the function returned removes it. */
export function installPageKeys(doc: Document = document): () => void {
  doc.addEventListener("keydown", onPageKey);
  return () => doc.removeEventListener("keydown", onPageKey);
}
