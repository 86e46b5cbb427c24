// Steps shared by the flows of ticket creation, the ticket panel and its
// uploads: a page opened on a chosen project, ticket files written and read
// straight on disk, files pasted or dropped the way a browser hands them
// over, and waits on the host's call log.
import { randomUUID } from "node:crypto";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Locator, Page } from "playwright-core";
import type { HarnessPage, OpenOptions } from "./browser";
import type { LoggedCall, TestHost } from "./test-host";

export const ticketFolder = (root: string, key: string) => join(root, ".tarnwick/tickets", key);
export const ticketPath = (root: string, key: string) => join(ticketFolder(root, key), "ticket.md");
export const readTicketText = (root: string, key: string) => readFileSync(ticketPath(root, key), "utf8");

export interface TicketFileFields {
  title: string;
  status?: string;
  description?: string;
  /** Checklist texts, unchecked, with ids ck_00000001, ck_00000002... */
  checklist?: string[];
  /** Whole sections after the description, as written in the file. */
  tail?: string;
}

/** A ticket file as an editor or another tool would write it. */
export function ticketFileText(key: string, fields: TicketFileFields): string {
  const at = "2026-03-01T09:00:00.000Z";
  const lines = [
    "---",
    "format: tarnwick.ticket/v1",
    `id: ${randomUUID()}`,
    `key: ${key}`,
    `title: ${fields.title}`,
    `status: ${fields.status ?? "todo"}`,
    "priority: none",
    `created_at: ${at}`,
    `updated_at: ${at}`,
    "---",
    fields.description ?? "",
    "",
  ];
  if (fields.checklist !== undefined && fields.checklist.length > 0) {
    lines.push("## Checklist", "");
    fields.checklist.forEach((text, index) =>
      lines.push(`- [ ] ${text} <!-- tarnwick:item=ck_${String(index + 1).padStart(8, "0")} -->`),
    );
    lines.push("");
  }
  if (fields.tail !== undefined) lines.push(fields.tail);
  return lines.join("\n");
}

export function writeTicketFile(root: string, key: string, fields: TicketFileFields): void {
  mkdirSync(ticketFolder(root, key), { recursive: true });
  writeFileSync(ticketPath(root, key), ticketFileText(key, fields));
}

/** Makes the project the one the page opens at start, with the command line question answered. */
export async function preferProject(host: TestHost, projectId: string): Promise<void> {
  const document = { projectWorkspaces: {}, activeProjectId: projectId, commandLinePrompted: true };
  const answer = await host.call("write_preferences", JSON.stringify({ document }));
  if (answer.status !== 200) throw new Error(`write_preferences answered ${answer.status} ${answer.body}`);
}

/** A page on the project, once its board shows `key`'s card (any card when none is named). */
export async function openOnProject(
  host: TestHost,
  open: (options?: OpenOptions) => Promise<HarnessPage>,
  projectId: string,
  key?: string,
): Promise<HarnessPage> {
  await preferProject(host, projectId);
  return open({ waitFor: key === undefined ? "[data-ticket-key]" : card(key) });
}

export const card = (key: string) => `[data-ticket-key="${key}"]`;
export const panel = (page: Page, key: string) => page.locator(`aside.ticket-panel[aria-label="Ticket ${key}"]`);

/** Opens the ticket's panel from its card and waits for its first read. */
export async function openTicket(page: Page, key: string): Promise<Locator> {
  await page.locator(card(key)).click();
  const aside = panel(page, key);
  await aside.locator(".panel-title").waitFor();
  return aside;
}

/** The toast on screen, once its message reads `text`. */
export async function toast(page: Page, text: string | RegExp): Promise<Locator> {
  const shown = page.locator(".toast", { has: page.locator(".toast-message", { hasText: text }) });
  await shown.waitFor();
  return shown;
}

export async function callsOf(host: TestHost, command: string): Promise<LoggedCall[]> {
  return (await host.calls()).filter((call) => call.command === command);
}

/** The edit an edit_ticket call sent. */
export const editOf = (call: LoggedCall): Record<string, unknown> =>
  (call.arguments as { request: { edit: Record<string, unknown> } }).request.edit;

/** Waits until the host has answered `count` calls of `command`, and gives them. */
export async function waitForCalls(
  host: TestHost,
  command: string,
  count: number,
  timeout = 10000,
): Promise<LoggedCall[]> {
  const deadline = Date.now() + timeout;
  for (;;) {
    const calls = await callsOf(host, command);
    if (calls.length >= count) return calls;
    if (Date.now() > deadline) throw new Error(`${command} was answered ${calls.length} times, not ${count}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

/** Waits for a file on disk to satisfy `test`. */
export async function waitForFile(path: string, test: (text: string) => boolean, timeout = 10000): Promise<string> {
  const deadline = Date.now() + timeout;
  for (;;) {
    const text = existsSync(path) ? readFileSync(path, "utf8") : "";
    if (test(text)) return text;
    if (Date.now() > deadline) throw new Error(`${path} never read as expected:\n${text}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

/** A file the page makes: given text, or `size` bytes of a repeating pattern. */
export interface PageFileSpec {
  name: string;
  type: string;
  text?: string;
  size?: number;
  /** Base64 of the bytes (an image, say). */
  base64?: string;
}

/** The bytes of a 1 × 1 PNG. */
export const PIXEL_PNG_BASE64 =
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

/**
 * Hands files to the element as the browser does: a paste with them on the
 * clipboard, or a drag that enters, moves over and drops on it.
 */
export async function handFiles(target: Locator, how: "paste" | "drop", files: PageFileSpec[]): Promise<void> {
  await target.evaluate(
    (element, { how, files }) => {
      const transfer = new DataTransfer();
      for (const spec of files) {
        let bytes: Uint8Array;
        if (spec.base64 !== undefined) bytes = Uint8Array.from(atob(spec.base64), (c) => c.charCodeAt(0));
        else if (spec.text !== undefined) bytes = new TextEncoder().encode(spec.text);
        else {
          bytes = new Uint8Array(spec.size ?? 0);
          for (let i = 0; i < bytes.length; i += 1) bytes[i] = 97 + (i % 26);
        }
        transfer.items.add(new File([bytes as BlobPart], spec.name, { type: spec.type }));
      }
      if (how === "paste") {
        (element as HTMLElement).focus();
        element.dispatchEvent(
          new ClipboardEvent("paste", { clipboardData: transfer, bubbles: true, cancelable: true }),
        );
        return;
      }
      for (const type of ["dragenter", "dragover", "drop"]) {
        element.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
      }
    },
    { how, files },
  );
}
