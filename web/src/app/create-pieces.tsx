// The pieces the creation forms host, drawn by the editor: the full panel's
// description editor and quick create's description uploads, both holding
// their files until the ticket exists, the native dialog asked for the key
// the ticket will most likely get.
import { DescriptionEditor, DropLabel, UploadList, useUploadController } from "../features/editor";
import type { CreateDescriptionProps, CreatePieces, HeldUploadsProps } from "../features/create";
import { chooseFiles } from "./panel-pieces";

function CreateDescriptionEditor({ ticketKey, value, onChange, placeholder, hold }: CreateDescriptionProps) {
  return (
    <DescriptionEditor
      mode="writeOnly"
      value={value}
      onChange={onChange}
      placeholder={placeholder}
      uploads={ticketKey === undefined ? undefined : { ticketKey, hold, chooseFiles: () => chooseFiles(ticketKey) }}
    />
  );
}

function HeldUploads({ ticketKey, field, value, onChange, hold, children }: HeldUploadsProps) {
  const controller = useUploadController({ ticketKey: ticketKey ?? "", field, value, onChange, hold });
  const live = ticketKey !== undefined;
  return children({
    dragging: live && controller.dragging,
    onPaste: live ? controller.onPaste : undefined,
    dropTarget: live ? controller.dropTarget : {},
    dropLabel: live ? <DropLabel ticketKey={ticketKey} visible={controller.dragging} /> : null,
    uploadList: <UploadList rows={controller.rows} summary={controller.summary} onDismiss={controller.dismiss} />,
  });
}

export const CREATE_PIECES: CreatePieces = { DescriptionEditor: CreateDescriptionEditor, HeldUploads };
