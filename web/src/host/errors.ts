// What the page makes of a refused call: the AppError it reads every
// rejection as, and the titles and sentences shown for it. Decisions branch
// on the error's code and context, never on its message.
import { ERROR_CODES, type AppError, type ErrorCode } from "../model/records";

const CODES: ReadonlySet<string> = new Set(ERROR_CODES);

/** An AppError as the program sends it: a known code, a message and the recoverable flag. */
export function isAppError(value: unknown): value is AppError {
  if (typeof value !== "object" || value === null) return false;
  const { code, message, recoverable } = value as Record<string, unknown>;
  return typeof code === "string" && CODES.has(code) && typeof message === "string" && typeof recoverable === "boolean";
}

function textOf(value: unknown): string {
  if (typeof value === "string") return value;
  if (value instanceof Error) return value.message;
  if (typeof value === "object" && value !== null) {
    const { message } = value as { message?: unknown };
    if (typeof message === "string") return message;
    try {
      const json = JSON.stringify(value);
      if (json !== undefined) return json;
    } catch {
      // A value that cannot be written as JSON is shown as the language writes it.
    }
  }
  return String(value);
}

/**
 * Any rejection as an AppError: a program's AppError unchanged; anything else
 * (the IPC layer's plain-text refusals, a script error, a stray value) as an
 * internal error that cannot be recovered from, with its own text.
 */
export function toAppError(value: unknown): AppError {
  if (isAppError(value)) return value;
  return { code: "internal", message: textOf(value), recoverable: false };
}

const TITLES: Partial<Record<ErrorCode, string>> = {
  permission_denied: "That file could not be written",
  io: "That file could not be written",
  conflict: "Changed on disk",
  project_unavailable: "Project folder not found",
  invalid_project: "Not a Tarnwick project",
  ticket_not_found: "Ticket not found",
  parse_failed: "That file could not be read",
  unsupported_version: "Newer format",
  cancelled: "Cancelled",
  too_large: "File too large",
  unsupported_media_type: "Can’t attach that file",
  not_found: "File not found",
};

export function errorTitle(error: AppError): string {
  return TITLES[error.code] ?? "Something went wrong";
}

const CAUSE_HINTS: Readonly<Record<string, string>> = {
  readOnly: "Give yourself write access to it and to its folder, then try again.",
  unreadable: "Give yourself read access to it and to its folder, then try again.",
  noSpace: "Free some space on the volume, then try again.",
  missing: "Check whether it was moved or renamed, then try again.",
};

/** The advice for the error's `cause`, if the page has one. */
export function causeHint(error: AppError): string | undefined {
  const cause = error.context?.cause;
  return cause !== undefined && Object.hasOwn(CAUSE_HINTS, cause) ? CAUSE_HINTS[cause] : undefined;
}

/** What became of the file the failed write was aimed at. */
export function preservedNote(error: AppError): string | undefined {
  const preserved = error.context?.preservedPath;
  if (preserved !== undefined) return `The bytes this save displaced were kept at ${preserved}.`;
  return error.recoverable ? "The file was left as it was." : undefined;
}

const CLOSING = [".", "!", "?", ":", ";", "…"];

function sentence(text: string): string {
  const trimmed = text.trim();
  return CLOSING.some((mark) => trimmed.endsWith(mark)) ? trimmed : `${trimmed}.`;
}

/**
 * The text of a failure: the first sentence (the error's message unless one
 * is given), the advice and the note on the file, each closed by a full stop
 * unless it already ends in a mark, one blank apart. An empty part is left out.
 */
export function failureText(error: AppError, first?: string): string {
  return [first ?? error.message, causeHint(error), preservedNote(error)]
    .filter((part): part is string => part !== undefined && part.trim() !== "")
    .map(sentence)
    .join(" ");
}

/** The text of a conflict: what changed, and who changed it when the program knows. */
export function conflictText(error: AppError): string {
  const context = error.context ?? {};
  let text = error.message.trim();
  if (text === "") text = `${context.ticketKey || "The file"} changed on disk. Your version was not written over it.`;
  const name = context.conflictingActorName;
  if (name) {
    const type = context.conflictingActorType;
    text += type ? ` Last edited by ${name} (${type}).` : ` Last edited by ${name}.`;
  }
  return text;
}

const FOLDER_PROBLEMS: ReadonlySet<ErrorCode> = new Set([
  "project_unavailable",
  "permission_denied",
  "invalid_project",
  "io",
]);

/** An error that says the project's folder cannot be reached, rather than that one step failed. */
export function isFolderProblem(error: AppError): boolean {
  return FOLDER_PROBLEMS.has(error.code);
}

/** The path the error banner shows under the text. */
export function failurePath(error: AppError): string | undefined {
  return error.context?.path;
}
