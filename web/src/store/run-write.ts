// The one road of every write: the change shown at once, the command, the
// answer applied, a toast with Undo; on failure the change taken back and a
// toast with Retry, or for a conflict the way to the held edit.
//
// Nothing here retries on its own: Retry and Undo are the user's buttons, and
// each runs a new write without waiting for others. runWrite never rejects.
import type { AppError, WriteResult } from "../model/records";
import { appStore } from "./app-store";
import { conflictText, failureText, toAppError } from "../host/errors";
import { writeStore, type WriteStore } from "./write-store";

export const HELD_CHANGE_TEXT = "Your change is held — open the ticket to keep it or take theirs.";

export interface WriteOp {
  /** The project-relative path of the file written, for the disk indicator. */
  path?: string;
  /** Shows the change before the command; may give the action that takes it back. */
  apply?: () => (() => void) | void;
  /** Sends the command, with the expected hash the op was built with. */
  write: () => Promise<WriteResult>;
  onWritten?: (result: WriteResult) => void;
  /** The success message; none, no toast. */
  toast?: (result: WriteResult) => string | undefined;
  /** The write that takes the change back. */
  undo?: (result: WriteResult) => WriteOp;
  /** True when the caller dealt with the error itself: nothing is taken back and no toast shows. */
  handles?: (error: AppError) => boolean;
  /** The first sentence of the failure toast. */
  failure?: (error: AppError) => string;
  /** What "Open ticket" on a conflict does. */
  review?: (error: AppError) => void;
}

// A caller's hook that throws must not keep the write's own steps from running.
function guarded<T>(run: () => T): T | undefined {
  try {
    return run();
  } catch (error) {
    console.error(error);
    return undefined;
  }
}

export async function runWrite(op: WriteOp, writes: WriteStore = writeStore): Promise<WriteResult | undefined> {
  let revert: (() => void) | void = undefined;
  let begun = false;
  let result: WriteResult;
  try {
    revert = op.apply?.();
    writes.getState().beginWrite(op.path);
    begun = true;
    result = await op.write();
  } catch (rejection) {
    const error = toAppError(rejection);
    if (begun) writes.getState().endWrite();
    if (guarded(() => op.handles?.(error)) === true) return undefined;
    if (revert) guarded(revert);
    raiseFailure(op, error, writes);
    return undefined;
  }

  guarded(() => op.onWritten?.(result));
  writes.getState().wrote(result.ticket);
  writes.getState().endWrite(result.ticket.relativePath);
  const message = guarded(() => op.toast?.(result));
  if (message) {
    const { undo } = op;
    writes.getState().raise({
      message,
      tone: "default",
      undo: undo ? () => runWrite(undo(result), writes) : undefined,
    });
  }
  return result;
}

function raiseFailure(op: WriteOp, error: AppError, writes: WriteStore): void {
  if (error.code === "conflict") {
    const { review } = op;
    const text = conflictText(error);
    writes.getState().raise({
      message: review ? `${text} ${HELD_CHANGE_TEXT}` : text,
      tone: "danger",
      review: review ? () => review(error) : undefined,
    });
    return;
  }
  // A resend after a conflict would fail the same way; any other failure may
  // pass on a second try, which applies the change again from the start.
  writes.getState().raise({
    message: failureText(
      error,
      guarded(() => op.failure?.(error)),
    ),
    tone: "danger",
    retry: () => void runWrite(op, writes),
  });
}

export interface ProjectWriteOp<R> {
  /** The success toast. */
  message: string;
  write: () => Promise<R>;
  onWritten: (result: R) => void;
  /** The toast's Undo. */
  undo?: () => void;
  /** Called with true before the write, with false after a failure. */
  optimistic?: (on: boolean) => void;
  /** "toast": a failure shows a toast instead of the error banner. */
  refusal?: "toast";
}

export interface ProjectWriteDeps {
  writes: WriteStore;
  /** Shows the error banner. */
  setError: (error: AppError) => void;
}

const PROJECT_FILE = "tarnwick.yaml";

/** A write of the project file (labels, themes, names, stars, order, settings); resolves whether it succeeded. */
export async function runProjectWrite<R>(
  op: ProjectWriteOp<R>,
  deps: ProjectWriteDeps = { writes: writeStore, setError: (error) => appStore.getState().setError(error) },
): Promise<boolean> {
  const { writes } = deps;
  guarded(() => op.optimistic?.(true));
  writes.getState().beginWrite(PROJECT_FILE);
  let result: R;
  try {
    result = await op.write();
  } catch (rejection) {
    const error = toAppError(rejection);
    guarded(() => op.optimistic?.(false));
    writes.getState().endWrite();
    if (op.refusal === "toast") writes.getState().raise({ message: error.message, tone: "danger" });
    else deps.setError(error);
    return false;
  }
  guarded(() => op.onWritten(result));
  writes.getState().endWrite(PROJECT_FILE);
  writes.getState().raise({ message: op.message, tone: "default", undo: op.undo });
  return true;
}
