// The side panel of one ticket: read from its file, every change written
// against the hash last read, and the user's drafts kept when the file
// changes underneath or goes away. The panel holds the state and the
// controller; its header, rail, main column and record draw from them.

import { useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { GrowingTextArea } from "../../components/growing-text-area";
import { PanelResizer } from "../../components/panel-resizer";
import { openAttachment, openTicketFile, revealAttachment } from "../../host/commands";
import { writeStore } from "../../store/write-store";
import type { AppError, TicketEdit, WriteResult } from "../../model/records";
import { isMarkLive, markPanelText, type ExternalMark } from "../../store/marks";
import { useProjectFacts } from "../../store/project-facts";
import { PanelMain } from "./panel-body";
import * as edits from "./panel-edits";
import { ConflictBanner, PanelHeader } from "./panel-header";
import { PanelProperties } from "./panel-properties";
import { unsavedLines, type PanelState } from "./panel-state";
import { useRecordTab } from "./panel-tabs";
import { BannerShown, danger, panelWrites, type PanelWrites } from "./panel-writes";
import type { AttachmentScope, AttachmentViewerProps, PanelPieces } from "./pieces";
import { RawFileView } from "./raw-file-view";
import { useScrollAnchor } from "./scroll-anchor";
import { useBannerPlace } from "./banner-place";
import { usePanelController, usePanelKeys } from "./use-panel-controller";

export interface TicketPanelProps {
  projectId: string;
  ticketKey: string;
  /** The project folder, the home folder written as "~". */
  projectPath: string;
  mark: ExternalMark | undefined;
  /** A new value: the ticket changed outside the page. */
  reloadSignal: number;
  /** A new value: the ticket's file went away. */
  removedSignal: number;
  heldConflict: { error: AppError; edit: TicketEdit } | undefined;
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

function PanelView(props: TicketPanelProps) {
  const { projectId, ticketKey, mark, pieces } = props;
  // The outside-change line says how long ago the change came: the panel is drawn on each tick.
  const { now } = useProjectFacts({ clock: true });
  const { state, stateRef, dispatch, controller } = usePanelController(props);
  const record = useRecordTab();
  const [retrying, setRetrying] = useState(false);
  const [viewed, setViewed] = useState<AttachmentViewerProps["attachment"] | undefined>(undefined);
  const [rawOpen, setRawOpen] = useState(true);
  const [statusOpen, setStatusOpen] = useState(false);
  const [priorityOpen, setPriorityOpen] = useState(false);
  const panelRef = useRef<HTMLElement>(null);
  // The body's scroll follows what the user looks at when an outside change
  // adds or removes rows above it.
  const [body, setBody] = useState<HTMLDivElement | null>(null);
  useScrollAnchor(body);

  useLayoutEffect(() => panelRef.current?.focus({ preventScroll: true }), []);
  usePanelKeys(props, () => stateRef.current.detail?.ticket !== undefined, {
    status: () => setStatusOpen(true),
    priority: () => setPriorityOpen(true),
  });

  const detail = state.detail;
  const ticket = detail?.ticket;
  const shown = state.missing === undefined && ticket !== undefined && detail !== undefined;
  const place = useBannerPlace(shown && state.conflict !== undefined, body, ticket);
  const liveMark = mark !== undefined && isMarkLive(mark, now) ? mark : undefined;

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

  const writes = panelWrites(controller, dispatch, () => stateRef.current);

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

  const header = (parsed: boolean) => (
    <PanelHeader
      ticketKey={ticketKey}
      archived={props.archived}
      parsed={parsed}
      diskIndicator={props.diskIndicator}
      onArchive={props.onArchive}
      onClose={props.onClose}
    />
  );

  // ---- A file that does not read ----
  const unreadable = props.degraded ? ticket === undefined : detail !== undefined && ticket === undefined;
  if (unreadable && state.missing === undefined) {
    if (!rawOpen) {
      return (
        <aside ref={panelRef} className="ticket-panel" aria-label={`Ticket ${ticketKey}`} tabIndex={-1}>
          {header(false)}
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
        onOpenInEditor={() => void openTicketFile(projectId, ticketKey).catch(danger)}
        onClose={() => setRawOpen(false)}
      />
    );
  }

  // Over a shown ticket the banner goes where it covers nothing the user
  // looks at (banner-place.ts); else it comes under the header.
  const banner = state.conflict !== undefined && (
    <ConflictBanner
      error={state.conflict.error}
      onReload={() => void controller.reload()}
      onKeepMine={() => void controller.keepMine()}
    />
  );

  return (
    <aside ref={panelRef} className="ticket-panel" aria-label={`Ticket ${ticketKey}`} tabIndex={-1}>
      <PanelResizer width={props.panelWidth} onChange={props.onPanelWidth} />
      {header(ticket !== undefined && state.missing === undefined)}
      <OutsideChangeStrip mark={liveMark} now={now} />
      {!shown && banner}
      {state.missing !== undefined ? (
        <MissingTicket
          state={state}
          missing={state.missing}
          onRead={() => void controller.read("open")}
          onClose={props.onClose}
        />
      ) : ticket === undefined || detail === undefined ? (
        <p className="panel-loading">Reading {ticketKey} from disk…</p>
      ) : (
        <>
          <PanelTitle ticketKey={ticketKey} title={ticket.title} draft={state.titleDraft} writes={writes} />
          <BannerShown.Provider value={state.conflict !== undefined}>
            <div ref={setBody} className="panel-body panel-columns">
              <PanelProperties
                projectId={projectId}
                ticketKey={ticketKey}
                ticket={ticket}
                detail={detail}
                state={state}
                liveMark={liveMark}
                scope={scope}
                pieces={pieces}
                controller={controller}
                writes={writes}
                statusOpen={statusOpen}
                onStatusOpen={setStatusOpen}
                priorityOpen={priorityOpen}
                onPriorityOpen={setPriorityOpen}
                onGoToComment={record.goToComment}
                banner={place === "rail" && banner}
              />
              <PanelMain
                ticketKey={ticketKey}
                ticket={ticket}
                state={state}
                liveMark={liveMark}
                scope={scope}
                pieces={pieces}
                controller={controller}
                writes={writes}
                tab={record.tab}
                markedEventId={record.markedEventId}
                onTab={record.pick}
                footBanner={place === "foot" && banner}
              />
            </div>
          </BannerShown.Provider>
        </>
      )}
      {viewed !== undefined && (
        <pieces.AttachmentViewer attachment={viewed} scope={scope} onClose={() => setViewed(undefined)} />
      )}
    </aside>
  );
}

/**
 * The line of the latest outside change. Its place is kept while the panel
 * is open, empty when there is nothing to say, so that the rows below do not
 * jump under the pointer each time a change comes or the user's own write
 * ends the mark.
 */
function OutsideChangeStrip({ mark, now }: { mark: ExternalMark | undefined; now: number }) {
  if (mark === undefined) return <div className="panel-acknowledgement idle" aria-hidden="true" />;
  const text = markPanelText(mark, now);
  return (
    <div
      className={mark.actorType === "unknown" ? "panel-acknowledgement unattributed" : "panel-acknowledgement"}
      title={text}
    >
      {text}
    </div>
  );
}

/**
 * The title: one row that grows. Enter leaves the field, Escape puts the
 * file's title back; leaving it sends a changed, non-blank title, and puts
 * the file's back otherwise.
 */
function PanelTitle(props: { ticketKey: string; title: string; draft: string; writes: PanelWrites }) {
  const { ticketKey, title, draft, writes } = props;
  const commit = () => {
    const next = draft.trim();
    if (next === "" || next === title) {
      writes.fields({ titleDraft: title });
      return;
    }
    writes.send(edits.titleEdit(ticketKey, next, title));
  };
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      event.currentTarget.blur();
    } else if (event.key === "Escape") {
      writes.fields({ titleDraft: title });
    }
  };
  return (
    <div className="panel-title-row">
      <GrowingTextArea
        className="panel-title"
        rows={1}
        aria-label="Title"
        value={draft}
        onChange={(event) => writes.fields({ titleDraft: event.target.value.replace(/\n/g, " ") })}
        onKeyDown={onKeyDown}
        onBlur={commit}
      />
    </div>
  );
}

/** The file went away: what the user had not saved is kept on screen, with a way to read again. */
function MissingTicket(props: { state: PanelState; missing: AppError; onRead: () => void; onClose: () => void }) {
  const lines = unsavedLines(props.state);
  return (
    <section className="missing-ticket-panel" role="alert">
      <h2>Ticket file is no longer available</h2>
      <p>{props.missing.message}</p>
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
        <button type="button" className="secondary small" onClick={props.onRead}>
          Try reading again
        </button>
        <button type="button" className="ghost small" onClick={props.onClose}>
          Close panel
        </button>
      </div>
    </section>
  );
}
