// The page's bridge to the host object: the only module that touches it.
//
// A call resolves with its JSON answer when the host answers 200, and rejects
// with the JSON value (an AppError) when a refusal is JSON, with the text
// otherwise; callers read every rejection through toAppError. A call with
// bytes sends them as the raw body with the headers given.
//
// Channels: the page picks a channel's id and names it in the arguments as
// {"__channel": id}. Frames carry an index from 0 and may arrive in any
// order; each is handed on only once every frame before it was, and the end
// marker (which counts the frames sent) releases the channel only once all
// of them were.
//
// Events: a handler is registered here before the host is asked to send the
// event, so nothing pushed right after the subscription is lost; the host
// sends one message per event however many handlers the page holds.
//
// Everything runs on the page's one script thread; the host hands answers
// and pushed messages on from macrotasks of its own.
import { HOST_PROPERTY, type HostAnswer, type HostMessage, type TarnwickHost } from "./host-object";

export type { HostAnswer, HostMessage, TarnwickHost } from "./host-object";

declare global {
  interface Window {
    __TARNWICK_HOST__?: TarnwickHost;
  }
}

/** The text a call rejects with when the page runs without a host. */
export const NO_HOST_TEXT = "Tarnwick's desktop program is not connected to this page.";

function isJsonType(contentType: string): boolean {
  return contentType.split(";")[0]?.trim().toLowerCase() === "application/json";
}

/** Turns a raw answer into the call's value, or throws what the call rejects with. */
export function settle(answer: HostAnswer): unknown {
  const json = isJsonType(answer.contentType);
  if (answer.status === 200) {
    if (answer.body === "") return null;
    return json ? JSON.parse(answer.body) : answer.body;
  }
  if (json) {
    let value: unknown;
    try {
      value = JSON.parse(answer.body);
    } catch {
      throw answer.body;
    }
    throw value;
  }
  throw answer.body;
}

interface ChannelOwner {
  unregister(id: number): void;
}

export class Channel<T = unknown> {
  private next = 0;
  private readonly held = new Map<number, T>();
  private expected: number | undefined;
  private closed = false;

  constructor(
    private readonly owner: ChannelOwner,
    readonly id: number,
    private readonly onFrame: (frame: T) => void,
    private readonly onEnd: () => void,
  ) {}

  /** How the channel is named in a call's arguments. */
  toJSON(): { __channel: number } {
    return { __channel: this.id };
  }

  get isClosed(): boolean {
    return this.closed;
  }

  receive(message: HostMessage): void {
    if (this.closed) return;
    if (message.kind === "channel") {
      const { index } = message;
      // A repeated or malformed index is not a frame of this channel.
      if (!Number.isInteger(index) || index < this.next || this.held.has(index)) return;
      this.held.set(index, message.payload as T);
    } else if (message.kind === "channelEnd") {
      if (!Number.isInteger(message.count) || message.count < 0) return;
      this.expected = message.count;
    }
    while (!this.closed && this.held.has(this.next)) {
      const frame = this.held.get(this.next) as T;
      this.held.delete(this.next);
      this.next += 1;
      report(() => this.onFrame(frame));
    }
    if (this.expected !== undefined && this.next >= this.expected) this.finish(true);
  }

  /** Stops the channel: nothing more is handed on; the end handler runs only for the end marker. */
  close(): void {
    this.finish(false);
  }

  private finish(ended: boolean): void {
    if (this.closed) return;
    this.closed = true;
    this.held.clear();
    this.owner.unregister(this.id);
    if (ended) report(this.onEnd);
  }
}

// A failing handler must not keep a message from the others, nor break the
// order of a channel.
function report(run: () => void): void {
  try {
    run();
  } catch (error) {
    console.error(error);
  }
}

export interface DialogOptions {
  title: string;
  directory: boolean;
  multiple: boolean;
  /** The folder the dialog opens in; the shell takes the nearest one that exists, and the home folder without it. */
  defaultPath?: string;
}

export class Bridge {
  private readonly channels = new Map<number, { receive(message: HostMessage): void; close(): void }>();
  private nextChannel = 1;
  private readonly listeners = new Map<string, Set<(payload: unknown) => void>>();
  private readonly stopMessages: () => void;

  constructor(private readonly host: TarnwickHost) {
    this.stopMessages = host.onMessage((message) => this.dispatch(message));
  }

  get attachmentBase(): string {
    return this.host.attachmentBase;
  }

  /** Stops taking the host's messages; open channels and listeners go quiet. */
  dispose(): void {
    this.stopMessages();
    for (const channel of [...this.channels.values()]) channel.close();
    this.listeners.clear();
  }

  async call<T>(command: string, args: object = {}): Promise<T> {
    return settle(await this.host.invoke(command, JSON.stringify(args))) as T;
  }

  async callWithBytes<T>(command: string, bytes: Uint8Array, headers: Record<string, string>): Promise<T> {
    return settle(await this.host.invoke(command, bytes, headers)) as T;
  }

  channel<T>(onFrame: (frame: T) => void, onEnd: () => void = () => {}): Channel<T> {
    const id = this.nextChannel++;
    const channel = new Channel<T>(this, id, onFrame, onEnd);
    this.channels.set(id, channel);
    return channel;
  }

  unregister(id: number): void {
    this.channels.delete(id);
  }

  /**
   * A call that hands a new channel to the command. A plain-text refusal means
   * the command never ran (the name or an argument was refused), so no frame
   * and no end marker will come: the channel is released at once. After any
   * other answer the end marker releases it.
   */
  async callWithChannel<T, F>(
    command: string,
    onFrame: (frame: F) => void,
    args: (channel: Channel<F>) => object,
  ): Promise<T> {
    const channel = this.channel(onFrame);
    try {
      return await this.call<T>(command, args(channel));
    } catch (error) {
      if (typeof error === "string") channel.close();
      throw error;
    }
  }

  /** Subscribes to an event; resolves with the function that ends the subscription. */
  async listen<T>(event: string, handler: (payload: T) => void): Promise<() => Promise<void>> {
    let handlers = this.listeners.get(event);
    if (!handlers) {
      handlers = new Set();
      this.listeners.set(event, handlers);
    }
    const own = (payload: unknown) => handler(payload as T);
    handlers.add(own);
    const forget = () => {
      handlers.delete(own);
      if (handlers.size === 0 && this.listeners.get(event) === handlers) this.listeners.delete(event);
    };
    let eventId: number;
    try {
      eventId = await this.call<number>("plugin:event|listen", { event });
    } catch (error) {
      forget();
      throw error;
    }
    let done = false;
    return async () => {
      if (done) return;
      done = true;
      forget();
      try {
        await this.call("plugin:event|unlisten", { event, eventId });
      } catch {
        // The page no longer hands the event on either way.
      }
    };
  }

  /** The shell's open dialog: a path, a list of paths, or null when nothing was chosen. */
  openDialog(options: DialogOptions): Promise<string | string[] | null> {
    return this.call("plugin:dialog|open", { options });
  }

  private dispatch(message: HostMessage): void {
    if (message.kind === "event") {
      for (const handler of [...(this.listeners.get(message.event) ?? [])]) report(() => handler(message.payload));
      return;
    }
    this.channels.get(message.id)?.receive(message);
  }
}

let shared: Bridge | undefined;
let sharedHost: TarnwickHost | undefined;

function pageHost(): TarnwickHost | undefined {
  if (typeof window === "undefined") return undefined;
  return (window as unknown as Record<string, TarnwickHost | undefined>)[HOST_PROPERTY];
}

/** The bridge over the host object; undefined while the page has none. */
export function bridge(): Bridge | undefined {
  const host = sharedHost ?? pageHost();
  if (host && shared === undefined) {
    sharedHost = host;
    shared = new Bridge(host);
  }
  return shared;
}

/**
 * Puts the page on the given host (a test host, or none): the bridge of the
 * previous one stops. The page's own host object is found without this.
 */
export function connectHost(host: TarnwickHost | undefined): void {
  shared?.dispose();
  shared = host ? new Bridge(host) : undefined;
  sharedHost = host;
}

/** The bridge, or a rejection that reads like any other plain-text refusal. */
export function requireBridge(): Bridge {
  const found = bridge();
  if (!found) throw NO_HOST_TEXT;
  return found;
}

/** Where attachment files are served from; undefined while the page has no host. */
export function attachmentBase(): string | undefined {
  return bridge()?.attachmentBase;
}
