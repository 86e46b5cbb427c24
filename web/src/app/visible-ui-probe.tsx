// Tells the program what the page shows: after each render in which the
// open project, its last applied event or its rows changed, on the next
// animation frame, the elements that carry a ticket key and the text of each
// one's first strong element. A frame still pending when the next change
// renders is cancelled, so a burst of changes reports once.
//
// Nothing is reported while a snapshot is being read: the rows on screen
// would be those of no project yet, and the program's smoke test takes the
// first report for what the opened project shows.
import { useEffect } from "react";
import { reportVisibleUi } from "../host/commands";
import type { VisibleUiProbe as Probe } from "../model/records";
import { useAppStore } from "../store/app-store";

export function readVisibleUi(projectId: string, lastSequence: number, root: ParentNode = document): Probe {
  const rows = [...root.querySelectorAll("[data-ticket-key]")];
  return {
    projectId,
    rowCount: rows.length,
    rowTitles: rows.map((row) => row.querySelector("strong")?.textContent ?? "").filter((title) => title !== ""),
    lastSequence,
    viewportWidth: window.innerWidth,
    viewportHeight: window.innerHeight,
  };
}

export function VisibleUiProbe() {
  const projectId = useAppStore((state) => state.activeProjectId);
  const lastSequence = useAppStore((state) => state.lastSequence);
  const tickets = useAppStore((state) => state.tickets);
  const loading = useAppStore((state) => state.loading);

  useEffect(() => {
    if (projectId === undefined || loading) return;
    const frame = requestAnimationFrame(() => {
      reportVisibleUi(readVisibleUi(projectId, lastSequence)).catch(() => {});
    });
    return () => cancelAnimationFrame(frame);
  }, [projectId, lastSequence, tickets, loading]);
  return null;
}
