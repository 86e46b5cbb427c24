// The small form for a new ticket over the page: a title, a description that
// holds pasted and dropped files (the shell's uploads piece takes them),
// status, priority, labels and the project's properties. "Create more" keeps
// the form open, with the choices made, for the next ticket.

import { useLayoutEffect, useRef, useState, type RefObject } from "react";
import { ownSubmit } from "../../components/forms";
import { useKeysBeneath } from "../../components/keys-beneath";
import { GrowingTextArea } from "../../components/growing-text-area";
import { LabelPicker, type LabelDefiner } from "../../components/label-picker";
import { MenuSelect } from "../../components/menu-select";
import { priorityOptions, statusOptions } from "../../components/option-lists";
import { PropertyInput } from "../../components/property-input";
import { ThemeDot } from "../../components/theme-swatch";
import type { HeldFile } from "../../host/commands";
import type { LabelDefinitions } from "../../model/labels";
import { enabledProperties, PROPERTY_TEXTS } from "../../model/properties";
import type { Priority, PropertiesConfig, Status } from "../../model/records";
import { creationKeys, type CreationKeyPress } from "./form-keys";
import { HeldFileList, useHeldFiles } from "./held-files";
import type { CreatePieces } from "./pieces";
import { createRequest, withProperty, type CreateDraft, type NewTicket } from "./request";
import { chordText } from "../../model/chords";

export const DESCRIPTION_PLACEHOLDER = "What should happen? Agents read this before they start.";

export interface QuickCreateProps {
  projectName: string;
  projectTheme: string;
  /** Undefined until the project has loaded. */
  provisionalKey: string | undefined;
  labels: LabelDefinitions;
  properties: PropertiesConfig;
  today: number;
  definer?: LabelDefiner;
  pieces: CreatePieces;
  /** The draft the form starts from (the preset status and priority). */
  initial: CreateDraft;
  /** The files the form starts holding (those of a refused create). */
  initialFiles?: readonly HeldFile[];
  onCancel: () => void;
  onCreate: (request: NewTicket, options: { keepOpen: boolean; held: HeldFile[] }) => void;
  onOpenFull: (draft: CreateDraft) => void;
}

export function QuickCreate(props: QuickCreateProps) {
  const { projectName, projectTheme, provisionalKey, labels, properties, today, definer } = props;
  const { HeldUploads } = props.pieces;
  const [draft, setDraft] = useState(props.initial);
  const [createMore, setCreateMore] = useState(false);
  const titleRef = useRef<HTMLInputElement>(null);
  const descriptionRef = useRef<HTMLTextAreaElement>(null);
  const files = useHeldFiles(props.initialFiles);
  const canCreate = draft.title.trim() !== "" && provisionalKey !== undefined;

  useLayoutEffect(() => titleRef.current?.focus(), []);

  const create = () => {
    const request = createRequest(draft);
    if (request === null || !canCreate) return;
    props.onCreate(request, { keepOpen: createMore, held: files.held });
    if (createMore) {
      setDraft({ ...draft, title: "", description: "" });
      files.clear();
      titleRef.current?.focus();
    }
  };

  const onKeyDown = creationKeys(props.onCancel, create);
  const scrimRef = useRef<HTMLDivElement>(null);
  useModalFocus(scrimRef, titleRef, onKeyDown);

  return (
    // A press on the scrim does not cancel: what was typed goes only by Escape or "esc".
    <div className="modal-scrim" ref={scrimRef}>
      <form
        className="quick-create-modal"
        aria-label="Create a ticket"
        onSubmit={ownSubmit(create)}
        onKeyDown={onKeyDown}
      >
        <div className="eyebrow quick-create-context">
          <ThemeDot preset={projectTheme} />
          <span>{projectName}</span>
          <span aria-hidden="true"> · </span>
          <span className="mono">{provisionalKey ?? "opening…"}</span>
          <button
            type="button"
            className="ghost small quick-create-esc"
            aria-label="Close"
            tabIndex={-1}
            onClick={props.onCancel}
          >
            esc
          </button>
        </div>
        <input
          ref={titleRef}
          className="quick-create-title"
          aria-label="Title"
          placeholder="Ticket title"
          value={draft.title}
          onChange={(event) => setDraft({ ...draft, title: event.target.value })}
        />
        <HeldUploads
          ticketKey={provisionalKey}
          field={descriptionRef}
          value={draft.description}
          onChange={(description) => setDraft((current) => ({ ...current, description }))}
          hold={files.hold}
        >
          {(uploads) => (
            <>
              <div
                className={uploads.dragging ? "quick-create-drop dragging" : "quick-create-drop"}
                {...uploads.dropTarget}
              >
                <GrowingTextArea
                  areaRef={descriptionRef}
                  className="quick-create-description"
                  aria-label="Description"
                  placeholder={DESCRIPTION_PLACEHOLDER}
                  rows={3}
                  value={draft.description}
                  onChange={(event) => setDraft({ ...draft, description: event.target.value })}
                  onPaste={uploads.onPaste}
                />
                {uploads.dropLabel}
              </div>
              {uploads.uploadList}
            </>
          )}
        </HeldUploads>
        <HeldFileList files={files} />
        <div className="quick-create-meta">
          <MenuSelect
            label="Status"
            value={draft.status}
            options={statusOptions()}
            onChange={(id) => setDraft({ ...draft, status: id as Status })}
          />
          <MenuSelect
            label="Priority"
            value={draft.priority}
            options={priorityOptions()}
            onChange={(id) => setDraft({ ...draft, priority: id as Priority })}
          />
          <LabelPicker
            selected={draft.labels}
            definitions={labels}
            definer={definer}
            onToggle={(next) => setDraft((current) => ({ ...current, labels: next }))}
          />
        </div>
        {enabledProperties(properties).length > 0 && (
          <div className="quick-create-properties">
            {enabledProperties(properties).map((property) => (
              <div key={property} className="quick-create-property">
                <span className="property-name">{PROPERTY_TEXTS[property].field}</span>
                <PropertyInput
                  property={property}
                  properties={properties}
                  value={draft.properties[property]}
                  today={today}
                  onCommit={(value) => setDraft((current) => withProperty(current, property, value))}
                />
              </div>
            ))}
          </div>
        )}
        <div className="editor-footer">
          <button type="button" className="ghost" onClick={() => props.onOpenFull(draft)}>
            Open full editor →
          </button>
          <label className="create-more">
            <input type="checkbox" checked={createMore} onChange={(event) => setCreateMore(event.target.checked)} />
            Create more
          </label>
          <button type="submit" className="primary" disabled={!canCreate}>
            Create <kbd className="kbd-chip">{chordText("↵")}</kbd>
          </button>
        </div>
      </form>
    </div>
  );
}

/**
 * Nothing behind the form takes a key or the focus: a key pressed while the
 * focus is on the page beneath (left on the body by a right click on the
 * header, or given to a card by a write's request served after the form came
 * back) is the form's, Escape and ⌘↵ as inside it, Tab and any plain key
 * bringing the focus to the title; and the focus going to anything beneath
 * comes back to the title. Menus and pickers the form opens lie outside the
 * page's root, and keep their keys.
 */
function useModalFocus(
  scrimRef: RefObject<HTMLDivElement | null>,
  titleRef: RefObject<HTMLInputElement | null>,
  formKeys: (event: CreationKeyPress) => void,
) {
  const beneath = (target: Node): boolean => {
    const scrim = scrimRef.current;
    if (scrim === null || scrim.contains(target)) return false;
    if (target === document.body || target === document.documentElement) return true;
    const page = scrim.closest("#root") ?? scrim.parentElement;
    return page?.contains(target) === true;
  };
  useKeysBeneath(
    scrimRef,
    (event) => {
      const chord = event.metaKey || event.ctrlKey || event.altKey;
      if (event.key === "Escape" || (event.key === "Enter" && chord)) {
        formKeys(event);
        return true;
      }
      // Other chords are the page's (⌘K, ⌘Z, zoom), as from inside the form.
      if (chord) return false;
      event.preventDefault();
      titleRef.current?.focus();
      return true;
    },
    (target) => !beneath(target),
  );
  useLayoutEffect(() => {
    const onFocusIn = (event: FocusEvent) => {
      if (event.target instanceof Node && beneath(event.target)) titleRef.current?.focus();
    };
    document.addEventListener("focusin", onFocusIn);
    return () => document.removeEventListener("focusin", onFocusIn);
  }, []); // eslint-disable-line react-hooks/exhaustive-deps
}
