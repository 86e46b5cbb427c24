// The pieces the ticket panel hosts, drawn by their own features: the
// description's Markdown and editor, the activity feed, the attachments rail
// and image viewer, and the uploads of the comment composer. Each adapter
// turns the panel's state and actions into what its piece reads.
import { useMemo } from "react";
import { MarkdownView } from "../components/markdown";
import { ActivityFeed } from "../features/activity";
import { AttachmentRail, AttachmentViewer, railRows } from "../features/attachments";
import { DescriptionEditor, DropLabel, FormattingToolbar, UploadList, useUploadController } from "../features/editor";
import type {
  ActivityFeedProps,
  AttachmentsRailProps,
  ComposerUploadsProps,
  DescriptionEditorProps,
  DescriptionViewProps,
  PanelPieces,
} from "../features/panel";
import { chooseFilesToAttach } from "../host/commands";
import { toAppError } from "../host/errors";
import { useProjectFacts } from "../store/project-facts";
import { writeStore } from "../store/write-store";
import type { ChosenFile } from "../model/records";

/** The native file dialog for a ticket; a failure shows as a danger toast and chooses nothing. */
export async function chooseFiles(ticketKey: string): Promise<ChosenFile[]> {
  try {
    return await chooseFilesToAttach(ticketKey);
  } catch (rejection) {
    writeStore.getState().raise({ message: toAppError(rejection).message, tone: "danger" });
    throw rejection;
  }
}

function DescriptionView({ markdown, scope }: DescriptionViewProps) {
  return <MarkdownView source={markdown} scope={scope} headingOffset={3} />;
}

function PanelDescriptionEditor(props: DescriptionEditorProps) {
  const { ticketKey } = props;
  return (
    <DescriptionEditor
      mode="full"
      value={props.value}
      onChange={props.onChange}
      scope={props.scope}
      canSave={props.canSave}
      onSave={props.onSave}
      onCancel={props.onCancel}
      uploads={{ ticketKey, attach: props.upload, chooseFiles: () => chooseFiles(ticketKey) }}
    />
  );
}

function PanelActivityFeed(props: ActivityFeedProps) {
  const { ticket, tab } = props;
  const { labels, now } = useProjectFacts({ clock: true });
  // The Activity tab lists every event with comments as one line each; the Comments tab the comments in full.
  const events = useMemo(
    () => (tab === "activity" ? ticket.activity : ticket.activity.filter((event) => event.kind === "comment")),
    [ticket.activity, tab],
  );
  return (
    <ActivityFeed
      events={events}
      now={now}
      labels={labels}
      checklist={ticket.checklist}
      scope={props.scope}
      commentsAsLines={tab === "activity"}
      postingComment={props.posting}
      markedEventId={props.markedEventId}
      onEditComment={(event, text) => props.onEditComment(event.id, text)}
      onDeleteComment={(event) => props.onDeleteComment(event.id)}
    />
  );
}

function PanelAttachmentsRail(props: AttachmentsRailProps) {
  const rows = useMemo(() => railRows(props.detail), [props.detail]);
  const { now } = useProjectFacts({ clock: true });
  return (
    <AttachmentRail
      rows={rows}
      open={props.open}
      onToggle={props.onToggle}
      landed={props.landed}
      acknowledged={props.acknowledged}
      markClass={props.markClass}
      now={now}
      scope={props.scope}
      onRemove={(row) => (row.kind === "file" ? props.onRemoveAttachment(row.id) : props.onRemoveReference(row.id))}
      onReattach={(row) => props.onReattach(row.orphan.file, row.name)}
      onAttach={props.onAttachFiles}
      onAddReference={props.onAddReference}
      onOpenReference={(reference) => props.onOpenReference(reference.id)}
      onRevealReference={(reference) => props.onRevealReference(reference.id)}
      onGoToComment={props.onGoToComment}
    />
  );
}

function ComposerUploads({ ticketKey, field, value, onChange, upload, children }: ComposerUploadsProps) {
  const controller = useUploadController({ ticketKey, field, value, onChange, attach: upload });
  const attachFiles = () => {
    chooseFiles(ticketKey).then(
      (chosen) => controller.upload(chosen.map((file) => ({ kind: "chosen" as const, chosen: file }))),
      () => {},
    );
  };
  return children({
    dragging: controller.dragging,
    pending: controller.pending,
    onPaste: controller.onPaste,
    dropTarget: controller.dropTarget,
    status: (
      <>
        <DropLabel ticketKey={ticketKey} visible={controller.dragging} />
        <UploadList rows={controller.rows} summary={controller.summary} onDismiss={controller.dismiss} />
      </>
    ),
    toolbar: (
      <FormattingToolbar
        className="composer-toolbar"
        field={field}
        value={value}
        onChange={onChange}
        onAttachFiles={attachFiles}
      />
    ),
  });
}

export const PANEL_PIECES: PanelPieces = {
  DescriptionView,
  DescriptionEditor: PanelDescriptionEditor,
  ActivityFeed: PanelActivityFeed,
  AttachmentsRail: PanelAttachmentsRail,
  AttachmentViewer,
  ComposerUploads,
};
