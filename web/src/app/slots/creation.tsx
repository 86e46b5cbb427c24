// Ticket creation, quick or full. Stand-in: nothing is drawn.
import type { ProjectReference } from "../../model/records";
import type { CreationMode, CreationPreset } from "../shell-store";

export interface TicketCreationProps {
  mode: Exclude<CreationMode, "none">;
  preset: CreationPreset;
  project: ProjectReference;
  /** Closes creation; what was typed goes with it. */
  onClose: () => void;
  onMode: (mode: Exclude<CreationMode, "none">) => void;
}

export function TicketCreation(props: TicketCreationProps) {
  void props;
  return null;
}
