// The open ticket's panel, with what the shell gives it: the width, the disk
// line of its file, the archive write as the views make it, the index rebuilt
// after a file parses again, and the pieces it hosts (description view and
// editor, activity feed, attachments rail, the composer's uploads).
import { useState } from "react";
import { TicketPanel, type TicketPanelProps } from "../../features/panel";
import { rebuildIndex } from "../../host/commands";
import { toAppError } from "../../host/errors";
import { isArchived } from "../../model/rows";
import { appStore, useAppStore } from "../../store/app-store";
import { archiveTicket } from "../../store/navigation";
import { preferences } from "../../store/preferences";
import { rowByKey } from "../../store/row-list";
import { DiskStatus } from "../disk-status";
import { PANEL_PIECES } from "../panel-pieces";

/** The panel's own props, but for those this adapter gives it itself. */
export type OpenTicketPanelProps = Omit<
  TicketPanelProps,
  "panelWidth" | "onPanelWidth" | "pieces" | "diskIndicator" | "onArchive" | "onWrite" | "onReparsed" | "onError"
>;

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
