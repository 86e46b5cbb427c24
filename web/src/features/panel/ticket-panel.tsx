// The side panel of one ticket: read from its file, every change written
// against the hash last read, and the user's drafts kept when the file
// changes underneath or goes away.

import { useCallback, useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { GrowingTextArea } from "../../components/growing-text-area";
import { isTypingTarget } from "../../components/keys";
import { LabelPicker } from "../../components/label-picker";
import { MenuSelect } from "../../components/menu-select";
import { priorityOptions, statusOptions } from "../../components/option-lists";
import { PanelResizer } from "../../components/panel-resizer";
import { PropertyInput } from "../../components/property-input";
import { copyToClipboard } from "../../host/clipboard";
import {
  chooseFilesToAttach,
  openAttachment,
  openReference, openTicketFile, revealAttachment, revealReference,
  type PendingFile,
} from "../../host/commands";
import { conflictText, toAppError } from "../../host/errors";
import { writeStore } from "../../host/write-store";
import type { LabelDefinitions } from "../../model/labels";
import { enabledProperties, PROPERTY_TEXTS } from "../../model/properties";
import type { AppError, Attachment, Priority, PropertiesConfig, Status, TicketEdit, WriteResult } from "../../model/records";
import { isMarkLive, markGlyph, markPanelText, type ExternalMark } from "../../store/marks";
import { PanelController } from "./panel-controller";
import * as edits from "./panel-edits";
import { PanelChecklist } from "./panel-checklist";
import { INITIAL_PANEL, panelReducer, unsavedLines, type PanelAction, type PanelFields, type PanelState } from "./panel-state";
import type { AttachmentScope, AttachmentViewerProps, PanelPieces } from "./pieces";
import { RawFileView } from "./raw-file-view";

export interface TicketPanelProps {
  projectId: string;
  ticketKey: string;
  /** The project folder, the home folder written as "~". */
  projectPath: string;
  labels: LabelDefinitions;
  properties: PropertiesConfig;
  mark: ExternalMark | undefined;
  /** A new value: the ticket changed outside the page. */
  reloadSignal: number;
  /** A new value: the ticket's file went away. */
  removedSignal: number;
  heldConflict: { error: AppError; edit: TicketEdit } | undefined;
  now: number;
  today: number;
  archived: boolean;
  degraded: boolean;
  /** No palette, settings or creation form is open. */
  shortcutsLive: boolean;
  panelWidth: number | undefined;
  onPanelWidth: (width: number) => void;
  /** The disk indicator for this file. */
  diskIndicator?: ReactNode;
  pieces: PanelPieces;
  onClose: () => void;
  onArchive: (archived: boolean) => void;
  onWrite: (result: WriteResult) => void;
  onReparsed: () => void;
  onError: (error: AppError) => void;
}

/** A new ticket starts a new panel: nothing of the previous one's state, reads or drafts carries over. */
export function TicketPanel(props: TicketPanelProps) {
  return <PanelView key={`${props.projectId}/${props.ticketKey}`} {...props} />;
}

/** How long the comment a file was added in stays highlighted after "go to the comment". */
const MARKED_COMMENT_MS = 2_400;

const danger = (rejection: unknown) =>
  writeStore.getState().raise({ message: toAppError(rejection).message, tone: "danger" });

function useChanged<T>(value: T, onChange: (value: T) => void): void {
  const seen = useRef(value);
  useEffect(() => {
    if (Object.is(seen.current, value)) return;
    seen.current = value;
    onChange(value);
  });
}

function PanelView(props: TicketPanelProps) {
  const { projectId, ticketKey, labels, properties, mark, now, pieces } = props;
  const [state, reactDispatch] = useReducer(panelReducer, INITIAL_PANEL);
  const stateRef = useRef<PanelState>(state);
  stateRef.current = state;
  // The controller goes straight on from a read to the next write (queued
  // checklist items, say), before React renders again: the ref follows each
  // action at once, so that the write names the hash that read gave.
  const dispatch = useCallback((action: PanelAction) => {
    stateRef.current = panelReducer(stateRef.current, action);
    reactDispatch(action);
  }, []);
  const [tab, setTab] = useState<"comments" | "activity">("comments");
  // The comment the rail's "go to comment" asked for, highlighted for a
  // moment; picking a tab lets it go sooner. Each go-to starts its own moment.
  const [marked, setMarked] = useState<{ eventId: string } | undefined>(undefined);
  useEffect(() => {
    if (marked === undefined) return;
    const timer = setTimeout(() => setMarked(undefined), MARKED_COMMENT_MS);
    return () => clearTimeout(timer);
  }, [marked]);
  const markedEventId = marked?.eventId;
  const [retrying, setRetrying] = useState(false);
  const [viewed, setViewed] = useState<AttachmentViewerProps["attachment"] | undefined>(undefined);
  const [rawOpen, setRawOpen] = useState(true);
  const [statusOpen, setStatusOpen] = useState(false);
  const [priorityOpen, setPriorityOpen] = useState(false);
  const panelRef = useRef<HTMLElement>(null);
  const descriptionButtonRef = useRef<HTMLButtonElement>(null);

  const deps = {
    projectId,
    ticketKey,
    dispatch,
    state: () => stateRef.current,
    onWrite: props.onWrite,
    onError: props.onError,
  };
  const controllerRef = useRef<PanelController | null>(null);
  controllerRef.current ??= new PanelController(deps);
  const controller = controllerRef.current;
  controller.update(deps);

  useLayoutEffect(() => panelRef.current?.focus({ preventScroll: true }), []);
  useEffect(() => {
    void controller.open();
    return () => controller.close();
  }, [controller]);
  useChanged(props.reloadSignal, () => void controller.read("external"));
  useChanged(props.removedSignal, () => dispatch({ type: "removed", key: ticketKey }));

  // A conflict handed over by the shell is taken once.
  const takenConflict = useRef<AppError | undefined>(undefined);
  useEffect(() => {
    const held = props.heldConflict;
    if (held === undefined || takenConflict.current === held.error) return;
    takenConflict.current = held.error;
    controller.holdConflict(held.error, held.edit);
  }, [props.heldConflict, controller]);

  // Escape closes the panel unless an inner control kept the key; S and P open the selects.
  const liveRef = useRef(props);
  liveRef.current = props;
  useEffect(() => {
    const onKey = (event: globalThis.KeyboardEvent) => {
      const live = liveRef.current;
      if (!live.shortcutsLive || event.defaultPrevented) return;
      if (event.key === "Escape") {
        live.onClose();
        return;
      }
      if (event.metaKey || event.ctrlKey || event.altKey || isTypingTarget(event.target)) return;
      if (stateRef.current.detail?.ticket === undefined) return;
      if (event.key === "s" || event.key === "S") {
        event.preventDefault();
        setStatusOpen(true);
      } else if (event.key === "p" || event.key === "P") {
        event.preventDefault();
        setPriorityOpen(true);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const detail = state.detail;
  const ticket = detail?.ticket;
  const markLive = mark !== undefined && isMarkLive(mark, now);

  const scope: AttachmentScope = useMemo(
    () => ({
      projectId,
      ticketKey,
      attachments: ticket?.attachments ?? [],
      missingAttachments: detail?.missingAttachments ?? [],
      orphanAttachments: detail?.orphanAttachments ?? [],
      unopenableAttachments: detail?.unopenableAttachments ?? [],
      view: setViewed,
      open: (attachment) => void openAttachment(projectId, ticketKey, attachment.file).catch(danger),
      reveal: (attachment) => void revealAttachment(projectId, ticketKey, attachment.file).catch(danger),
    }),
    [projectId, ticketKey, ticket, detail],
  );

  const fields = (change: PanelFields) => dispatch({ type: "fields", fields: change });

  const openInEditor = () => void openTicketFile(projectId, ticketKey).catch(danger);

  const retryParse = async () => {
    if (retrying) return;
    setRetrying(true);
    const read = await controller.read("open");
    setRetrying(false);
    if (read?.ticket !== undefined) {
      writeStore.getState().raise({ message: `${ticketKey} parsed`, tone: "default" });
      props.onReparsed();
    } else if (read !== undefined) {
      writeStore.getState().raise({ message: `${ticketKey} still does not parse`, tone: "danger" });
    }
  };

  // ---- A file that does not read ----
  const unreadable = props.degraded ? ticket === undefined : detail !== undefined && ticket === undefined;
  if (unreadable && state.missing === undefined) {
    if (!rawOpen) {
      return (
        <aside ref={panelRef} className="ticket-panel" aria-label={`Ticket ${ticketKey}`} tabIndex={-1}>
          <PanelHeader {...props} parsed={false} />
          <div className="panel-body">
            <p className="panel-loading">{ticketKey} does not parse.</p>
            <button type="button" className="secondary small" onClick={() => setRawOpen(true)}>
              Show raw file
            </button>
          </div>
        </aside>
      );
    }
    return (
      <RawFileView
        ticketKey={ticketKey}
        projectPath={props.projectPath}
        relativePath={detail?.relativePath ?? `.tarnwick/tickets/${ticketKey}/ticket.md`}
        detail={detail}
        retrying={retrying}
        onRetry={() => void retryParse()}
        onOpenInEditor={openInEditor}
        onClose={() => setRawOpen(false)}
      />
    );
  }

  const send = (change: edits.PanelEdit | undefined, apply?: () => (() => void) | void) => {
    if (change !== undefined) void controller.send(change, { apply });
  };
  const override = (overrides: PanelState["overrides"]) => () => {
    const before = stateRef.current.overrides;
    dispatch({ type: "override", overrides });
    return () => dispatch({ type: "override", overrides: Object.fromEntries(Object.keys(overrides).map((key) => [key, before[key as keyof typeof before]])) });
  };

  const commitTitle = () => {
    if (ticket === undefined) return;
    const title = state.titleDraft.trim();
    if (title === "" || title === ticket.title) {
      fields({ titleDraft: ticket.title });
      return;
    }
    send(edits.titleEdit(ticketKey, title, ticket.title));
  };

  const onTitleKey = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      event.currentTarget.blur();
    } else if (event.key === "Escape") {
      fields({ titleDraft: ticket?.title ?? "" });
    }
  };

  const status = state.overrides.status ?? ticket?.status ?? "todo";
  const priority = state.overrides.priority ?? ticket?.priority ?? "none";
  const labelList = state.overrides.labels ?? ticket?.labels ?? [];
  const checklist = ticket?.checklist ?? [];
  const order = state.overrides.order;
  const ordered =
    order !== undefined && order.length === checklist.length && checklist.every((item) => item.id !== undefined && order.includes(item.id))
      ? order.map((id) => checklist.find((item) => item.id === id)).filter((item) => item !== undefined)
      : checklist;
  const checks = state.overrides.checks ?? {};
  const checkedCount = checklist.filter((item) => (item.id !== undefined && item.id in checks ? checks[item.id] : item.checked)).length;
  const comments = ticket?.activity.filter((event) => event.kind === "comment").length ?? 0;
  const posting = state.posting === undefined ? 0 : 1;
  const accent = markLive && state.newlyChecked.length > 0 ? `accent-${mark.actorType}` : undefined;

  const upload = (file: PendingFile): Promise<Attachment> => controller.upload(file);

  const postComment = () => {
    const text = state.composerText.trim();
    if (text === "") return;
    send({ edit: { comment: text } }, () => {
      fields({ posting: text, composerText: "" });
      return () => fields({ posting: undefined, composerText: text });
    });
  };

  const endEditing = () => {
    fields({ editing: false });
    requestAnimationFrame(() => descriptionButtonRef.current?.focus());
  };

  const lines = unsavedLines(state);

  return (
    <aside ref={panelRef} className="ticket-panel" aria-label={`Ticket ${ticketKey}`} tabIndex={-1}>
      <PanelResizer width={props.panelWidth} onChange={props.onPanelWidth} />
      <PanelHeader {...props} parsed={ticket !== undefined} />
      {mark !== undefined && markLive && (
        <div className={mark.actorType === "unknown" ? "panel-acknowledgement unattributed" : "panel-acknowledgement"}>
          {markPanelText(mark, now)}
        </div>
      )}
      {state.conflict !== undefined && (
        <ConflictBanner
          error={state.conflict.error}
          onReload={() => void controller.reload()}
          onKeepMine={() => void controller.keepMine()}
        />
      )}
      {state.missing !== undefined ? (
        <section className="missing-ticket-panel" role="alert">
          <h2>Ticket file is no longer available</h2>
          <p>{state.missing.message}</p>
          {lines.length > 0 && (
            <div className="missing-draft">
              <h3>Unsaved draft kept in this panel</h3>
              {lines.map((line) =>
                line.preformatted === true ? (
                  <pre key={line.label}>{line.text}</pre>
                ) : (
                  <p key={line.label}>
                    {line.label}: {line.text}
                  </p>
                ),
              )}
            </div>
          )}
          <div className="missing-actions">
            <button type="button" className="secondary small" onClick={() => void controller.read("open")}>
              Try reading again
            </button>
            <button type="button" className="ghost small" onClick={props.onClose}>
              Close panel
            </button>
          </div>
        </section>
      ) : ticket === undefined || detail === undefined ? (
        <p className="panel-loading">Reading {ticketKey} from disk…</p>
      ) : (
        <>
          <div className="panel-title-row">
            <GrowingTextArea
              className="panel-title"
              rows={1}
              aria-label="Title"
              value={state.titleDraft}
              onChange={(event) => fields({ titleDraft: event.target.value.replace(/\n/g, " ") })}
              onKeyDown={onTitleKey}
              onBlur={commitTitle}
            />
          </div>
          <div className="panel-body panel-columns">
            <div className="panel-rail">
              <RailRow name="Status">
                <MenuSelect
                  label="Status"
                  value={status}
                  options={statusOptions()}
                  open={statusOpen}
                  onOpenChange={setStatusOpen}
                  onChange={(id) => {
                    const next = id as Status;
                    if (next !== ticket.status) send(edits.statusEdit(ticketKey, next, ticket.status), override({ status: next }));
                  }}
                />
              </RailRow>
              <RailRow name="Priority">
                <MenuSelect
                  label="Priority"
                  value={priority}
                  options={priorityOptions()}
                  open={priorityOpen}
                  onOpenChange={setPriorityOpen}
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
                    today={props.today}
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
              <pieces.AttachmentsRail
                detail={detail}
                ticket={ticket}
                scope={scope}
                open={state.referencesOpen}
                onToggle={() => fields({ referencesOpen: !state.referencesOpen })}
                acknowledged={markLive ? state.acknowledged : []}
                landed={state.landed}
                markClass={markLive ? mark.actorType : undefined}
                now={now}
                onRemoveAttachment={(id) => send(edits.removeAttachmentEdit(ticketKey, ticket, id))}
                onRemoveReference={(id) => send(edits.removeReferenceEdit(ticketKey, ticket, id))}
                onReattach={(file, name) => void controller.reattach(file, name)}
                onAddReference={() => void controller.addReference()}
                onAttachFiles={() => void attachChosenFiles(controller, ticketKey)}
                onOpenReference={(id) => void openReference(projectId, ticketKey, id).catch(danger)}
                onRevealReference={(id) => void revealReference(projectId, ticketKey, id).catch(danger)}
                onGoToComment={(eventId) => {
                  setTab("comments");
                  setMarked({ eventId });
                }}
              />
            </div>
            <div className="panel-main">
              <section className="panel-section description-block">
                <div className="section-head">
                  <h3>Description</h3>
                  {!state.editing && ticket.description.trim() !== "" && (
                    <button
                      ref={descriptionButtonRef}
                      type="button"
                      className="ghost small"
                      aria-label="Edit description"
                      onClick={() => fields({ editing: true, descriptionDraft: ticket.description })}
                    >
                      ✎ Edit
                    </button>
                  )}
                </div>
                {state.editing ? (
                  <pieces.DescriptionEditor
                    ticketKey={ticketKey}
                    value={state.descriptionDraft}
                    onChange={(text) => fields({ descriptionDraft: text })}
                    canSave={state.descriptionDraft.trim() !== ticket.description.trim()}
                    onSave={() => {
                      const text = state.descriptionDraft;
                      endEditing();
                      send(edits.descriptionEdit(ticketKey, text, ticket.description));
                    }}
                    onCancel={() => {
                      fields({ descriptionDraft: ticket.description });
                      endEditing();
                    }}
                    scope={scope}
                    upload={upload}
                  />
                ) : ticket.description.trim() === "" ? (
                  <button
                    ref={descriptionButtonRef}
                    type="button"
                    className="description-view empty"
                    onClick={() => fields({ editing: true, descriptionDraft: "" })}
                  >
                    Add a description
                  </button>
                ) : (
                  <div className="description-view">
                    <pieces.DescriptionView markdown={ticket.description} scope={scope} />
                  </div>
                )}
              </section>
              <section className="panel-section checklist-block">
                <div className="section-head">
                  <h3>Checklist</h3>
                  {checklist.length > 0 && (
                    <span className={accent === undefined ? "checklist-count" : `checklist-count ${accent}`}>
                      {checkedCount}/{checklist.length}
                    </span>
                  )}
                </div>
                {checklist.length > 0 && (
                  <div className={accent === undefined ? "checklist-progress" : `checklist-progress ${accent}`}>
                    <span style={{ width: `${(checkedCount / checklist.length) * 100}%` }} />
                  </div>
                )}
                <PanelChecklist
                  items={ordered}
                  checks={checks}
                  newlyChecked={state.newlyChecked}
                  markGlyph={markLive ? markGlyph(mark) : undefined}
                  accent={accent}
                  addText={state.addText}
                  onAddText={(text) => fields({ addText: text })}
                  onAdd={(text) => controller.addItems([text])}
                  onToggle={(item, checked) =>
                    send(edits.checkEdit(ticketKey, item, checked), override({ checks: { ...checks, [item.id]: checked } }))
                  }
                  onRename={(item, text) => send(edits.renameItemEdit(ticketKey, item, text))}
                  onRemove={(item) => send(edits.removeItemEdit(ticketKey, checklist, item.id))}
                  onMove={(item, after, nextOrder) =>
                    send(edits.moveItemEdit(ticketKey, checklist, item.id, after), override({ order: nextOrder }))
                  }
                />
              </section>
              <section className="panel-section record-block">
                <RecordTabs
                  tab={tab}
                  onTab={(next) => {
                    setTab(next);
                    setMarked(undefined);
                  }}
                  activityCount={ticket.activity.length + posting}
                  commentCount={comments + posting}
                />
                <div
                  id={`panel-tab-${tab}`}
                  role="tabpanel"
                  aria-labelledby={`tab-${tab}`}
                  className="panel-tab-content"
                >
                  {tab === "activity" && ticket.historyIncomplete && (
                    <p className="history-note">
                      This ticket changed without a matching activity entry. The state stands; the history is incomplete.
                    </p>
                  )}
                  <pieces.ActivityFeed
                    ticket={ticket}
                    tab={tab}
                    posting={state.posting}
                    markedEventId={markedEventId}
                    scope={scope}
                    now={now}
                    labels={labels}
                    onEditComment={(eventId, text) => send(edits.editCommentEdit(ticketKey, ticket, eventId, text))}
                    onDeleteComment={(eventId) => send(edits.removeCommentEdit(ticketKey, ticket, eventId))}
                  />
                </div>
              </section>
              <Composer
                ticketKey={ticketKey}
                Uploads={pieces.ComposerUploads}
                text={state.composerText}
                onText={(text) => fields({ composerText: text })}
                onSubmit={postComment}
                upload={upload}
              />
            </div>
          </div>
        </>
      )}
      {viewed !== undefined && (
        <pieces.AttachmentViewer attachment={viewed} scope={scope} onClose={() => setViewed(undefined)} />
      )}
    </aside>
  );
}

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

function RailRow({ name, children }: { name: string; children: ReactNode }) {
  return (
    <div className="rail-row">
      <span className="rail-label">{name}</span>
      <span className="rail-value">{children}</span>
    </div>
  );
}

function PanelHeader(props: TicketPanelProps & { parsed: boolean }) {
  const { ticketKey, archived, parsed } = props;
  const path = `.tarnwick/tickets/${ticketKey}/ticket.md`;
  return (
    <header className="panel-header">
      <button
        type="button"
        className="id-chip"
        aria-label={`Copy ${ticketKey}`}
        title={`Copy ${ticketKey}`}
        onClick={() => void copyToClipboard(ticketKey, `${ticketKey} copied`, `Could not copy ${ticketKey}`)}
      >
        {ticketKey}
      </button>
      <span className="path-chip plain" title={path}>
        {path.replace(/^\.tarnwick\//, "")}
      </span>
      {props.diskIndicator}
      <span className="panel-header-actions">
        {archived && <span className="archived-chip">archived</span>}
        {parsed && (
          <button type="button" className="ghost small" onClick={() => props.onArchive(!archived)}>
            {archived ? "Unarchive" : "Archive"}
          </button>
        )}
        <button type="button" className="ghost small" aria-label="Close ticket" onClick={props.onClose}>
          ✕
        </button>
      </span>
    </header>
  );
}

export interface ConflictBannerProps {
  error: AppError;
  onReload: () => void;
  onKeepMine: () => void;
}

export function ConflictBanner({ error, onReload, onKeepMine }: ConflictBannerProps) {
  return (
    <div className="conflict-banner" role="alert">
      <strong>⚠ Changed on disk while you were editing</strong>
      <p>{conflictText(error)}</p>
      <div className="conflict-actions">
        <button type="button" className="secondary small" onClick={onReload}>
          Reload file
        </button>
        <button type="button" className="ghost small" onClick={onKeepMine}>
          Keep mine
        </button>
      </div>
      <p className="conflict-note">
        Reload discards your draft. Keep mine writes your version over the newer file and records the change.
      </p>
    </div>
  );
}

function RecordTabs(props: {
  tab: "comments" | "activity";
  onTab: (tab: "comments" | "activity") => void;
  activityCount: number;
  commentCount: number;
}) {
  const tabs = [
    { id: "activity" as const, label: "Activity", count: props.activityCount },
    { id: "comments" as const, label: "Comments", count: props.commentCount },
  ];
  const refs = useRef<(HTMLButtonElement | null)[]>([]);
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") return;
    event.preventDefault();
    const at = tabs.findIndex((tab) => tab.id === props.tab);
    const next = (at + (event.key === "ArrowRight" ? 1 : -1) + tabs.length) % tabs.length;
    const target = tabs[next];
    if (target === undefined) return;
    props.onTab(target.id);
    refs.current[next]?.focus();
  };
  return (
    <div className="panel-tabs" role="tablist" aria-label="Ticket record" onKeyDown={onKeyDown}>
      {tabs.map((tab, index) => (
        <button
          key={tab.id}
          ref={(element) => {
            refs.current[index] = element;
          }}
          id={`tab-${tab.id}`}
          type="button"
          role="tab"
          className="panel-tab"
          aria-selected={props.tab === tab.id}
          aria-controls={`panel-tab-${tab.id}`}
          tabIndex={props.tab === tab.id ? 0 : -1}
          onClick={() => props.onTab(tab.id)}
        >
          {tab.label} <span className="panel-tab-count">{tab.count}</span>
        </button>
      ))}
    </div>
  );
}

function Composer(props: {
  ticketKey: string;
  Uploads: PanelPieces["ComposerUploads"];
  text: string;
  onText: (text: string) => void;
  onSubmit: () => void;
  upload: (file: PendingFile) => Promise<Attachment>;
}) {
  const { Uploads } = props;
  const field = useRef<HTMLTextAreaElement>(null);
  return (
    <Uploads ticketKey={props.ticketKey} field={field} value={props.text} onChange={props.onText} upload={props.upload}>
      {(uploads) => {
        // A comment waits for its files: posting before their links land would lose them.
        const submit = () => {
          if (!uploads.pending) props.onSubmit();
        };
        return (
          <form
            className={uploads.dragging ? "composer drop-active" : "composer"}
            onSubmit={(event) => {
              event.preventDefault();
              submit();
            }}
            {...uploads.dropTarget}
          >
            <span className="actor-tile" aria-hidden="true">
              •
            </span>
            <GrowingTextArea
              areaRef={field}
              className="composer-input"
              rows={1}
              aria-label="Comment"
              placeholder="Leave a comment… ⌘↵ to post"
              value={props.text}
              onChange={(event) => props.onText(event.target.value)}
              onPaste={uploads.onPaste}
              onKeyDown={(event) => {
                if (event.key === "Enter" && (event.metaKey || event.ctrlKey)) {
                  event.preventDefault();
                  submit();
                }
              }}
            />
            {uploads.status}
            <div className="composer-actions">
              {uploads.toolbar}
              {props.text.trim() !== "" && (
                <button type="submit" className="secondary small">
                  Comment
                </button>
              )}
            </div>
          </form>
        );
      }}
    </Uploads>
  );
}
