// A host object for tests that is as strict as the program's command layer:
// it knows the commands of tests/contract/ipc-commands.json and reads each
// call's arguments by their keys and kinds in the command's order, refusing
// an unknown name with "Command {name} not found" and the first argument it
// cannot read with "invalid args `{key}` for command `{command}`: {reason}",
// both as plain text. Only then does the test's scripted answer run.
//
// Like every host it hands answers and pushed messages on from a macrotask,
// so page code never runs on inside the host's own call.
import contract from "../../../tests/contract/ipc-commands.json";
import type { HostAnswer, HostBody, HostMessage, TarnwickHost } from "../host/host-object";
import type { AppError } from "../model/records";

export interface ContractArgument {
  key: string;
  kind: string;
}

export interface ContractCommand {
  name: string;
  arguments: ContractArgument[];
  class: "S" | "A" | "B";
  body?: "bytes";
  headers?: string[];
  calledByPage?: false;
}

export const IPC_COMMANDS: readonly ContractCommand[] = (contract as { commands: ContractCommand[] }).commands;

const BY_NAME = new Map(IPC_COMMANDS.map((command) => [command.name, command]));

export const TEST_ATTACHMENT_BASE = "http://tarnwick-attachment.localhost/";

/** One call as the host received it, after its arguments were read. */
export interface HostCall {
  command: string;
  /** The JSON arguments (an empty object for a raw body). */
  args: Record<string, unknown>;
  /** The raw body of a bytes call. */
  bytes?: Uint8Array;
  /** The request headers as sent. */
  headers: Record<string, string>;
  /** The percent-decoded headers of attach_bytes. */
  attach?: { projectId: string; ticketKey: string; fileName: string; expectedHash: string };
  /** The channel named by an argument: frames numbered from 0, the end marker counting them. */
  channel(key: string): { send(payload: unknown): void; end(): void };
}

export type Handler = (call: HostCall) => unknown;

/** Thrown by a handler: the call rejects with this text, as the command layer's own refusals do. */
export class TextRefusal {
  constructor(readonly text: string) {}
}

/** Thrown by a handler: the call rejects with this AppError. */
export function refuse(error: AppError): never {
  throw { __appError: error };
}

function isRefusal(value: unknown): value is { __appError: AppError } {
  return typeof value === "object" && value !== null && "__appError" in value;
}

const JSON_TYPE = "application/json";
const TEXT_TYPE = "text/plain; charset=utf-8";

// ---- Reading arguments, as the command layer's JSON reader words it ------------------

class Unreadable {
  constructor(readonly reason: string) {}
}

function shown(value: unknown): string {
  if (value === null) return "null";
  if (typeof value === "string") return `string ${JSON.stringify(value)}`;
  if (typeof value === "boolean") return `boolean \`${value}\``;
  if (typeof value === "number")
    return Number.isInteger(value) ? `integer \`${value}\`` : `floating point \`${value}\``;
  if (Array.isArray(value)) return "sequence";
  return "map";
}

function wrongType(value: unknown, expected: string): never {
  throw new Unreadable(`invalid type: ${shown(value)}, expected ${expected}`);
}

function readText(value: unknown): string {
  return typeof value === "string" ? value : wrongType(value, "a string");
}

function readUnsigned(value: unknown, bits: 16 | 32 | 64): number {
  const name = `u${bits}`;
  if (typeof value !== "number" || !Number.isInteger(value)) return wrongType(value, name);
  if (value < 0 || value > 2 ** bits - 1) throw new Unreadable(`invalid value: integer \`${value}\`, expected ${name}`);
  return value;
}

function readEnum(value: unknown, choices: readonly string[]): string {
  const text = typeof value === "string" ? value : wrongType(value, "a string");
  if (!choices.includes(text)) {
    throw new Unreadable(`unknown variant \`${text}\`, expected one of ${choices.map((c) => `\`${c}\``).join(", ")}`);
  }
  return text;
}

function readObject(value: unknown, expected: string): Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : wrongType(value, expected);
}

function field(record: Record<string, unknown>, key: string): unknown {
  if (!(key in record)) throw new Unreadable(`missing field \`${key}\``);
  return record[key];
}

const RECORDS: Readonly<Record<string, (value: unknown) => void>> = {
  CreateProjectRequest(value) {
    const record = readObject(value, "struct CreateProjectRequest");
    for (const key of ["rootPath", "name", "key", "theme"]) readText(field(record, key));
  },
  CreateTicketRequest(value) {
    const record = readObject(value, "struct CreateTicketRequest");
    readText(field(record, "projectId"));
    readText(field(record, "title"));
  },
  EditTicketRequest(value) {
    const record = readObject(value, "struct EditTicketRequest");
    for (const key of ["projectId", "ticketKey", "expectedHash"]) readText(field(record, key));
    readObject(field(record, "edit"), "struct TicketEdit");
  },
  VisibleUiProbe(value) {
    const record = readObject(value, "struct VisibleUiProbe");
    readText(field(record, "projectId"));
    readUnsigned(field(record, "rowCount"), 64);
    const titles = field(record, "rowTitles");
    if (!Array.isArray(titles)) wrongType(titles, "a sequence");
    titles.forEach(readText);
    readUnsigned(field(record, "lastSequence"), 64);
    for (const key of ["viewportWidth", "viewportHeight"]) {
      const size = field(record, key);
      if (typeof size !== "number") wrongType(size, "f64");
    }
  },
};

function readKind(kind: string, value: unknown): void {
  switch (kind) {
    case "text":
      readText(value);
      return;
    case "optional text":
      if (value !== null) readText(value);
      return;
    case "boolean":
      if (typeof value !== "boolean") wrongType(value, "a boolean");
      return;
    case "unsigned 32-bit":
      readUnsigned(value, 32);
      return;
    case "unsigned 16-bit":
      readUnsigned(value, 16);
      return;
    case "number":
      if (typeof value !== "number") wrongType(value, "f64");
      return;
    case "list of text":
      if (!Array.isArray(value)) wrongType(value, "a sequence");
      value.forEach(readText);
      return;
    case "RebuildReason":
      readEnum(value, ["manual", "resume", "overflow", "recovered"]);
      return;
    case "ZoomIntent":
      readEnum(value, ["in", "out", "reset"]);
      return;
    case "channel": {
      const handle = readObject(value, "a channel");
      readUnsigned(field(handle, "__channel"), 64);
      return;
    }
    case "record (any JSON object)":
      readObject(value, "a JSON object");
      return;
    default: {
      const reader = kind.startsWith("record ") ? RECORDS[kind.slice("record ".length)] : undefined;
      if (!reader) throw new Error(`The fake host cannot read arguments of kind ${kind}`);
      reader(value);
    }
  }
}

/** The plain-text refusal of the first argument the command cannot read, if any. */
export function argumentRefusal(command: ContractCommand, body: HostBody): string | undefined {
  const bytes = body instanceof Uint8Array;
  let args: Record<string, unknown> = {};
  if (!bytes && typeof body === "string" && body !== "") {
    let parsed: unknown;
    try {
      parsed = JSON.parse(body);
    } catch (error) {
      return `invalid args for command \`${command.name}\`: the body is not JSON: ${(error as Error).message}`;
    }
    if (typeof parsed === "object" && parsed !== null && !Array.isArray(parsed)) {
      args = parsed as Record<string, unknown>;
    }
  }
  const frame = (key: string, reason: string) => `invalid args \`${key}\` for command \`${command.name}\`: ${reason}`;
  for (const { key, kind } of command.arguments) {
    if (bytes) {
      return frame(
        key,
        `command ${command.name} expected a value for key ${key} but the IPC call used a bytes payload`,
      );
    }
    const optional = kind === "optional text";
    if (!(key in args)) {
      if (optional) continue;
      return frame(key, `command ${command.name} missing required key ${key}`);
    }
    try {
      readKind(kind, args[key]);
    } catch (error) {
      if (error instanceof Unreadable) return frame(key, error.reason);
      throw error;
    }
  }
  return undefined;
}

// ---- The attach headers -------------------------------------------------------------

const ATTACH_HEADERS = ["x-project-id", "x-ticket-key", "x-file-name", "x-expected-hash"] as const;

function attachRefusal(message: string): AppError {
  return { code: "internal", message, recoverable: false };
}

function readAttachHeaders(headers: Record<string, string>): HostCall["attach"] | AppError {
  const lower = new Map(Object.entries(headers).map(([name, value]) => [name.toLowerCase(), value]));
  const values: string[] = [];
  for (const name of ATTACH_HEADERS) {
    const raw = lower.get(name);
    const unreadable = attachRefusal(`An attach request arrived without a readable ${name}`);
    if (raw === undefined || !/^[\t\x20-\x7e]*$/.test(raw)) return unreadable;
    try {
      values.push(decodeURIComponent(raw));
    } catch {
      return unreadable;
    }
  }
  const [projectId, ticketKey, fileName, expectedHash] = values as [string, string, string, string];
  return { projectId, ticketKey, fileName, expectedHash };
}

// ---- The host ------------------------------------------------------------------------

function later(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

export class StrictFakeHost implements TarnwickHost {
  readonly attachmentBase: string;
  /** Every call the page made, with what it was answered. */
  readonly log: { command: string; body: HostBody; headers: Record<string, string>; answer: HostAnswer }[] = [];
  /** The calls that reached a scripted answer. */
  readonly calls: HostCall[] = [];
  private readonly handlers = new Map<string, Handler>();
  private readonly messageHandlers = new Set<(message: HostMessage) => void>();
  private readonly listeners = new Map<number, string>();
  private nextListener = 1;
  private readonly dialogAnswers: (string | string[] | null)[] = [];
  private readonly outbox: HostMessage[] = [];
  private flushing: Promise<void> | undefined;
  private pending = 0;

  constructor(options: { attachmentBase?: string } = {}) {
    this.attachmentBase = options.attachmentBase ?? TEST_ATTACHMENT_BASE;
  }

  /** Scripts the answer of a command: a value resolves; a refuse(...) or a TextRefusal rejects. */
  on(command: string, handler: Handler): this {
    if (!BY_NAME.has(command)) throw new Error(`${command} is not a command of the contract`);
    this.handlers.set(command, handler);
    return this;
  }

  /** The answer of the next folder dialog. */
  queueDialog(answer: string | string[] | null): this {
    this.dialogAnswers.push(answer);
    return this;
  }

  callsOf(command: string): HostCall[] {
    return this.calls.filter((call) => call.command === command);
  }

  listening(event: string): boolean {
    return [...this.listeners.values()].includes(event);
  }

  /** Sends an event to the page, if it listens to it. */
  emit(event: string, payload: unknown): boolean {
    if (!this.listening(event)) return false;
    this.push({ kind: "event", event, payload });
    return true;
  }

  /** Sends messages to the page as they are, in one batch. */
  push(...messages: HostMessage[]): void {
    this.outbox.push(...messages);
    this.flushing ??= later().then(() => {
      this.flushing = undefined;
      for (const message of this.outbox.splice(0)) {
        for (const handler of [...this.messageHandlers]) handler(message);
      }
    });
  }

  /** Waits until every message sent so far was handed on (calls may still wait for their answers). */
  async delivered(): Promise<void> {
    do await later();
    while (this.flushing);
  }

  /** Waits until no call is waiting for its answer and every message sent was handed on. */
  async idle(): Promise<void> {
    do await later();
    while (this.pending > 0 || this.flushing);
  }

  onMessage(handler: (message: HostMessage) => void): () => void {
    this.messageHandlers.add(handler);
    return () => {
      this.messageHandlers.delete(handler);
    };
  }

  async invoke(command: string, body?: HostBody, headers: Record<string, string> = {}): Promise<HostAnswer> {
    this.pending += 1;
    try {
      const answer = await this.answer(command, body, headers);
      this.log.push({ command, body, headers, answer });
      await later();
      return answer;
    } finally {
      this.pending -= 1;
    }
  }

  private async answer(command: string, body: HostBody, headers: Record<string, string>): Promise<HostAnswer> {
    const text = (status: number, message: string): HostAnswer => ({ status, contentType: TEXT_TYPE, body: message });
    const json = (status: number, value: unknown): HostAnswer => ({
      status,
      contentType: JSON_TYPE,
      body: JSON.stringify(value ?? null),
    });
    const builtIn = this.builtIn(command, body);
    if (builtIn) return builtIn;
    const entry = BY_NAME.get(command);
    if (!entry) return text(400, `Command ${command} not found`);

    const call: HostCall = {
      command,
      args: {},
      headers,
      channel: (key) => this.channelOf(call, key),
    };
    if (entry.body === "bytes") {
      if (!(body instanceof Uint8Array)) {
        return json(400, attachRefusal("An attach request arrived without the file's bytes"));
      }
      const attach = readAttachHeaders(headers);
      if (attach && "code" in attach) return json(400, attach);
      call.bytes = body;
      call.attach = attach;
    } else {
      const refusal = argumentRefusal(entry, body);
      if (refusal !== undefined) return text(400, refusal);
      if (typeof body === "string" && body !== "") {
        const parsed: unknown = JSON.parse(body);
        if (typeof parsed === "object" && parsed !== null && !Array.isArray(parsed)) {
          call.args = parsed as Record<string, unknown>;
        }
      }
      if (body instanceof Uint8Array) call.bytes = body;
    }
    this.calls.push(call);
    const handler = this.handlers.get(command);
    if (!handler) return text(500, `The fake host has no answer scripted for ${command}`);
    try {
      return json(200, await handler(call));
    } catch (error) {
      if (isRefusal(error)) return json(400, error.__appError);
      if (error instanceof TextRefusal) return text(400, error.text);
      return text(500, `The scripted answer of ${command} failed: ${String(error)}`);
    }
  }

  private builtIn(command: string, body: HostBody): HostAnswer | undefined {
    const args = typeof body === "string" && body !== "" ? (JSON.parse(body) as Record<string, unknown>) : {};
    const ok = (value: unknown): HostAnswer => ({ status: 200, contentType: JSON_TYPE, body: JSON.stringify(value) });
    const refused = (message: string): HostAnswer => ({ status: 400, contentType: TEXT_TYPE, body: message });
    switch (command) {
      case "plugin:event|listen": {
        if (typeof args.event !== "string") {
          return refused(
            `invalid args \`event\` for command \`${command}\`: command ${command} missing required key event`,
          );
        }
        const id = this.nextListener++;
        this.listeners.set(id, args.event);
        return ok(id);
      }
      case "plugin:event|unlisten":
        if (typeof args.eventId === "number") this.listeners.delete(args.eventId);
        return ok(null);
      case "plugin:dialog|open":
        return ok(this.dialogAnswers.shift() ?? null);
      default:
        return undefined;
    }
  }

  private channelOf(call: HostCall, key: string): { send(payload: unknown): void; end(): void } {
    const handle = call.args[key] as { __channel: number };
    const id = handle.__channel;
    let index = 0;
    return {
      send: (payload) => this.push({ kind: "channel", id, index: index++, payload }),
      end: () => this.push({ kind: "channelEnd", id, count: index }),
    };
  }
}
