// Ticket creation, quick or full, with what the shell does around it: the
// label definer, the panel width, the card to focus, the panel to open and
// the description editor and uploads the forms host.
import { useState } from "react";
import { focusFirstTicket } from "../../components/focus";
import type { LabelDefiner } from "../../components/label-picker";
import { TicketCreation as CreationView, type CreateShell } from "../../features/create";
import { defineLabel as defineProjectLabel } from "../../features/sidebar";
import type { ProjectReference } from "../../model/records";
import { appStore } from "../../store/app-store";
import { preferences } from "../../store/preferences";
import { shellStore, type CreationMode, type CreationPreset } from "../../store/shell-store";
import { CREATE_PIECES } from "../create-pieces";

export interface TicketCreationProps {
  mode: Exclude<CreationMode, "none">;
  preset: CreationPreset;
  project: ProjectReference;
  /** Closes creation; what was typed goes with it. */
  onClose: () => void;
  onMode: (mode: Exclude<CreationMode, "none">) => void;
}

/** Adds a label to the active project's file; the answer replaces the project in the store. */
const defineLabel: LabelDefiner = (slug, name, color) => {
  const projectId = appStore.getState().activeProjectId;
  if (projectId === undefined) return Promise.resolve(false);
  return defineProjectLabel(projectId, slug, name, color);
};

function creationShell(projectId: string, onClose: () => void): CreateShell {
  return {
    close: onClose,
    focusCard: (key) => shellStore.getState().requestFocus(key),
    openTicket: (key) => shellStore.getState().select(key),
    openHeld: (key, error, edit) => {
      shellStore.getState().select(key);
      shellStore.getState().setHeldConflict({ ticketKey: key, error, edit });
    },
    reopen: (request, held) => {
      // Not over another creation, nor into a project opened since.
      if (shellStore.getState().creation !== "none" || appStore.getState().activeProjectId !== projectId) return;
      shellStore.getState().setCreation("quick", { refused: request, refusedFiles: held });
    },
  };
}

export function TicketCreation({ mode, preset, project, onClose, onMode }: TicketCreationProps) {
  const [panelWidth, setPanelWidth] = useState(() => preferences.panelWidth);
  const cancel = () => {
    onClose();
    focusFirstTicket();
  };
  return (
    <CreationView
      mode={mode}
      preset={preset}
      project={project}
      definer={defineLabel}
      shell={creationShell(project.id, onClose)}
      panelWidth={panelWidth}
      onPanelWidth={(width) => {
        setPanelWidth(width);
        void preferences.setPanelWidth(width);
      }}
      pieces={CREATE_PIECES}
      onClose={cancel}
      onMode={onMode}
    />
  );
}
