// The full editor for a new ticket, in the ticket panel's place: everything
// quick create asks plus a checklist, and the new ticket's panel opens once
// it is written.

import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { GrowingTextArea } from "../../components/growing-text-area";
import { LabelPicker, type LabelDefiner } from "../../components/label-picker";
import { MenuSelect } from "../../components/menu-select";
import { priorityOptions, statusOptions } from "../../components/option-lists";
import { PanelResizer } from "../../components/panel-resizer";
import { PropertyInput } from "../../components/property-input";
import type { HeldFile } from "../../host/commands";
import type { LabelDefinitions } from "../../model/labels";
import { enabledProperties, PROPERTY_TEXTS } from "../../model/properties";
import type { Priority, PropertiesConfig, Status } from "../../model/records";
import { DraftChecklist, type DraftItem } from "./draft-checklist";
import { creationKeys } from "./form-keys";
import { HeldFileList, useHeldFiles } from "./held-files";
import type { CreatePieces } from "./pieces";
import { DESCRIPTION_PLACEHOLDER } from "./quick-create";
import { createRequest, withProperty, type CreateDraft, type NewTicket } from "./request";
import { chordText } from "../../model/chords";

export interface CreatePanelProps {
  provisionalKey: string | undefined;
  labels: LabelDefinitions;
  properties: PropertiesConfig;
  today: number;
  definer?: LabelDefiner;
  pieces: CreatePieces;
  initial: CreateDraft;
  panelWidth: number | undefined;
  onPanelWidth: (width: number) => void;
  onCancel: () => void;
  onCreate: (request: NewTicket, held: HeldFile[]) => void;
}

function MetaRow({ name, children }: { name: string; children: ReactNode }) {
  return (
    <>
      <span className="meta-name">{name}</span>
      <span className="meta-value">{children}</span>
    </>
  );
}

export function CreatePanel(props: CreatePanelProps) {
  const { provisionalKey, labels, properties, today, definer } = props;
  const { DescriptionEditor } = props.pieces;
  const [draft, setDraft] = useState(props.initial);
  const [checklist, setChecklist] = useState<DraftItem[]>([]);
  const titleRef = useRef<HTMLTextAreaElement>(null);
  const files = useHeldFiles();
  const canCreate = draft.title.trim() !== "" && provisionalKey !== undefined;

  useLayoutEffect(() => titleRef.current?.focus(), []);

  const create = () => {
    const request = createRequest(draft, checklist);
    if (request === null || !canCreate) return;
    props.onCreate(request, files.held);
  };

  const onKeyDown = creationKeys(props.onCancel, create);

  return (
    <aside
      className="ticket-panel create-panel"
      aria-label={provisionalKey === undefined ? "New ticket" : `New ticket ${provisionalKey}`}
      onKeyDown={onKeyDown}
    >
      <PanelResizer width={props.panelWidth} onChange={props.onPanelWidth} />
      <header className="panel-header">
        <span className="id-chip provisional mono">{provisionalKey ?? "opening…"}</span>
        <span className="provisional-mark">· new</span>
      </header>
      <div className="panel-body">
        <GrowingTextArea
          areaRef={titleRef}
          className="panel-title"
          rows={1}
          aria-label="Title"
          placeholder="Ticket title"
          value={draft.title}
          onChange={(event) => setDraft({ ...draft, title: event.target.value.replace(/\n/g, " ") })}
          onKeyDown={(event) => {
            if (event.key === "Enter" && !event.metaKey && !event.ctrlKey) event.preventDefault();
          }}
        />
        <div className="meta-grid">
          <MetaRow name="Status">
            <MenuSelect
              label="Status"
              value={draft.status}
              options={statusOptions()}
              onChange={(id) => setDraft({ ...draft, status: id as Status })}
            />
          </MetaRow>
          <MetaRow name="Priority">
            <MenuSelect
              label="Priority"
              value={draft.priority}
              options={priorityOptions()}
              onChange={(id) => setDraft({ ...draft, priority: id as Priority })}
            />
          </MetaRow>
          {enabledProperties(properties).map((property) => (
            <MetaRow key={property} name={PROPERTY_TEXTS[property].field}>
              <span className="meta-property">
                <PropertyInput
                  property={property}
                  properties={properties}
                  value={draft.properties[property]}
                  today={today}
                  onCommit={(value) => setDraft((current) => withProperty(current, property, value))}
                />
              </span>
            </MetaRow>
          ))}
          <MetaRow name="Labels">
            <LabelPicker
              selected={draft.labels}
              definitions={labels}
              definer={definer}
              onToggle={(next) => setDraft((current) => ({ ...current, labels: next }))}
            />
          </MetaRow>
        </div>
        <section className="panel-section">
          <div className="section-head">
            <h3>Description</h3>
          </div>
          <DescriptionEditor
            ticketKey={provisionalKey}
            value={draft.description}
            onChange={(description) => setDraft((current) => ({ ...current, description }))}
            placeholder={DESCRIPTION_PLACEHOLDER}
            hold={files.hold}
          />
          <HeldFileList files={files} />
        </section>
        <section className="panel-section">
          <div className="section-head">
            <h3>Checklist</h3>
          </div>
          <DraftChecklist items={checklist} onChange={setChecklist} />
        </section>
      </div>
      <footer className="editor-footer">
        <code>writes one ticket.md under .tarnwick/tickets/</code>
        <button type="button" className="ghost" onClick={props.onCancel}>
          Cancel <kbd className="kbd-chip">Esc</kbd>
        </button>
        <button type="button" className="primary" disabled={!canCreate} onClick={create}>
          Create ticket <kbd className="kbd-chip">{chordText("↵")}</kbd>
        </button>
      </footer>
    </aside>
  );
}
