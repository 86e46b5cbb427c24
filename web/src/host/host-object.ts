// The shape of the host object the program (or a test host) puts on the
// window before the page's bundle runs, as window.__TARNWICK_HOST__:
//
//   invoke(command, body, headers) sends one call and resolves with the raw
//     answer: status 200 and JSON for a result, a 4xx status with a JSON
//     AppError or with plain text for a refusal. The bridge decides what
//     resolves and what rejects; the host never rejects for a refusal.
//   onMessage(handler) receives what the host pushes: the events the page
//     listens to and the frames of its channels, in the order sent. Every
//     host hands these on from a macrotask of its own.
//   attachmentBase is the address attachment files are served under.
//
// Types only: the bridge module is the one piece of the page that holds the
// object itself.

export type HostMessage =
  | { kind: "event"; event: string; payload: unknown }
  | { kind: "channel"; id: number; index: number; payload: unknown }
  | { kind: "channelEnd"; id: number; count: number };

/** A JSON text, the raw bytes of a file, or nothing. */
export type HostBody = string | Uint8Array | null | undefined;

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
