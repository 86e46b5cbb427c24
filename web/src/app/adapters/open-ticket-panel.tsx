// The open ticket's panel, with what the shell gives it: the width, the disk
// line of its file, the archive write as the views make it, the index rebuilt
// after a file parses again, and the pieces it hosts (description view and
// editor, activity feed, attachments rail, the composer's uploads).
import { useState } from "react";
import { TicketPanel } from "../../features/panel";
import { rebuildIndex } from "../../host/commands";
import { toAppError } from "../../host/errors";
import type { AppError, TicketEdit } from "../../model/records";
import { isArchived } from "../../model/rows";
import { appStore, useAppStore } from "../../store/app-store";
import type { ExternalMark } from "../../store/marks";
import { archiveTicket } from "../../store/navigation";
import { preferences } from "../../store/preferences";
import { rowByKey } from "../../store/row-list";
import { DiskStatus } from "../disk-status";
import { PANEL_PIECES } from "../panel-pieces";

export interface OpenTicketPanelProps {
  projectId: string;
  ticketKey: string;
  /** The project folder, the home folder written as "~". */
  projectPath: string;
  mark: ExternalMark | undefined;
  /** The event count of the last outside change of this ticket: reload on a new value. */
  reloadSignal: number;
  /** The event count of its removal: close on a new value. */
  removedSignal: number;
  heldConflict: { error: AppError; edit: TicketEdit } | undefined;
  archived: boolean;
  degraded: boolean;
  /** No palette, settings or creation form is open. */
  shortcutsLive: boolean;
  onClose: () => void;
}

async function rebuildAfterParse(projectId: string): Promise<void> {
  try {
    const snapshot = await rebuildIndex(projectId);
    if (appStore.getState().activeProjectId === projectId) appStore.getState().applySnapshot(snapshot);
  } catch (rejection) {
    appStore.getState().setError(toAppError(rejection));
  }
}

export function OpenTicketPanel(props: OpenTicketPanelProps) {
  const { projectId, ticketKey } = props;
  const known = useAppStore((state) => state.projects.some((project) => project.id === projectId));
  const [panelWidth, setPanelWidth] = useState(() => preferences.panelWidth);
  if (!known) return null;
  return (
    <TicketPanel
      {...props}
      panelWidth={panelWidth}
      onPanelWidth={(width) => {
        setPanelWidth(width);
        void preferences.setPanelWidth(width);
      }}
      pieces={PANEL_PIECES}
      diskIndicator={<DiskStatus idlePath={`.tarnwick/tickets/${ticketKey}/ticket.md`} />}
      onArchive={(archived) => {
        const row = rowByKey(appStore.getState().tickets, ticketKey);
        if (row?.state === "indexed" && isArchived(row) !== archived) archiveTicket(projectId, row);
      }}
      onWrite={(result) => appStore.getState().applyLocalWrite(result.ticket, result.generation)}
      onReparsed={() => void rebuildAfterParse(projectId)}
      onError={(error) => appStore.getState().setError(error)}
    />
  );
}
