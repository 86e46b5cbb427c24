// Ticket creation, quick or full, with what the shell does around it: the
// label definer, the panel width, the card to focus, the panel to open and
// the description editor and uploads the forms host.
import { useState } from "react";
import { focusFirstTicket } from "../../components/focus";
import type { LabelDefiner } from "../../components/label-picker";
import { TicketCreation as CreationView, type CreateShell } from "../../features/create";
import { defineLabel as defineProjectLabel } from "../../features/sidebar";
import { startOfDay } from "../../model/local-days";
import type { ProjectReference } from "../../model/records";
import { appStore } from "../../store/app-store";
import { preferences } from "../../store/preferences";
import { shellStore, useShellStore, type CreationMode, type CreationPreset } from "../../store/shell-store";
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

function creationShell(onClose: () => void): CreateShell {
  return {
    close: onClose,
    focusCard: (key) => shellStore.getState().requestFocus(key),
    openTicket: (key) => shellStore.getState().select(key),
    openHeld: (key, error, edit) => {
      shellStore.getState().select(key);
      shellStore.getState().setHeldConflict({ ticketKey: key, error, edit });
    },
  };
}

export function TicketCreation({ mode, preset, project, onClose, onMode }: TicketCreationProps) {
  const now = useShellStore((state) => state.now);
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
      today={startOfDay(now)}
      definer={defineLabel}
      shell={creationShell(onClose)}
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
