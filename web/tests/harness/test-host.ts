// The Node side of the C++ browser test host (tests/web_host): starts the
// program, speaks its HTTP protocol, and offers the controls the page cannot
// reach. See README.md beside this file.
import { spawn, type ChildProcess } from "node:child_process";
import { createInterface } from "node:readline";
import type { HostAnswer, HostMessage } from "../../src/host/host-object";

export interface AppErrorValue {
  code: string;
  message: string;
  recoverable?: boolean;
  context?: Record<string, string>;
}

export interface LoggedCall {
  command: string;
  /** The JSON arguments; {bytes: n} for a raw body, {size: n} for arguments past 64 KiB. */
  arguments: unknown;
  /** The x- headers the call carried. */
  headers?: Record<string, string>;
  status: number;
  /** The answer's JSON, or its text. */
  answer: unknown;
  /** Milliseconds since the host started. */
  startedMs: number;
  answeredMs: number;
}

export interface SeedOrder {
  name?: string;
  key?: string;
  theme?: string;
  /** Tickets written through the library, "Seeded ticket 1"... */
  tickets?: number;
  /** The titles' words before the number ("Seeded ticket" when left out). */
  title?: string;
  /** How many of the last ones are left unreadable (degraded rows). */
  degraded?: number;
  /** Status words given to the tickets in turn (ticket 1 the first...); todo when absent. */
  statuses?: string[];
  /** Priority words given to the tickets in turn; none when absent. */
  priorities?: string[];
}

export interface SeededProject {
  /** The ProjectReference create_project answered. */
  project: { id: string; rootPath: string; key: string; name: string; [member: string]: unknown };
  keys: string[];
}

export interface HandedOff {
  kind: "web" | "open" | "reveal";
  target: string;
}

export interface ShownDialog {
  title: string;
  folders: boolean;
  multiple: boolean;
}

/** One answer as the host object hands it on, with the pushed messages sent before it. */
export interface CallAnswer extends HostAnswer {
  messagesBefore: number;
}

export interface HostOptions {
  /** Puts an updater scripted through `scriptUpdater` behind the update commands. */
  scriptedUpdater?: boolean;
  /**
   * Runs on this work folder and leaves it in place at the end, so that a
   * later host on it is a later start of the program (its data folder, the
   * registry, the preferences and the update path's record, kept).
   */
  workFolder?: string;
}

/** What the scripted updater answers: a member left out keeps its script. */
export interface UpdaterScript {
  /** A newer release, null for none, or an update reason ("offline", ...) for a failed check. */
  check?: { version: string; date?: string; notes?: string } | null | string;
  /** The progress chunks ([received, total or null]) and, when it fails, the reason. */
  download?: { chunks?: Array<[number, number | null]>; fault?: string };
  /** The reason the install fails with (installFailed at first). */
  install?: string | null;
}

export function hostProgram(): string {
  const program = process.env.TARNWICK_WEB_HOST;
  if (!program) {
    throw new Error("TARNWICK_WEB_HOST names no test host program (build tarnwick-web-host; ctest sets it)");
  }
  return program;
}

export class TestHost {
  private constructor(
    private readonly child: ChildProcess,
    /** "http://127.0.0.1:PORT/" */
    readonly url: string,
    readonly workFolder: string,
  ) {}

  static async start(program: string = hostProgram(), options: HostOptions = {}): Promise<TestHost> {
    const args = options.scriptedUpdater ? ["--scripted-updater"] : [];
    if (options.workFolder !== undefined) args.push("--work", options.workFolder, "--keep");
    const child = spawn(program, args, {
      stdio: ["pipe", "pipe", "inherit"],
    });
    const lines = createInterface({ input: child.stdout! });
    const first = await new Promise<string>((resolve, reject) => {
      lines.once("line", resolve);
      child.once("error", reject);
      child.once("exit", (status) => reject(new Error(`the test host ended with status ${status}`)));
    });
    lines.close();
    // The command layer prints diagnostics to its standard output: keep the
    // pipe drained so that no write ever waits for us.
    child.stdout!.resume();
    const { url, workFolder } = JSON.parse(first) as { url: string; workFolder: string };
    return new TestHost(child, url, workFolder);
  }

  get origin(): string {
    return new URL(this.url).origin;
  }

  /** Ends the program and waits for it. */
  async stop(): Promise<void> {
    if (this.child.exitCode !== null) return;
    const ended = new Promise<void>((resolve) => this.child.once("exit", () => resolve()));
    this.child.stdin?.end();
    await ended;
  }

  // ---- The protocol the host objects use -----------------------------------

  /** One call of the page, as the host object sends it. */
  async call(
    command: string,
    body?: string | Uint8Array | null,
    headers: Record<string, string> = {},
  ): Promise<CallAnswer> {
    const bytes = body instanceof Uint8Array;
    const response = await fetch(`${this.origin}/call/${encodeURIComponent(command)}`, {
      method: "POST",
      headers: { "Content-Type": bytes ? "application/octet-stream" : "application/json", ...headers },
      body: bytes ? new Uint8Array(body) : (body ?? ""),
    });
    return {
      status: response.status,
      contentType: response.headers.get("content-type") ?? "",
      body: await response.text(),
      messagesBefore: Number(response.headers.get("x-harness-messages") ?? "0"),
    };
  }

  /** The pushed messages from index `after` on, waiting up to `waitMs` for one. */
  async messages(after: number, waitMs = 0, signal?: AbortSignal): Promise<{ next: number; messages: HostMessage[] }> {
    const response = await fetch(`${this.origin}/messages?after=${after}&wait=${waitMs}`, { signal });
    return (await response.json()) as { next: number; messages: HostMessage[] };
  }

  // ---- Controls --------------------------------------------------------------

  private async control<T>(what: string, body?: unknown): Promise<T> {
    const response = await fetch(`${this.origin}/control/${what}`, {
      method: body === undefined ? "GET" : "POST",
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    if (!response.ok) throw new Error(`control ${what}: ${response.status} ${text}`);
    return JSON.parse(text) as T;
  }

  /** A project created through create_project, with tickets written through the library. */
  seed(order: SeedOrder = {}): Promise<SeededProject> {
    return this.control("seed", order);
  }

  /** Every call the page made, in the order answered. */
  calls(): Promise<LoggedCall[]> {
    return this.control("calls");
  }

  clearCalls(): Promise<LoggedCall[]> {
    return this.control("calls", { clear: true });
  }

  /**
   * Pushed messages (events and channel frames): "hold" keeps new ones back,
   * "release" sends the held ones on in order, "drop" forgets them, "swap"
   * reverses the order of those held.
   */
  events(action: "hold" | "release" | "drop" | "swap"): Promise<{ held: number; published: number }> {
    return this.control("events", { action });
  }

  /** Holds every answer of `command` until called again with hold false, and/or delays each. */
  answers(command: string, rule: { hold?: boolean; delayMs?: number }): Promise<unknown> {
    return this.control("answers", { command, ...rule });
  }

  /** The next call of `command` is answered with `error`, and the command does not run. */
  failNext(command: string, error: AppErrorValue): Promise<unknown> {
    return this.control("fail", { command, error });
  }

  /**
   * Every later call of `command` is answered with `answer` (a success) and
   * the command does not run; without an answer, the command runs again.
   * For what the test host cannot be (an app bundle beside the tool, say).
   */
  answerWith(command: string, answer?: unknown): Promise<unknown> {
    return this.control("answer", answer === undefined ? { command } : { command, answer });
  }

  /** Scripts the updater of a host started with `scriptedUpdater`; the counts of its calls. */
  scriptUpdater(script: UpdaterScript = {}): Promise<{ checks: number; downloads: number; installs: number }> {
    return this.control("updater", script);
  }

  /** Answers for the next dialogs, in order: the chosen paths, or null for a cancel. */
  queueDialogAnswers(answers: Array<string[] | null>): Promise<{ shown: ShownDialog[]; queued: number }> {
    return this.control("dialog", { answers });
  }

  /** The dialogs shown so far. A dialog without a queued answer is cancelled. */
  async dialogs(): Promise<ShownDialog[]> {
    return (await this.control<{ shown: ShownDialog[] }>("dialog")).shown;
  }

  /** What was handed to the system (web addresses, files opened or shown). */
  handoffs(): Promise<HandedOff[]> {
    return this.control("handoffs");
  }

  /** Whether later hand-offs are accepted. */
  acceptHandoffs(accept: boolean): Promise<HandedOff[]> {
    return this.control("handoffs", { accept });
  }

  /** The zoom factors set on the page's view, in order. */
  zoomSteps(): Promise<number[]> {
    return this.control("zoom");
  }

  /** The page began a new document; the number of messages sent before it. */
  newDocument(): Promise<{ messages: number }> {
    return this.control("document", {});
  }

  /** The names the command layer's table holds. */
  commands(): Promise<string[]> {
    return this.control("commands");
  }

  info(): Promise<{ workFolder: string; dataFolder: string }> {
    return this.control("info");
  }
}

/** The pushed messages of a test host, read once and kept in order. */
export class MessageFeed {
  readonly received: HostMessage[] = [];
  private waiters: Array<() => void> = [];
  private readonly stopper = new AbortController();
  private readonly loop: Promise<void>;

  constructor(private readonly host: TestHost) {
    this.loop = this.run();
  }

  private async run(): Promise<void> {
    while (!this.stopper.signal.aborted) {
      try {
        const { next, messages } = await this.host.messages(this.received.length, 20000, this.stopper.signal);
        if (next > this.received.length) this.received.push(...messages);
      } catch {
        if (this.stopper.signal.aborted) return;
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      const waiters = this.waiters.splice(0);
      for (const wake of waiters) wake();
    }
  }

  /** Resolves once `count` messages arrived. */
  async reach(count: number): Promise<void> {
    while (this.received.length < count && !this.stopper.signal.aborted) {
      await new Promise<void>((resolve) => this.waiters.push(resolve));
    }
  }

  /** Resolves once a message arrived past index `after`. */
  async after(after: number): Promise<void> {
    await this.reach(after + 1);
  }

  async stop(): Promise<void> {
    this.stopper.abort();
    const waiters = this.waiters.splice(0);
    for (const wake of waiters) wake();
    await this.loop;
  }
}
