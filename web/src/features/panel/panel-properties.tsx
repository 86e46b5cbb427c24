// The ticket panel's rail: status and priority (S and P open them), the
// enabled properties, the labels, and the attachments and references.
import type { ReactNode } from "react";
import { LabelPicker } from "../../components/label-picker";
import { MenuSelect } from "../../components/menu-select";
import { priorityOptions, statusOptions } from "../../components/option-lists";
import { PropertyInput } from "../../components/property-input";
import { chooseFilesToAttach, openReference, revealReference } from "../../host/commands";
import { enabledProperties, PROPERTY_TEXTS } from "../../model/properties";
import type { Priority, Status, Ticket, TicketDetail } from "../../model/records";
import type { ExternalMark } from "../../store/marks";
import { useProjectFacts } from "../../store/project-facts";
import type { PanelController } from "./panel-controller";
import * as edits from "./panel-edits";
import type { PanelState } from "./panel-state";
import { danger, type PanelWrites } from "./panel-writes";
import type { AttachmentScope, PanelPieces } from "./pieces";

export interface PanelPropertiesProps {
  projectId: string;
  ticketKey: string;
  ticket: Ticket;
  detail: TicketDetail;
  state: PanelState;
  /** The outside-change mark, while it lasts. */
  liveMark: ExternalMark | undefined;
  scope: AttachmentScope;
  pieces: PanelPieces;
  controller: PanelController;
  writes: PanelWrites;
  statusOpen: boolean;
  onStatusOpen: (open: boolean) => void;
  priorityOpen: boolean;
  onPriorityOpen: (open: boolean) => void;
  onGoToComment: (eventId: string) => void;
  /**
   * The conflict banner, while it shows: drawn under the rail's rows, but
   * first in the order of the keys and of reading, as right after the title.
   */
  banner?: ReactNode;
}

function RailRow({ name, children }: { name: string; children: ReactNode }) {
  return (
    <div className="rail-row">
      <span className="rail-label">{name}</span>
      <span className="rail-value">{children}</span>
    </div>
  );
}

export function PanelProperties(props: PanelPropertiesProps) {
  const { projectId, ticketKey, ticket, state, liveMark, controller } = props;
  const { labels, properties, today } = useProjectFacts();
  const { send, override, fields } = props.writes;
  const status = state.overrides.status ?? ticket.status;
  const priority = state.overrides.priority ?? ticket.priority;
  const labelList = state.overrides.labels ?? ticket.labels;
  return (
    <div className="panel-rail">
      {props.banner}
      <RailRow name="Status">
        <MenuSelect
          label="Status"
          value={status}
          options={statusOptions()}
          open={props.statusOpen}
          onOpenChange={props.onStatusOpen}
          onChange={(id) => {
            const next = id as Status;
            if (next !== ticket.status)
              send(edits.statusEdit(ticketKey, next, ticket.status), override({ status: next }));
          }}
        />
      </RailRow>
      <RailRow name="Priority">
        <MenuSelect
          label="Priority"
          value={priority}
          options={priorityOptions()}
          open={props.priorityOpen}
          onOpenChange={props.onPriorityOpen}
          onChange={(id) => {
            const next = id as Priority;
            if (next !== ticket.priority) {
              send(edits.priorityEdit(ticketKey, next, ticket.priority), override({ priority: next }));
            }
          }}
        />
      </RailRow>
      {enabledProperties(properties).map((property) => (
        <RailRow key={property} name={PROPERTY_TEXTS[property].field}>
          <PropertyInput
            property={property}
            properties={properties}
            value={ticket[property]}
            today={today}
            onCommit={(value) => send(edits.propertyEdit(ticketKey, property, value, ticket[property]))}
          />
        </RailRow>
      ))}
      <RailRow name="Labels">
        <LabelPicker
          selected={labelList}
          definitions={labels}
          onToggle={(next, slug) =>
            send(edits.labelsEdit(ticketKey, next, ticket.labels, slug, labels), override({ labels: next }))
          }
        />
      </RailRow>
      <props.pieces.AttachmentsRail
        detail={props.detail}
        ticket={ticket}
        scope={props.scope}
        open={state.referencesOpen}
        onToggle={() => fields({ referencesOpen: !state.referencesOpen })}
        acknowledged={liveMark === undefined ? [] : state.acknowledged}
        landed={state.landed}
        markClass={liveMark?.actorType}
        onRemoveAttachment={(id) => send(edits.removeAttachmentEdit(ticketKey, ticket, id))}
        onRemoveReference={(id) => send(edits.removeReferenceEdit(ticketKey, ticket, id))}
        onReattach={(file, name) => void controller.reattach(file, name)}
        onAddReference={() => void controller.addReference()}
        onAttachFiles={() => void attachChosenFiles(controller, ticketKey)}
        onOpenReference={(id) => void openReference(projectId, ticketKey, id).catch(danger)}
        onRevealReference={(id) => void revealReference(projectId, ticketKey, id).catch(danger)}
        onGoToComment={props.onGoToComment}
      />
    </div>
  );
}

/** "Attach a file…": the files chosen in the dialog, uploaded one after the other; a failure goes on with the next. */
async function attachChosenFiles(controller: PanelController, ticketKey: string): Promise<void> {
  let chosen;
  try {
    chosen = await chooseFilesToAttach(ticketKey);
  } catch (rejection) {
    danger(rejection);
    return;
  }
  for (const file of chosen) {
    try {
      await controller.upload({ kind: "chosen", chosen: file });
    } catch (rejection) {
      danger(rejection);
    }
  }
}
