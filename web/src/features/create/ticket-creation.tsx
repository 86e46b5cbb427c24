// Creation as the shell shows it: quick create or the full editor, the draft
// carried from one to the other, and the question asked when the project on
// screen is no longer the one the ticket was started in.

import { useMemo, useState } from "react";
import { ConfirmDialog } from "../../components/confirm-dialog";
import type { LabelDefiner } from "../../components/label-picker";
import type { HeldFile } from "../../host/commands";
import type { Priority, ProjectReference, Status } from "../../model/records";
import { nextProvisionalKey } from "../../model/ticket-keys";
import { useAppStore } from "../../store/app-store";
import { useProjectFacts } from "../../store/project-facts";
import { sendCreate, type CreateOptions, type CreateShell } from "./create-flow";
import { CreatePanel } from "./create-panel";
import type { CreatePieces } from "./pieces";
import { QuickCreate } from "./quick-create";
import { draftOfRequest, emptyDraft, type CreateDraft, type NewTicket } from "./request";

export interface TicketCreationProps {
  mode: "quick" | "full";
  /**
   * The status and priority to start from, or the request of a refused
   * quick create to type on, with the files it held.
   */
  preset: { status?: Status; priority?: Priority; refused?: NewTicket; refusedFiles?: readonly HeldFile[] };
  /** The active project. */
  project: ProjectReference;
  definer: LabelDefiner;
  shell: CreateShell;
  /** The description editor and uploads the forms host. */
  pieces: CreatePieces;
  panelWidth: number | undefined;
  onPanelWidth: (width: number) => void;
  onClose: () => void;
  onMode: (mode: "quick" | "full") => void;
}

interface Waiting {
  request: NewTicket;
  options: CreateOptions;
}

function useProvisionalKey(project: ProjectReference): string | undefined {
  const tickets = useAppStore((state) => state.tickets);
  const loaded = useAppStore((state) => state.generation > 0 && state.activeProjectId === project.id);
  return useMemo(
    () => (loaded && project.reachable ? nextProvisionalKey(project.key, tickets) : undefined),
    [loaded, project.reachable, project.key, tickets],
  );
}

export function TicketCreation(props: TicketCreationProps) {
  const { mode, project, definer, shell, pieces } = props;
  const projects = useAppStore((state) => state.projects);
  const { today } = useProjectFacts();
  const provisionalKey = useProvisionalKey(project);
  // The project the view was opened in, and the draft quick create hands on.
  const [startedIn, setStartedIn] = useState(project.id);
  const [carried, setCarried] = useState<CreateDraft>(() =>
    props.preset.refused === undefined ? emptyDraft(props.preset) : draftOfRequest(props.preset.refused),
  );
  const [waiting, setWaiting] = useState<Waiting | null>(null);

  const create = (request: NewTicket, options: CreateOptions) => {
    if (project.id !== startedIn) {
      setWaiting({ request, options });
      return;
    }
    void sendCreate(request, options, shell);
  };

  const started = projects.find((known) => known.id === startedIn);

  return (
    <>
      {mode === "quick" ? (
        <QuickCreate
          projectName={project.name}
          projectTheme={project.theme}
          provisionalKey={provisionalKey}
          labels={project.labels}
          properties={project.properties}
          today={today}
          definer={definer}
          pieces={pieces}
          initial={carried}
          initialFiles={props.preset.refusedFiles}
          onCancel={props.onClose}
          onCreate={(request, { keepOpen, held }) =>
            create(request, { openPanel: false, keepOpen, held, reopenOnRefusal: true })
          }
          onOpenFull={(draft) => {
            setCarried(draft);
            props.onMode("full");
          }}
        />
      ) : (
        <CreatePanel
          provisionalKey={provisionalKey}
          labels={project.labels}
          properties={project.properties}
          today={today}
          definer={definer}
          pieces={pieces}
          initial={carried}
          panelWidth={props.panelWidth}
          onPanelWidth={props.onPanelWidth}
          onCancel={props.onClose}
          onCreate={(request, held) => create(request, { openPanel: true, keepOpen: false, held })}
        />
      )}
      {waiting !== null && (
        <ConfirmDialog
          title="The active project changed"
          tone="primary"
          confirmLabel={`Create in ${project.name}`}
          onCancel={() => setWaiting(null)}
          onConfirm={() => {
            const { request, options } = waiting;
            setWaiting(null);
            setStartedIn(project.id);
            void sendCreate(request, options, shell);
          }}
        >
          <p>
            This ticket was started in {started === undefined ? "another project" : <strong>{started.name}</strong>},
            and <strong>{project.name}</strong> is the project on screen now. Create it in{" "}
            <strong>{project.name}</strong>?
          </p>
          <p>
            It lands in <code>{project.rootPath}</code> as <code>{provisionalKey ?? "opening…"}</code>, the next key
            free in this project.
          </p>
        </ConfirmDialog>
      )}
    </>
  );
}
