// Ticket keys as the page reads and completes them: a prefix, "-", a number
// and an optional letter (TW-12, TW-12k). The desktop program mints keys with
// a letter; the page's provisional key for a ticket being created has none.

import type { TicketRow } from "./records";

export interface TicketKeyParts {
  prefix: string;
  number: number;
  /** The number as written. */
  digits: string;
  /** The letter, or "" when there is none. */
  suffix: string;
}

const TICKET_KEY = /^([A-Za-z][A-Za-z0-9]*)-([1-9][0-9]*)([A-Za-z]?)$/;
const BARE_NUMBER = /^[1-9][0-9]*$/;

export function readTicketKey(text: string): TicketKeyParts | null {
  const match = TICKET_KEY.exec(text);
  if (match === null) return null;
  const [, prefix = "", digits = "", suffix = ""] = match;
  return { prefix, number: Number(digits), digits, suffix };
}

/** The project key, "-" and one more than the highest number of the project's keys in the rows. */
export function nextProvisionalKey(projectKey: string, rows: readonly TicketRow[]): string {
  let highest = 0;
  for (const row of rows) {
    const parts = readTicketKey(row.key);
    if (parts !== null && parts.prefix === projectKey && parts.number > highest) highest = parts.number;
  }
  return `${projectKey}-${highest + 1}`;
}

/**
 * The key a typed text names in the project: "12" is KEY-12, "tw-12K" is
 * TW-12k; a text of another prefix, or no key at all, names none.
 */
export function completeTicketKey(typed: string, projectKey: string): string | null {
  const text = typed.trim();
  if (BARE_NUMBER.test(text)) return `${projectKey}-${text}`;
  const parts = readTicketKey(text);
  if (parts === null || parts.prefix.toUpperCase() !== projectKey.toUpperCase()) return null;
  return `${projectKey}-${parts.digits}${parts.suffix.toLowerCase()}`;
}

/** Whether a typed key finds a ticket: equal keys, or a typed key without letter finds TW-12k by TW-12. */
export function sameTicket(typed: string, key: string): boolean {
  if (typed === key) return true;
  const a = readTicketKey(typed);
  const b = readTicketKey(key);
  return a !== null && b !== null && a.suffix === "" && a.prefix === b.prefix && a.digits === b.digits;
}
