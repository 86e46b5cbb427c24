import { ERROR_CODES, type AppError } from "../model/records";
import { causeHint, conflictText, errorTitle, failureText, isFolderProblem, preservedNote, toAppError } from "./errors";

const error = (fields: Partial<AppError> = {}): AppError => ({
  code: "io",
  message: "Saving ticket failed",
  recoverable: true,
  ...fields,
});

describe("toAppError", () => {
  it.each(ERROR_CODES)("takes an AppError with code %s unchanged", (code) => {
    const value = { code, message: "m", recoverable: false, context: { path: "/p" } };
    expect(toAppError(value)).toBe(value);
  });

  it.each([
    ["an unknown code", { code: "oops", message: "m", recoverable: true }, "m"],
    [
      "a message that is not text",
      { code: "io", message: 5, recoverable: true },
      '{"code":"io","message":5,"recoverable":true}',
    ],
    ["recoverable that is not a boolean", { code: "io", message: "m", recoverable: "yes" }, "m"],
    ["no recoverable", { code: "io", message: "m" }, "m"],
    [
      "plain text",
      "invalid args `starred` for command `set_project_starred`: invalid type",
      "invalid args `starred` for command `set_project_starred`: invalid type",
    ],
    ["a script error", new TypeError("x is not a function"), "x is not a function"],
    ["null", null, "null"],
    ["undefined", undefined, "undefined"],
    ["a number", 42, "42"],
    ["a list", ["a"], '["a"]'],
  ])("makes %s an internal error with its own text", (_name, value, message) => {
    expect(toAppError(value)).toEqual({ code: "internal", message, recoverable: false });
  });
});

describe("error texts", () => {
  it.each([
    ["permission_denied", "That file could not be written"],
    ["io", "That file could not be written"],
    ["conflict", "Changed on disk"],
    ["unsupported_media_type", "Can’t attach that file"],
    ["internal", "Something went wrong"],
  ] as const)("titles %s", (code, title) => {
    expect(errorTitle(error({ code }))).toBe(title);
  });

  it.each([
    [{ cause: "readOnly" }, "Give yourself write access to it and to its folder, then try again."],
    [{ cause: "unreadable" }, "Give yourself read access to it and to its folder, then try again."],
    [{ cause: "noSpace" }, "Free some space on the volume, then try again."],
    [{ cause: "missing" }, "Check whether it was moved or renamed, then try again."],
    [{ cause: "toString" }, undefined],
    [{}, undefined],
  ])("hints for the cause %j", (context, hint) => {
    expect(causeHint(error({ context }))).toBe(hint);
  });

  it.each([
    [
      { recoverable: true, context: { preservedPath: "/p/ticket.md.kept" } },
      "The bytes this save displaced were kept at /p/ticket.md.kept.",
    ],
    [{ recoverable: true }, "The file was left as it was."],
    [{ recoverable: false }, undefined],
  ])("notes what became of the file: %j", (fields, note) => {
    expect(preservedNote(error(fields))).toBe(note);
  });

  it.each<[string, Partial<AppError>, string | undefined, string]>([
    ["a message without an ending", { message: "Saving failed", recoverable: false }, undefined, "Saving failed."],
    ...[".", "!", "?", ":", ";", "…"].map((mark): [string, Partial<AppError>, undefined, string] => [
      `a message ending in ${mark}`,
      { message: ` Saving failed${mark} `, recoverable: false },
      undefined,
      `Saving failed${mark}`,
    ]),
    [
      "a read-only file left as it was",
      { message: "Could not save TW-1", recoverable: true, context: { cause: "readOnly" } },
      undefined,
      "Could not save TW-1. Give yourself write access to it and to its folder, then try again. The file was left as it was.",
    ],
    [
      "a first sentence of the caller's",
      { message: "ignored", recoverable: true, context: { cause: "noSpace", preservedPath: "/x" } },
      "Could not move TW-2",
      "Could not move TW-2. Free some space on the volume, then try again. The bytes this save displaced were kept at /x.",
    ],
    ["an empty message", { message: "  ", recoverable: true }, undefined, "The file was left as it was."],
  ])("failureText: %s", (_name, fields, first, text) => {
    expect(failureText(error(fields), first)).toBe(text);
  });

  it("shows a plain-text refusal closed by a full stop, with no hint and no note", () => {
    expect(failureText(toAppError("Command edit_tickets not found"))).toBe("Command edit_tickets not found.");
  });

  it.each([
    ["a message", { message: " TW-3 was changed by someone else. " }, "TW-3 was changed by someone else."],
    [
      "no message, a key",
      { message: "", context: { ticketKey: "TW-3" } },
      "TW-3 changed on disk. Your version was not written over it.",
    ],
    ["no message, no key", { message: "" }, "The file changed on disk. Your version was not written over it."],
    [
      "a name",
      { message: "", context: { ticketKey: "TW-3", conflictingActorName: "Ada" } },
      "TW-3 changed on disk. Your version was not written over it. Last edited by Ada.",
    ],
    [
      "a name and a type",
      { message: "", context: { ticketKey: "TW-3", conflictingActorName: "codex", conflictingActorType: "agent" } },
      "TW-3 changed on disk. Your version was not written over it. Last edited by codex (agent).",
    ],
  ])("conflictText: %s", (_name, fields, text) => {
    expect(conflictText(error({ code: "conflict", ...fields }))).toBe(text);
  });

  it("counts the errors of an unreachable folder as folder problems", () => {
    const problems = ERROR_CODES.filter((code) => isFolderProblem(error({ code })));
    expect(problems.sort()).toEqual(["invalid_project", "io", "permission_denied", "project_unavailable"]);
  });
});
