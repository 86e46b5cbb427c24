// A ticket's history as a timeline: comments as conversation messages (or as
// one line each in the full activity list), every other recorded change as
// short sentences, the comment being sent at the end, and the user's own
// comments with their edit and delete buttons.
import { useDeferredValue, useEffect, useId, useRef, useState, type KeyboardEvent } from "react";
import { PriorityGlyph, StatusDot } from "../../components/badges";
import { MarkdownView, type AttachmentScope } from "../../components/markdown";
import type { RefusalNote } from "../../components/row-edit-form";
import type { LabelDefinitions } from "../../model/labels";
import type { ActivityEvent, ChecklistItem } from "../../model/records";
import { useAgesShown } from "../../store/shell-store";
import {
  actorLabel,
  eventLines,
  isMessage,
  isOwnComment,
  metaLine,
  shownBody,
  tileClass,
  tileGlyph,
  type ChangeGlyph,
} from "./wording";

export interface ActivityFeedProps {
  /** The events to show, in any order; they are listed by time, then id. */
  readonly events: readonly ActivityEvent[];
  /** The page clock, for the ages. */
  readonly now: number;
  /** The project's labels, for the names and colours of label changes. */
  readonly labels: LabelDefinitions;
  /** The ticket's current checklist, for the texts of checklist changes. */
  readonly checklist: readonly ChecklistItem[];
  /** The ticket's files, for the bodies' attachment links. */
  readonly scope: AttachmentScope;
  /** Comments show as one line each, without body or buttons (the Activity tab). */
  readonly commentsAsLines: boolean;
  /** The text of a comment being sent, shown after the last event. */
  readonly postingComment?: string;
  /** An event to scroll to and highlight. */
  readonly markedEventId?: string;
  /**
   * Saves a new text of one of the user's own comments. A note given back
   * says why it was not sent: the editor stays open with the draft and shows it.
   */
  readonly onEditComment?: (event: ActivityEvent, text: string) => RefusalNote | undefined | void;
  /** Deletes one of the user's own comments. */
  readonly onDeleteComment?: (event: ActivityEvent) => void;
}

// A long history draws this many entries with the panel and the rest in a
// render of their own just after, which the browser may interrupt: opening a
// ticket of a thousand events waits for none of them.
const FIRST_ENTRIES = 40;

function byTime(a: ActivityEvent, b: ActivityEvent): number {
  const at = Date.parse(a.occurredAt);
  const bt = Date.parse(b.occurredAt);
  if (at !== bt && !Number.isNaN(at) && !Number.isNaN(bt)) return at - bt;
  if (a.occurredAt !== b.occurredAt) return a.occurredAt < b.occurredAt ? -1 : 1;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

export function ActivityFeed(props: ActivityFeedProps) {
  const { events, commentsAsLines, postingComment, markedEventId } = props;
  const list = useRef<HTMLOListElement>(null);
  const sorted = [...events].sort(byTime);
  const deferred = useDeferredValue(sorted.length, Math.min(sorted.length, FIRST_ENTRIES));
  // An entry to scroll to must be there at once.
  const shown = markedEventId === undefined ? Math.min(deferred, sorted.length) : sorted.length;
  useAgesShown(sorted.length > 0);

  useEffect(() => {
    if (markedEventId === undefined) return;
    const entry = [...(list.current?.children ?? [])].find(
      (element) => element.getAttribute("data-event") === markedEventId,
    );
    entry?.scrollIntoView?.({ block: "center", behavior: "smooth" });
  }, [markedEventId]);

  return (
    <ol className="timeline" ref={list}>
      {sorted.slice(0, shown).map((event) => (
        <Entry key={event.id} event={event} {...props} />
      ))}
      {postingComment === undefined || shown < sorted.length ? null : commentsAsLines ? (
        <li className="timeline-entry change pending">
          <ul className="entry-changes">
            <li>
              <span className="change-glyph" aria-hidden="true">
                ❝
              </span>
              <strong className="change-actor">You</strong> commented
            </li>
          </ul>
          <div className="entry-meta change-meta">just now · posting</div>
        </li>
      ) : (
        <li className="timeline-entry message pending">
          <div className="entry-heading">
            <span className={tileClass({ type: "human" }, "You")} aria-hidden="true">
              •
            </span>
            <strong>You</strong>
            <span className="entry-meta">just now · posting</span>
          </div>
          <MarkdownView source={postingComment} scope={props.scope} headingOffset={3} className="markdown entry-body" />
        </li>
      )}
    </ol>
  );
}

function Entry({ event, ...props }: ActivityFeedProps & { readonly event: ActivityEvent }) {
  const [editing, setEditing] = useState(false);
  const label = actorLabel(event.actor);
  const agent = event.actor.type === "agent";
  const message = isMessage(event, props.commentsAsLines);
  const classes = ["timeline-entry", message ? "message" : "change"];
  if (agent) classes.push("agent");
  if (event.actor.type === "unknown") classes.push("unattributed");
  if (event.id === props.markedEventId) classes.push("reference-target");
  const meta = metaLine(event, props.now);
  const body = event.kind === "comment" && props.commentsAsLines ? "" : shownBody(event.body);
  const bodyView =
    body === "" ? null : (
      <MarkdownView source={body} scope={props.scope} headingOffset={3} className="markdown entry-body" />
    );
  const badge = agent ? <span className="agent-badge">AGENT</span> : null;

  if (!message) {
    const lines = eventLines(event, props.labels, props.checklist);
    return (
      <li className={classes.join(" ")} data-event={event.id}>
        <ul className="entry-changes">
          {lines.map((line, index) => (
            <li key={index} className={line.warn ? "warn" : undefined}>
              <Glyph glyph={line.glyph} />
              {index === 0 && !line.warn ? (
                <>
                  <strong className="change-actor">{label}</strong>
                  {badge}{" "}
                </>
              ) : null}
              {line.field === undefined ? null : (
                <>
                  <code>{line.field}</code>{" "}
                </>
              )}
              {line.text}
            </li>
          ))}
        </ul>
        <div className="entry-meta change-meta">{meta}</div>
        {bodyView}
      </li>
    );
  }

  const own = isOwnComment(event) && props.onEditComment !== undefined && props.onDeleteComment !== undefined;
  return (
    <li className={classes.join(" ")} data-event={event.id}>
      <div className="entry-heading">
        <span className={tileClass(event.actor, label)} aria-hidden="true">
          {tileGlyph(event.actor)}
        </span>
        <strong>{label}</strong>
        {badge}
        <span className="entry-meta">{meta}</span>
        {own && !editing ? (
          <span className="entry-actions">
            <button
              type="button"
              className="ghost small row-edit"
              aria-label="Edit your comment"
              title="Edit your comment"
              onClick={() => setEditing(true)}
            >
              <PencilGlyph />
            </button>
            <button
              type="button"
              className="ghost small row-remove"
              aria-label="Delete your comment"
              title="Delete your comment"
              onClick={() => props.onDeleteComment?.(event)}
            >
              ✕
            </button>
          </span>
        ) : null}
      </div>
      {editing ? (
        // The editor holds the comment as it reads, without the heading line
        // the file keeps above it; the store puts a new text under that line.
        <CommentEditForm
          text={shownBody(event.body)}
          onCancel={() => setEditing(false)}
          onSave={(text) => {
            if (text !== "" && text !== shownBody(event.body)) {
              const unsent = props.onEditComment?.(event, text);
              if (unsent !== undefined) return unsent;
            }
            setEditing(false);
            return undefined;
          }}
        />
      ) : (
        bodyView
      )}
    </li>
  );
}

function CommentEditForm({
  text,
  onCancel,
  onSave,
}: {
  readonly text: string;
  readonly onCancel: () => void;
  /** A note given back: the draft was not sent, and stays here with that note. */
  readonly onSave: (text: string) => RefusalNote | undefined;
}) {
  const [draft, setDraft] = useState(text);
  const [note, setNote] = useState<RefusalNote | undefined>(undefined);
  const noteId = useId();
  const save = () => setNote(onSave(draft.trim()));
  const field = useRef<HTMLTextAreaElement>(null);
  useEffect(() => field.current?.focus(), []);
  const rows = Math.min(12, Math.max(3, draft.split("\n").length + 1));
  const onKeyDown = (event: KeyboardEvent<HTMLFormElement>) => {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      onCancel();
    } else if (event.key === "Enter" && (event.metaKey || event.ctrlKey)) {
      event.preventDefault();
      event.stopPropagation();
      save();
    }
  };
  return (
    <form
      className="comment-edit-form"
      onKeyDown={onKeyDown}
      onSubmit={(event) => {
        event.preventDefault();
        save();
      }}
    >
      <textarea
        ref={field}
        className="comment-edit-field"
        aria-label="Edit your comment"
        rows={rows}
        value={draft}
        aria-describedby={note === undefined ? undefined : noteId}
        onChange={(event) => setDraft(event.target.value)}
      />
      {note !== undefined && (
        <p id={noteId} className="unsent-note" role="alert">
          {note}
        </p>
      )}
      <div className="comment-edit-actions">
        <button type="submit" className="primary small">
          Save
        </button>
        <button type="button" className="ghost small" onClick={onCancel}>
          Cancel
        </button>
      </div>
    </form>
  );
}

function Glyph({ glyph }: { readonly glyph: ChangeGlyph }) {
  switch (glyph.kind) {
    case "char":
      return (
        <span className="change-glyph" aria-hidden="true">
          {glyph.char}
        </span>
      );
    case "status":
      return <StatusDot status={glyph.status} small decorative />;
    case "priority":
      return <PriorityGlyph priority={glyph.priority} small decorative />;
    case "label":
      return <span className={`label-dot label-${glyph.color}`} aria-hidden="true" />;
  }
}

function PencilGlyph() {
  return (
    <svg viewBox="0 0 16 16" width="13" height="13" aria-hidden="true" focusable="false">
      <path
        d="M11 2.5 13.5 5 6 12.5H3.5V10z"
        fill="none"
        stroke="currentColor"
        strokeWidth="1.3"
        strokeLinejoin="round"
      />
    </svg>
  );
}
