// The words of the updates pane: when the last check was, how much of a
// download has come, and what a refused step says.
import type { AppError } from "../../model/records";

/** The command that runs the page from a development build, named where a build cannot update itself. */
export const DEVELOPMENT_RUN_COMMAND = "npm run dev";

export const UPDATE_REASONS = [
  "offline",
  "blocked",
  "badManifest",
  "badSignature",
  "corruptDownload",
  "installFailed",
  "unavailable",
  "writeInFlight",
] as const;

export type UpdateReason = (typeof UPDATE_REASONS)[number];
export type UpdateStep = "check" | "download" | "restart";

/** The update reason an error names in its context, when it is one the page knows. */
export function updateReason(error: AppError): UpdateReason | undefined {
  const reason = error.context?.reason;
  return (UPDATE_REASONS as readonly string[]).includes(reason ?? "") ? (reason as UpdateReason) : undefined;
}

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

/** The automatic check runs again once the last one is this old. */
export const CHECK_INTERVAL_MS = DAY;

/** The time of a stored check, or undefined when there is none or it cannot be read. */
export function checkTime(stored: string | undefined): number | undefined {
  if (stored === undefined) return undefined;
  const time = Date.parse(stored);
  return Number.isNaN(time) ? undefined : time;
}

function count(amount: number, unit: string): string {
  return `${amount} ${unit}${amount === 1 ? "" : "s"} ago`;
}

/** "Not checked yet", "Last checked just now", "Last checked 1 hour ago"… in whole units, rounded down. */
export function lastCheckText(stored: string | undefined, now: number): string {
  const time = checkTime(stored);
  if (time === undefined) return "Not checked yet";
  const age = Math.max(0, now - time);
  if (age < MINUTE) return "Last checked just now";
  if (age < HOUR) return `Last checked ${count(Math.floor(age / MINUTE), "minute")}`;
  if (age < DAY) return `Last checked ${count(Math.floor(age / HOUR), "hour")}`;
  return `Last checked ${count(Math.floor(age / DAY), "day")}`;
}

const KIB = 1024;
const MIB = 1024 * KIB;

/** A download size: whole KB below one MB, else MB with one decimal; 1024 bytes to the KB. */
export function downloadSize(bytes: number | null): string {
  if (bytes === null) return "…";
  if (bytes < MIB) return `${Math.floor(bytes / KIB)} KB`;
  return `${(bytes / MIB).toFixed(1)} MB`;
}

/** The share of a download that has come, 0 without a total. */
export function downloadShare(received: number, total: number | null): number {
  if (total === null || total <= 0) return 0;
  return Math.min(1, Math.max(0, received / total));
}

export const WAITING_FOR_SAVE = "Waiting for a save to finish.";

/** What a refused step says; the unavailable text is drawn by the pane itself. */
export function refusalText(reason: UpdateReason | undefined): string | "unavailable" {
  switch (reason) {
    case "badSignature":
      return "The download couldn’t be verified and was discarded.";
    case "corruptDownload":
      return "The download didn’t finish.";
    case "installFailed":
      return "The update couldn’t be installed.";
    case "unavailable":
      return "unavailable";
    case "writeInFlight":
      return WAITING_FOR_SAVE;
    default:
      return "Couldn’t check for updates.";
  }
}
