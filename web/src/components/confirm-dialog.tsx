// A modal question with Cancel and a confirm button over a scrim. While it is
// open, Tab moves only among its enabled buttons and Escape cancels; nothing
// beneath it sees either key. The focus starts on Cancel and goes back where
// it was when the dialog closes.

import { useId, useLayoutEffect, useRef, type KeyboardEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { useKeysBeneath } from "./keys-beneath";

export type ConfirmTone = "danger" | "primary" | "secondary";

export interface ConfirmDialogProps {
  title: ReactNode;
  children?: ReactNode;
  /** The confirm button's label; null leaves the button out. */
  confirmLabel: string | null;
  /** "Cancel" unless given; null leaves the button out. */
  cancelLabel?: string | null;
  tone?: ConfirmTone;
  wide?: boolean;
  confirmDisabled?: boolean;
  /** Neither Escape, the scrim nor the Cancel button cancels. */
  cancelDisabled?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

function enabledButtons(dialog: HTMLElement | null): HTMLButtonElement[] {
  if (dialog === null) return [];
  return [...dialog.querySelectorAll<HTMLButtonElement>("button")].filter((button) => !button.disabled);
}

export function ConfirmDialog(props: ConfirmDialogProps) {
  const { title, children, confirmLabel, tone = "danger", wide = false, onConfirm, onCancel } = props;
  const cancelLabel = props.cancelLabel === undefined ? "Cancel" : props.cancelLabel;
  const confirmDisabled = props.confirmDisabled === true;
  const cancelDisabled = props.cancelDisabled === true;
  const titleId = useId();
  const scrimRef = useRef<HTMLDivElement>(null);
  const dialogRef = useRef<HTMLDivElement>(null);
  const cancelRef = useRef<HTMLButtonElement>(null);
  const confirmRef = useRef<HTMLButtonElement>(null);
  const pressStartedOnScrim = useRef(false);

  const cancel = () => {
    if (!cancelDisabled) onCancel();
  };

  // The latest props for the document listener below.
  const latest = useRef({ cancel, cancelDisabled });
  latest.current = { cancel, cancelDisabled };

  useLayoutEffect(() => {
    const previous = document.activeElement;
    const first = cancelRef.current ?? (confirmRef.current?.disabled === false ? confirmRef.current : null);
    (first ?? dialogRef.current)?.focus({ preventScroll: true });
    return () => {
      if (previous instanceof HTMLElement && previous.isConnected) previous.focus({ preventScroll: true });
    };
  }, []);

  // Confirming became possible while the focus is elsewhere: offer it.
  const wasDisabled = useRef(confirmDisabled);
  useLayoutEffect(() => {
    const became = wasDisabled.current && !confirmDisabled;
    wasDisabled.current = confirmDisabled;
    if (!became) return;
    const dialog = dialogRef.current;
    if (dialog !== null && !dialog.contains(document.activeElement)) confirmRef.current?.focus({ preventScroll: true });
  }, [confirmDisabled]);

  /** Tab and Escape, wherever the focus is. Returns whether the key was taken. */
  const takeKey = (event: { key: string; shiftKey: boolean; preventDefault: () => void }): boolean => {
    if (event.key === "Escape") {
      event.preventDefault();
      latest.current.cancel();
      return true;
    }
    if (event.key !== "Tab") return false;
    event.preventDefault();
    const buttons = enabledButtons(dialogRef.current);
    if (buttons.length === 0) return true;
    const at = buttons.findIndex((button) => button === document.activeElement);
    const next =
      at < 0
        ? event.shiftKey
          ? buttons.length - 1
          : 0
        : (at + (event.shiftKey ? -1 : 1) + buttons.length) % buttons.length;
    buttons[next]?.focus();
    return true;
  };

  // Keys pressed while the focus is outside the dialog are the dialog's too.
  useKeysBeneath(scrimRef, takeKey);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.defaultPrevented) return;
    if (takeKey(event)) event.stopPropagation();
  };

  const dialog = (
    <div
      ref={scrimRef}
      className="modal-scrim"
      onKeyDown={onKeyDown}
      onMouseDown={(event) => {
        pressStartedOnScrim.current = event.target === event.currentTarget;
      }}
      onClick={(event) => {
        if (event.target === event.currentTarget && pressStartedOnScrim.current) cancel();
      }}
    >
      <div
        ref={dialogRef}
        className={wide ? "confirm-dialog wide" : "confirm-dialog"}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
      >
        <h2 id={titleId} className="confirm-title">
          {title}
        </h2>
        {children !== undefined && <div className="confirm-body">{children}</div>}
        <div className="confirm-actions">
          {cancelLabel !== null && (
            <button ref={cancelRef} type="button" className="secondary" disabled={cancelDisabled} onClick={cancel}>
              {cancelLabel}
            </button>
          )}
          {confirmLabel !== null && (
            <button ref={confirmRef} type="button" className={tone} disabled={confirmDisabled} onClick={onConfirm}>
              {confirmLabel}
            </button>
          )}
        </div>
      </div>
    </div>
  );

  return createPortal(dialog, document.body);
}

export interface RemoveProjectDialogProps {
  name: string;
  rootPath: string;
  onConfirm: () => void;
  onCancel: () => void;
}

/** Asks before a project leaves the app; its folder stays where it is. */
export function RemoveProjectDialog({ name, rootPath, onConfirm, onCancel }: RemoveProjectDialogProps) {
  return (
    <ConfirmDialog
      title={`Remove “${name}” from Tarnwick?`}
      confirmLabel="Remove from app"
      onConfirm={onConfirm}
      onCancel={onCancel}
    >
      <p>
        The folder <code>{rootPath}</code> and every ticket file in it <strong>stay on disk, untouched</strong>. You can
        open it again anytime.
      </p>
    </ConfirmDialog>
  );
}
