// The ticket panel's state and controller, and what reaches them from
// outside: the first read, the shell's signals of an outside change or a
// removal, a refused write handed over from a view, and the page-wide keys
// (Escape closes the panel; S and P open its status and priority).
import { useCallback, useEffect, useRef, useReducer } from "react";
import { isTypingTarget } from "../../components/keys";
import type { AppError, TicketEdit, WriteResult } from "../../model/records";
import { PanelController } from "./panel-controller";
import { INITIAL_PANEL, panelReducer, type PanelAction, type PanelState } from "./panel-state";

export interface PanelInputs {
  projectId: string;
  ticketKey: string;
  reloadSignal: number;
  removedSignal: number;
  heldConflict: { error: AppError; edit: TicketEdit } | undefined;
  onWrite: (result: WriteResult) => void;
  onError: (error: AppError) => void;
}

function useChanged<T>(value: T, onChange: (value: T) => void): void {
  const seen = useRef(value);
  useEffect(() => {
    if (Object.is(seen.current, value)) return;
    seen.current = value;
    onChange(value);
  });
}

/** The panel's state, the ref that follows it between renders, and the controller over both. */
export function usePanelController(inputs: PanelInputs) {
  const { projectId, ticketKey } = inputs;
  const [state, reactDispatch] = useReducer(panelReducer, INITIAL_PANEL);
  const stateRef = useRef<PanelState>(state);
  stateRef.current = state;
  // The controller goes straight on from a read to the next write (queued
  // checklist items, say), before React renders again: the ref follows each
  // action at once, so that the write names the hash that read gave.
  const dispatch = useCallback((action: PanelAction) => {
    stateRef.current = panelReducer(stateRef.current, action);
    reactDispatch(action);
  }, []);

  const deps = {
    projectId,
    ticketKey,
    dispatch,
    state: () => stateRef.current,
    onWrite: inputs.onWrite,
    onError: inputs.onError,
  };
  const controllerRef = useRef<PanelController | null>(null);
  controllerRef.current ??= new PanelController(deps);
  const controller = controllerRef.current;
  controller.update(deps);

  useEffect(() => {
    void controller.open();
    return () => controller.close();
  }, [controller]);
  useEffect(() => controller.followWrites(), [controller]);
  useChanged(inputs.reloadSignal, () => void controller.read("external"));
  useChanged(inputs.removedSignal, () => dispatch({ type: "removed", key: ticketKey }));

  // A conflict handed over by the shell is taken once.
  const takenConflict = useRef<AppError | undefined>(undefined);
  useEffect(() => {
    const held = inputs.heldConflict;
    if (held === undefined || takenConflict.current === held.error) return;
    takenConflict.current = held.error;
    controller.holdConflict(held.error, held.edit);
  }, [inputs.heldConflict, controller]);

  return { state, stateRef, dispatch, controller };
}

/**
 * The panel's keys on the whole page while single-key shortcuts are live:
 * Escape closes it unless an inner control kept the key; S and P, outside a
 * field and without a modifier, open the status and priority of a parsed ticket.
 */
export function usePanelKeys(
  live: { shortcutsLive: boolean; onClose: () => void },
  parsed: () => boolean,
  open: { status: () => void; priority: () => void },
): void {
  const liveRef = useRef({ live, parsed, open });
  liveRef.current = { live, parsed, open };
  useEffect(() => {
    const onKey = (event: globalThis.KeyboardEvent) => {
      const current = liveRef.current;
      if (!current.live.shortcutsLive || event.defaultPrevented) return;
      if (event.key === "Escape") {
        current.live.onClose();
        return;
      }
      if (event.metaKey || event.ctrlKey || event.altKey || isTypingTarget(event.target)) return;
      if (!current.parsed()) return;
      if (event.key === "s" || event.key === "S") {
        event.preventDefault();
        current.open.status();
      } else if (event.key === "p" || event.key === "P") {
        event.preventDefault();
        current.open.priority();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}
