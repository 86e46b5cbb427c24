// How the pieces of the ticket panel change the ticket and the panel: every
// edit through the controller, one panel write at a time, some shown at once
// as overrides; the note of an editor whose save the banner held back; and
// the danger toast of a failed open, reveal or dialog.
import { createContext, createElement, useContext, type ReactElement } from "react";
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

/** Whether the conflict banner shows; the panel provides it. */
export const BannerShown = createContext(false);

function UnsentNote({ ticketKey }: { ticketKey: string }): string {
  // Once Reload file or Keep mine took the banner away, only the save is left to do.
  return useContext(BannerShown)
    ? `Not saved: ${ticketKey} changed on disk while you were editing. Choose Reload file or Keep mine, then save this again.`
    : "Save this again";
}

/** What an editor says when its save was not sent because the conflict banner shows; it follows the banner. */
export function unsentNote(key: string): ReactElement {
  return createElement(UnsentNote, { ticketKey: key });
}

export const danger = (rejection: unknown) =>
  writeStore.getState().raise({ message: toAppError(rejection).message, tone: "danger" });
