// The host object the desktop program injects into its own page before any
// page script runs. It is the page's only door to the program:
//
//   invoke(command, body, headers) sends one call as
//     POST ipc://localhost/<percent-encoded command>
//   with a text body as JSON or a byte body as application/octet-stream, and
//   resolves with the raw answer {status, contentType, body}, a large answer
//   unpacked first (packed-answer.ts). The page's bridge module decides what
//   resolves and what rejects.
//
//   onMessage(handler) receives what the program pushes: events the page
//   listens to and the frames of its channels, in the order sent.
//
//   attachmentBase is where attachment files are served from.
//
// The program delivers pushed messages by evaluating a call of the deliver
// function with one JSON text holding a batch. Handlers run from a macrotask
// of their own, never inside the program's evaluation, so everything the page
// runs stays under the page's content security policy.

import { PACKED_HEADER, unpackAnswer } from "./packed-answer";

export type HostMessage =
  | { kind: "event"; event: string; payload: unknown }
  | { kind: "channel"; id: number; index: number; payload: unknown }
  | { kind: "channelEnd"; id: number; count: number };

export type HostBody = string | Uint8Array | ArrayBuffer | null | undefined;

export interface HostAnswer {
  status: number;
  contentType: string;
  body: string;
}

export interface TarnwickHost {
  invoke(command: string, body?: HostBody, headers?: Record<string, string>): Promise<HostAnswer>;
  onMessage(handler: (message: HostMessage) => void): () => void;
  readonly attachmentBase: string;
}

export const HOST_PROPERTY = "__TARNWICK_HOST__";
export const DELIVER_PROPERTY = "__TARNWICK_HOST_DELIVER__";

export interface HostDependencies {
  fetch: typeof fetch;
  // Runs `task` later, from a macrotask of its own.
  defer: (task: () => void) => void;
  attachmentBase: string;
}

// The address of a command: its name percent-encoded as one path segment.
export function commandUrl(command: string): string {
  return `ipc://localhost/${encodeURIComponent(command)}`;
}

function contentTypeOf(body: HostBody): string {
  return typeof body === "string" || body === null || body === undefined
    ? "application/json"
    : "application/octet-stream";
}

export function createDesktopHost(deps: HostDependencies): {
  host: TarnwickHost;
  deliver: (batch: string) => void;
} {
  const handlers = new Set<(message: HostMessage) => void>();
  const pending: HostMessage[] = [];
  let scheduled = false;

  const flush = () => {
    scheduled = false;
    const messages = pending.splice(0, pending.length);
    for (const message of messages) {
      for (const handler of [...handlers]) {
        try {
          handler(message);
        } catch (error) {
          // One failing handler must not keep the message from the others.
          console.error(error);
        }
      }
    }
  };

  const deliver = (batch: string) => {
    let messages: unknown;
    try {
      messages = JSON.parse(batch);
    } catch {
      return;
    }
    if (!Array.isArray(messages)) return;
    pending.push(...(messages as HostMessage[]));
    if (!scheduled) {
      scheduled = true;
      deps.defer(flush);
    }
  };

  const invoke = async (command: string, body?: HostBody, headers?: Record<string, string>): Promise<HostAnswer> => {
    const sent: Record<string, string> = { "Content-Type": contentTypeOf(body) };
    for (const [name, value] of Object.entries(headers ?? {})) sent[name] = value;
    const payload: BodyInit = body instanceof Uint8Array ? new Uint8Array(body) : (body ?? "");
    const response = await deps.fetch(commandUrl(command), {
      method: "POST",
      body: payload,
      headers: sent,
      cache: "no-store",
    });
    const packed = response.headers.get(PACKED_HEADER);
    const text =
      packed === null ? await response.text() : unpackAnswer(new Uint8Array(await response.arrayBuffer()), packed);
    // The answer arrives through the network stack, but the caller goes on
    // from a macrotask all the same, as it does for pushed messages.
    await new Promise<void>((resolve) => deps.defer(resolve));
    return {
      status: response.status,
      contentType: response.headers.get("content-type") ?? "",
      body: text,
    };
  };

  const host: TarnwickHost = Object.freeze({
    invoke,
    onMessage(handler: (message: HostMessage) => void) {
      handlers.add(handler);
      return () => {
        handlers.delete(handler);
      };
    },
    attachmentBase: deps.attachmentBase,
  });
  return { host, deliver };
}

// A macrotask that is not throttled like setTimeout.
export function messageChannelDefer(): (task: () => void) => void {
  const tasks: Array<() => void> = [];
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    const task = tasks.shift();
    if (task) task();
  };
  return (task) => {
    tasks.push(task);
    channel.port2.postMessage(null);
  };
}

// Defines the host object on `target` when the document comes from the
// program's own origin; a page of any other origin gets nothing.
export function installDesktopHost(
  target: typeof globalThis,
  appOrigin: string,
  attachmentBase: string,
  deps: Partial<HostDependencies> = {},
): boolean {
  if (target.location?.origin !== appOrigin) return false;
  if (Object.prototype.hasOwnProperty.call(target, HOST_PROPERTY)) return false;
  const { host, deliver } = createDesktopHost({
    fetch: deps.fetch ?? target.fetch.bind(target),
    defer: deps.defer ?? messageChannelDefer(),
    attachmentBase,
  });
  Object.defineProperty(target, HOST_PROPERTY, {
    value: host,
    enumerable: false,
    writable: false,
    configurable: false,
  });
  Object.defineProperty(target, DELIVER_PROPERTY, {
    value: deliver,
    enumerable: false,
    writable: false,
    configurable: false,
  });
  return true;
}
