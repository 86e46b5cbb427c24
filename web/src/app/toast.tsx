// The one toast of the write store, drawn last so that it lies over
// everything. The stack is always there, so that a new toast is announced.
import { DISMISS_GLYPH, DISMISS_LABEL, hasDismissButton, toastButtons } from "../store/toasts";
import { useWriteStore, writeStore } from "../store/write-store";

export function Toast() {
  const toast = useWriteStore((state) => state.toast);
  const undoing = useWriteStore((state) => state.undoing);
  return (
    <div className="toast-stack" aria-live="polite">
      {toast !== undefined && (
        <div key={toast.id} className={toast.tone === "danger" ? "toast is-danger" : "toast"} role="status">
          <span className="toast-message">{toast.message}</span>
          {toastButtons(toast).map((button) => (
            <button
              key={button.kind}
              type="button"
              className="ghost small toast-button"
              disabled={button.kind === "undo" && undoing === toast.id}
              onClick={button.run}
            >
              {button.label}
              {button.hint !== undefined && <kbd className="kbd-chip">{button.hint}</kbd>}
            </button>
          ))}
          {hasDismissButton(toast) && (
            <button
              type="button"
              className="ghost small toast-dismiss"
              aria-label={DISMISS_LABEL}
              onClick={() => writeStore.getState().dismiss(toast.id)}
            >
              {DISMISS_GLYPH}
            </button>
          )}
        </div>
      )}
    </div>
  );
}
