// The page's bridge to the host object: the only module that touches it.
//
// A call resolves with its JSON answer when the host answers 200, rejects
// with the JSON value (an AppError) when the answer is JSON, and rejects with
// the text otherwise. Channels are chosen here and named in the arguments as
// {"__channel": id}; their frames are handed on in index order, and the end
// marker only once every frame before it has come.
import type { HostAnswer, HostMessage, TarnwickHost } from "../../host-script/desktop-host";

export type { HostMessage, TarnwickHost };

declare global {
  interface Window {
    __TARNWICK_HOST__?: TarnwickHost;
  }
}

// Turns a raw answer into the call's outcome.
export function settle(answer: HostAnswer): unknown {
  const isJson = answer.contentType.split(";")[0]?.trim().toLowerCase() === "application/json";
  if (answer.status === 200) {
    return isJson && answer.body !== "" ? JSON.parse(answer.body) : answer.body === "" ? null : answer.body;
  }
  if (isJson) {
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

export class Channel<T = unknown> {
  readonly id: number;
  private next = 0;
  private held = new Map<number, T>();
  private expected: number | undefined;
  private closed = false;

  constructor(
    private readonly bridge: Bridge,
    readonly onMessage: (frame: T) => void,
    readonly onEnd: () => void = () => {},
  ) {
    this.id = bridge.register(this);
  }

  toJSON() {
    return { __channel: this.id };
  }

  // Frames may be handed on only in index order; an end marker that comes
  // before frames it counts waits for them.
  receive(message: HostMessage) {
    if (this.closed) return;
    if (message.kind === "channel") {
      if (message.index < this.next) return;
      this.held.set(message.index, message.payload as T);
    } else if (message.kind === "channelEnd") {
      this.expected = message.count;
    }
    while (this.held.has(this.next)) {
      const frame = this.held.get(this.next) as T;
      this.held.delete(this.next);
      this.next += 1;
      this.onMessage(frame);
    }
    if (this.expected !== undefined && this.next >= this.expected) {
      this.closed = true;
      this.bridge.unregister(this.id);
      this.onEnd();
    }
  }
}

export class Bridge {
  private channels = new Map<number, { receive(message: HostMessage): void }>();
  private nextChannel = 1;
  private listeners = new Map<string, Set<(payload: unknown) => void>>();

  constructor(private readonly host: TarnwickHost) {
    host.onMessage((message) => this.dispatch(message));
  }

  register(channel: { receive(message: HostMessage): void }): number {
    const id = this.nextChannel++;
    this.channels.set(id, channel);
    return id;
  }

  unregister(id: number) {
    this.channels.delete(id);
  }

  get attachmentBase(): string {
    return this.host.attachmentBase;
  }

  async call<T>(command: string, args: unknown = {}): Promise<T> {
    return settle(await this.host.invoke(command, JSON.stringify(args))) as T;
  }

  async callWithBytes<T>(command: string, bytes: Uint8Array, headers: Record<string, string>): Promise<T> {
    return settle(await this.host.invoke(command, bytes, headers)) as T;
  }

  channel<T>(onMessage: (frame: T) => void, onEnd?: () => void): Channel<T> {
    return new Channel<T>(this, onMessage, onEnd);
  }

  // Subscribes to an event; resolves with the function that ends the
  // subscription.
  async listen<T>(event: string, handler: (payload: T) => void): Promise<() => Promise<void>> {
    const eventId = await this.call<number>("plugin:event|listen", { event });
    let handlers = this.listeners.get(event);
    if (!handlers) {
      handlers = new Set();
      this.listeners.set(event, handlers);
    }
    const wrapped = (payload: unknown) => handler(payload as T);
    handlers.add(wrapped);
    return async () => {
      handlers.delete(wrapped);
      await this.call("plugin:event|unlisten", { event, eventId });
    };
  }

  // The native open dialog: null when nothing was chosen.
  openDialog(options: { title: string; directory: boolean; multiple: boolean }): Promise<string | string[] | null> {
    return this.call("plugin:dialog|open", { options });
  }

  private dispatch(message: HostMessage) {
    if (message.kind === "event") {
      for (const handler of [...(this.listeners.get(message.event) ?? [])]) handler(message.payload);
      return;
    }
    this.channels.get(message.id)?.receive(message);
  }
}

let shared: Bridge | undefined;

// The bridge over the host the program provided; undefined when the page
// runs without one (in a plain browser).
export function bridge(): Bridge | undefined {
  if (!shared && typeof window !== "undefined" && window.__TARNWICK_HOST__) {
    shared = new Bridge(window.__TARNWICK_HOST__);
  }
  return shared;
}
