// The ticket panel's main column: the description (shown as Markdown, edited
// in place), the checklist with its count and progress, the record and the
// comment composer.
import { useEffect, useRef, type ReactNode, type RefObject } from "react";
import type { PendingFile } from "../../host/commands";
import type { Attachment, Ticket } from "../../model/records";
import { markGlyph, type ExternalMark } from "../../store/marks";
import { PanelChecklist } from "./panel-checklist";
import { Composer } from "./panel-composer";
import type { PanelController } from "./panel-controller";
import * as edits from "./panel-edits";
import type { PanelState } from "./panel-state";
import { PanelRecord, type RecordTab } from "./panel-tabs";
import { unsentNote, type PanelWrites } from "./panel-writes";
import type { AttachmentScope, PanelPieces } from "./pieces";

export interface PanelMainProps {
  ticketKey: string;
  ticket: Ticket;
  state: PanelState;
  /** The outside-change mark, while it lasts. */
  liveMark: ExternalMark | undefined;
  scope: AttachmentScope;
  pieces: PanelPieces;
  controller: PanelController;
  writes: PanelWrites;
  tab: RecordTab;
  markedEventId: string | undefined;
  onTab: (tab: RecordTab) => void;
  /** The conflict banner, when it goes at the column's foot, above the composer. */
  footBanner?: ReactNode;
}

export function PanelMain(props: PanelMainProps) {
  const { ticketKey, ticket, state, scope, pieces, controller } = props;
  const { send, fields } = props.writes;
  const upload = (file: PendingFile): Promise<Attachment> => controller.upload(file);
  const mainRef = useRef<HTMLDivElement>(null);
  useRevealPosted(mainRef, state.posting);

  const postComment = () => {
    const text = state.composerText.trim();
    if (text === "") return;
    send({ edit: { comment: text } }, () => {
      fields({ posting: text, composerText: "" });
      return () => fields({ posting: undefined, composerText: text });
    });
  };

  return (
    <div className="panel-main" ref={mainRef}>
      <DescriptionBlock {...props} upload={upload} />
      <ChecklistBlock {...props} />
      <PanelRecord
        ticketKey={ticketKey}
        ticket={ticket}
        posting={state.posting ?? state.conflict?.edit.comment}
        tab={props.tab}
        markedEventId={props.markedEventId}
        onTab={props.onTab}
        scope={scope}
        pieces={pieces}
        writes={props.writes}
      />
      <div className="panel-foot">
        {props.footBanner}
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
  );
}

function DescriptionBlock(props: PanelMainProps & { upload: (file: PendingFile) => Promise<Attachment> }) {
  const { ticketKey, ticket, state, scope, pieces } = props;
  const { send, fields } = props.writes;
  const buttonRef = useRef<HTMLButtonElement>(null);
  // After editing, the focus goes back to the button that opens the editor.
  const endEditing = () => {
    fields({ editing: false });
    requestAnimationFrame(() => buttonRef.current?.focus());
  };
  // The editor closed by "Keep mine" writing its draft: the banner's button
  // went with the focus, which comes to the same button as after a save.
  const wasEditing = useRef(state.editing);
  useEffect(() => {
    const lost = document.activeElement === null || document.activeElement === document.body;
    if (wasEditing.current && !state.editing && lost) buttonRef.current?.focus();
    wasEditing.current = state.editing;
  }, [state.editing]);
  return (
    <section className="panel-section description-block">
      <div className="section-head">
        <h3>Description</h3>
        {!state.editing && ticket.description.trim() !== "" && (
          <button
            ref={buttonRef}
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
            // While the banner shows, the draft stays in the editor: "Keep mine" writes it, "Reload file" drops it.
            if (state.conflict !== undefined) return;
            const text = state.descriptionDraft;
            endEditing();
            send(edits.descriptionEdit(ticketKey, text, ticket.description));
          }}
          onCancel={() => {
            fields({ descriptionDraft: ticket.description });
            endEditing();
          }}
          scope={scope}
          upload={props.upload}
        />
      ) : ticket.description.trim() === "" ? (
        <button
          ref={buttonRef}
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
  );
}

function ChecklistBlock(props: PanelMainProps) {
  const { ticketKey, ticket, state, liveMark, controller } = props;
  const { send, override, fields } = props.writes;
  const checklist = ticket.checklist;
  const order = state.overrides.order;
  const ordered =
    order !== undefined &&
    order.length === checklist.length &&
    checklist.every((item) => item.id !== undefined && order.includes(item.id))
      ? order.map((id) => checklist.find((item) => item.id === id)).filter((item) => item !== undefined)
      : checklist;
  const checks = state.overrides.checks ?? {};
  const checkedCount = checklist.filter((item) =>
    item.id !== undefined && item.id in checks ? checks[item.id] : item.checked,
  ).length;
  // Items an outside change checked take the accent of who changed them, while the mark lasts.
  const accent = liveMark !== undefined && state.newlyChecked.length > 0 ? `accent-${liveMark.actorType}` : undefined;
  return (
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
        markGlyph={liveMark === undefined ? undefined : markGlyph(liveMark)}
        accent={accent}
        addText={state.addText}
        onAddText={(text) => fields({ addText: text })}
        onAdd={(text) => controller.addItems([text])}
        onToggle={(item, checked) =>
          send(edits.checkEdit(ticketKey, item, checked), override({ checks: { ...checks, [item.id]: checked } }))
        }
        onRename={(item, text) =>
          send(edits.renameItemEdit(ticketKey, item, text)) ? undefined : unsentNote(ticketKey)
        }
        onRemove={(item) => send(edits.removeItemEdit(ticketKey, checklist, item.id))}
        onMove={(item, after, nextOrder) =>
          send(edits.moveItemEdit(ticketKey, checklist, item.id, after), override({ order: nextOrder }))
        }
      />
    </section>
  );
}

/**
 * A comment being posted is brought into view: its entry comes at the end of
 * the record, which may lie below the fold, under the composer that stays at
 * the foot of the panel. The panel scrolls just enough to show it above the
 * composer (its top first, when it is taller than the room there).
 */
function useRevealPosted(main: RefObject<HTMLDivElement | null>, posting: string | undefined) {
  useEffect(() => {
    if (posting === undefined) return;
    const entry = main.current?.querySelector(".timeline-entry.pending");
    const scroller = main.current?.closest(".panel-body");
    if (entry == null || scroller == null) return;
    const box = entry.getBoundingClientRect();
    const view = scroller.getBoundingClientRect();
    const composer = main.current?.querySelector(".panel-foot")?.getBoundingClientRect();
    const bottom = composer === undefined ? view.bottom : Math.min(view.bottom, composer.top);
    const below = box.bottom - bottom;
    if (below > 0) scroller.scrollTop += Math.min(below, box.top - view.top);
    else if (box.top < view.top) scroller.scrollTop -= view.top - box.top;
  }, [main, posting]);
}
