// The ticket's record: the Activity and Comments tabs (the arrows move
// between them) over the feed, and the comment a file came with, which the
// rail's "go to the comment" shows and highlights for a moment.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import type { Ticket } from "../../model/records";
import * as edits from "./panel-edits";
import { unsentNote, type PanelWrites } from "./panel-writes";
import type { AttachmentScope, PanelPieces } from "./pieces";

export type RecordTab = "comments" | "activity";

/** How long the comment a file was added in stays highlighted after "go to the comment". */
const MARKED_COMMENT_MS = 2_400;

/**
 * The tab shown and the comment highlighted. Picking a tab lets the
 * highlight go at once; each go-to starts its own moment.
 */
export function useRecordTab(): {
  tab: RecordTab;
  markedEventId: string | undefined;
  pick: (tab: RecordTab) => void;
  goToComment: (eventId: string) => void;
} {
  const [tab, setTab] = useState<RecordTab>("comments");
  const [marked, setMarked] = useState<{ eventId: string } | undefined>(undefined);
  useEffect(() => {
    if (marked === undefined) return;
    const timer = setTimeout(() => setMarked(undefined), MARKED_COMMENT_MS);
    return () => clearTimeout(timer);
  }, [marked]);
  return {
    tab,
    markedEventId: marked?.eventId,
    pick: (next) => {
      setTab(next);
      setMarked(undefined);
    },
    goToComment: (eventId) => {
      setTab("comments");
      setMarked({ eventId });
    },
  };
}

export interface PanelRecordProps {
  ticketKey: string;
  ticket: Ticket;
  /** The comment being posted, shown as a pending entry. */
  posting: string | undefined;
  tab: RecordTab;
  markedEventId: string | undefined;
  onTab: (tab: RecordTab) => void;
  scope: AttachmentScope;
  pieces: PanelPieces;
  writes: PanelWrites;
}

export function PanelRecord(props: PanelRecordProps) {
  const { ticketKey, ticket, tab, pieces } = props;
  const { send } = props.writes;
  const comments = ticket.activity.filter((event) => event.kind === "comment").length;
  const posting = props.posting === undefined ? 0 : 1;
  return (
    <section className="panel-section record-block">
      <RecordTabs
        tab={tab}
        onTab={props.onTab}
        activityCount={ticket.activity.length + posting}
        commentCount={comments + posting}
      />
      <div id={`panel-tab-${tab}`} role="tabpanel" aria-labelledby={`tab-${tab}`} className="panel-tab-content">
        {tab === "activity" && ticket.historyIncomplete && (
          <p className="history-note">
            This ticket changed without a matching activity entry. The state stands; the history is incomplete.
          </p>
        )}
        <pieces.ActivityFeed
          ticket={ticket}
          tab={tab}
          posting={props.posting}
          markedEventId={props.markedEventId}
          scope={props.scope}
          onEditComment={(eventId, text) =>
            send(edits.editCommentEdit(ticketKey, ticket, eventId, text)) ? undefined : unsentNote(ticketKey)
          }
          onDeleteComment={(eventId) => send(edits.removeCommentEdit(ticketKey, ticket, eventId))}
        />
      </div>
    </section>
  );
}

function RecordTabs(props: {
  tab: RecordTab;
  onTab: (tab: RecordTab) => void;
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
