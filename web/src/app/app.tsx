// A first page: the first known project's tickets, reported back to the
// program once they are on screen.
import { useEffect, useState } from "react";
import { bridge } from "../host/bridge";

interface ProjectReference {
  id: string;
  name: string;
}

interface TicketRow {
  state: "indexed" | "degraded";
  key: string;
  title?: string;
}

interface ProjectSnapshot {
  project: ProjectReference;
  tickets: TicketRow[];
  sequence: number;
}

type View =
  | { kind: "loading" }
  | { kind: "empty"; text: string }
  | { kind: "failed"; text: string }
  | { kind: "project"; snapshot: ProjectSnapshot };

function describe(error: unknown): string {
  if (typeof error === "string") return error;
  if (error && typeof error === "object" && "message" in error) return String(error.message);
  return String(error);
}

// What the page shows, as the program's probe reads it: every element
// carrying a ticket key, and the text of its first strong element.
function visibleProbe(projectId: string, lastSequence: number) {
  const rows = [...document.querySelectorAll("[data-ticket-key]")];
  return {
    projectId,
    rowCount: rows.length,
    rowTitles: rows.map((row) => row.querySelector("strong")?.textContent ?? "").filter((title) => title !== ""),
    lastSequence,
    viewportWidth: window.innerWidth,
    viewportHeight: window.innerHeight,
  };
}

export function App() {
  const [view, setView] = useState<View>({ kind: "loading" });

  useEffect(() => {
    const host = bridge();
    if (!host) {
      setView({ kind: "empty", text: "Open Tarnwick from the desktop program." });
      return;
    }
    let live = true;
    (async () => {
      try {
        const projects = await host.call<ProjectReference[]>("list_projects");
        const first = projects[0];
        if (!first) {
          if (live) setView({ kind: "empty", text: "No projects yet." });
          return;
        }
        const snapshot = await host.call<ProjectSnapshot>("open_project", { projectId: first.id });
        if (live) setView({ kind: "project", snapshot });
      } catch (error) {
        if (live) setView({ kind: "failed", text: describe(error) });
      }
    })();
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    const host = bridge();
    if (!host || view.kind !== "project") return;
    const { project, sequence } = view.snapshot;
    const frame = requestAnimationFrame(() => {
      host.call("report_visible_ui", { probe: visibleProbe(project.id, sequence) }).catch(() => {});
    });
    return () => cancelAnimationFrame(frame);
  }, [view]);

  return (
    <main className="placeholder">
      <header className="placeholder-header">
        <h1>Tarnwick</h1>
        {view.kind === "project" && <span className="project-name">{view.snapshot.project.name}</span>}
      </header>
      {view.kind === "loading" && <p className="note">Loading…</p>}
      {view.kind === "empty" && <p className="note">{view.text}</p>}
      {view.kind === "failed" && <p className="note failed">{view.text}</p>}
      {view.kind === "project" && (
        <ul className="ticket-list">
          {view.snapshot.tickets.map((ticket) => (
            <li key={ticket.key} data-ticket-key={ticket.key} className={`ticket ${ticket.state}`}>
              <span className="ticket-key">{ticket.key}</span>
              <strong>{ticket.title ?? ""}</strong>
            </li>
          ))}
        </ul>
      )}
    </main>
  );
}
