// How the pieces of the ticket panel change the ticket and the panel: every
// edit through the controller, one panel write at a time, some shown at once
// as overrides; and the danger toast of a failed open, reveal or dialog.
import { toAppError } from "../../host/errors";
import { writeStore } from "../../store/write-store";
import type { PanelController } from "./panel-controller";
import type { PanelEdit } from "./panel-edits";
import type { PanelAction, PanelFields, PanelState } from "./panel-state";

export interface PanelWrites {
  /**
   * Sends an edit (none: nothing is sent); `apply` shows it before the answer
   * and gives what takes it back. False: the conflict banner shows, so it was
   * not sent, and an editor that sent it keeps its text (see `unsentNote`).
   */
  send(change: PanelEdit | undefined, apply?: () => (() => void) | void): boolean;
  /** An `apply` that shows these overrides; taking it back puts back the ones it replaced. */
  override(overrides: PanelState["overrides"]): () => () => void;
  /** Changes the panel's own fields: drafts, typed texts, what is open. */
  fields(change: PanelFields): void;
}

export function panelWrites(
  controller: PanelController,
  dispatch: (action: PanelAction) => void,
  state: () => PanelState,
): PanelWrites {
  return {
    send: (change, apply) => {
      const held = controller.holding;
      if (change !== undefined) void controller.send(change, { apply });
      return !held;
    },
    override: (overrides) => () => {
      const before = state().overrides;
      dispatch({ type: "override", overrides });
      const back = Object.fromEntries(Object.keys(overrides).map((key) => [key, before[key as keyof typeof before]]));
      return () => dispatch({ type: "override", overrides: back });
    },
    fields: (change) => dispatch({ type: "fields", fields: change }),
  };
}

/** What an editor says when its save was not sent because the conflict banner shows. */
export function unsentNote(key: string): string {
  return `Not saved: ${key} changed on disk while you were editing. Choose Reload file or Keep mine, then save this again.`;
}

export const danger = (rejection: unknown) =>
  writeStore.getState().raise({ message: toAppError(rejection).message, tone: "danger" });
