// An attached image shown full size over the whole window. It is modal: keys
// stay inside it, Tab cycles through its buttons, Escape or a press outside
// the image closes it, and the focus goes back where it was.
import { useContext, useLayoutEffect, useRef, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import {
  attachmentAddress,
  attachmentMeta,
  AttachmentBaseContext,
  type Attachment,
  type AttachmentScope,
} from "../../components/markdown";

export interface AttachmentViewerProps {
  /** The image to show. */
  readonly attachment: Attachment;
  /** Its ticket, for the address and the open and reveal actions. */
  readonly scope: AttachmentScope;
  readonly onClose: () => void;
}

export function AttachmentViewer({ attachment, scope, onClose }: AttachmentViewerProps) {
  const base = useContext(AttachmentBaseContext);
  const dialog = useRef<HTMLDivElement>(null);
  const close = useRef<HTMLButtonElement>(null);
  const address = attachmentAddress(base, scope.projectId, scope.ticketKey, attachment.file);

  useLayoutEffect(() => {
    const previous = document.activeElement;
    close.current?.focus({ preventScroll: true });
    return () => {
      if (previous instanceof HTMLElement && previous.isConnected) previous.focus({ preventScroll: true });
    };
  }, []);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    event.stopPropagation();
    if (event.key === "Escape") {
      event.preventDefault();
      onClose();
    } else if (event.key === "Tab") {
      event.preventDefault();
      const buttons = [...(dialog.current?.querySelectorAll("button") ?? [])];
      const at = buttons.findIndex((button) => button === document.activeElement);
      const step = event.shiftKey ? -1 : 1;
      const next = at < 0 ? 0 : (at + step + buttons.length) % buttons.length;
      buttons[next]?.focus();
    }
  };

  return createPortal(
    <div
      ref={dialog}
      className="attachment-viewer"
      role="dialog"
      aria-modal="true"
      aria-label={attachment.name}
      onKeyDown={onKeyDown}
      onClick={(event) => {
        // A press anywhere but on the image or a button closes the viewer.
        const target = event.target instanceof Element ? event.target : null;
        if (target && !(target instanceof HTMLImageElement) && !target.closest("button")) onClose();
      }}
    >
      <div className="viewer-head">
        <strong className="viewer-name">{attachment.name}</strong>
        <span className="viewer-meta">{attachmentMeta(attachment)}</span>
        <span className="viewer-actions">
          <button type="button" className="secondary small" onClick={() => scope.open(attachment)}>
            Open
          </button>
          <button type="button" className="secondary small" onClick={() => scope.reveal(attachment)}>
            Show in Finder
          </button>
          <button ref={close} type="button" className="ghost small" aria-label="Close" onClick={onClose}>
            ✕
          </button>
        </span>
      </div>
      <div className="viewer-stage">{address === undefined ? null : <img src={address} alt={attachment.name} />}</div>
    </div>,
    document.body,
  );
}
