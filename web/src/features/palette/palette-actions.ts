// What the palette's rows do: the shell's actions (create, open a ticket or
// a project, star, appearance, view) and the ticket's writes, each closing
// the palette first; a ticket write goes down the views' write path.
import type { OrderingId } from "../../model/orderings";
import type { IndexedRow, Priority, ProjectReference, Property, Status } from "../../model/records";
import type { Appearance } from "../../model/themes";
import { appStore } from "../../store/app-store";
import {
  archiveTicket,
  changeWorkspace,
  openCreation,
  openProject,
  reviewConflict,
  selectTicket,
} from "../../store/navigation";
import { priorityChain, propertyChain, sendChain, statusChain } from "../../store/ticket-chains";
import { nextAppearance, type PaletteActions, type PickerMode } from "./rows";

export interface PaletteScope {
  project: ProjectReference;
  ticket: IndexedRow | undefined;
  appearance: Appearance;
  view: "board" | "list";
  /** Closes the palette; the focus goes back unless `returnFocus` is false. */
  onClose: (returnFocus?: boolean) => void;
  onToggleStar?: (projectId: string) => void;
  onTheme?: (projectId: string, theme: string) => void;
}

const PROPERTY_MODES: readonly PickerMode[] = ["type", "estimate", "start", "due"];

export function paletteActions(scope: PaletteScope): PaletteActions {
  const { project, ticket, onClose } = scope;
  return {
    create: () => {
      onClose(false);
      openCreation("quick");
    },
    openTicket: (key) => {
      onClose(false);
      selectTicket(key);
    },
    openProject: (projectId) => {
      onClose();
      void openProject(projectId);
    },
    toggleStar: () => {
      onClose();
      scope.onToggleStar?.(project.id);
    },
    nextAppearance: () => {
      onClose();
      appStore.getState().setAppearance(nextAppearance(scope.appearance));
    },
    toggleArchive: () => {
      onClose();
      if (ticket !== undefined) archiveTicket(project.id, ticket);
    },
    switchView: () => {
      onClose();
      changeWorkspace({ view: scope.view === "board" ? "list" : "board" });
    },
  };
}

/** A picker's choice: `value` null clears a property; undefined chooses nothing. */
export function choosePicked(scope: PaletteScope, picker: PickerMode, value: string | null | undefined): void {
  const { project, ticket } = scope;
  if (value === undefined) return;
  scope.onClose();
  if (picker === "project" && value !== null) {
    void openProject(value);
  } else if (picker === "theme" && value !== null) {
    scope.onTheme?.(project.id, value);
  } else if (picker === "ordering" && value !== null) {
    changeWorkspace({ ordering: value as OrderingId });
  } else if (ticket !== undefined) {
    if (picker === "status" && value !== null)
      sendChain(statusChain(project.id, ticket, value as Status), reviewConflict);
    else if (picker === "priority" && value !== null) {
      sendChain(priorityChain(project.id, ticket, value as Priority), reviewConflict);
    } else if (PROPERTY_MODES.includes(picker)) {
      sendChain(propertyChain(project.id, ticket, picker as Property, value), reviewConflict);
    }
  }
}
