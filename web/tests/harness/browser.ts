// The browser half of the harness: Debian's Chromium through playwright-core,
// a page of the test host with the harness host object, requests to any
// other origin aborted, attachments routed to the test host, and a recorder
// of policy violations and page errors.
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import { HOST_PROPERTY } from "../../src/host/host-object";
import { installPageHost, type BindingRequest, type PolicyViolation } from "./page-host";
import { MessageFeed, TestHost, type HostOptions } from "./test-host";

export const ATTACHMENT_BASE = "http://tarnwick-attachment.localhost/";
const BINDING = "__tarnwickHarnessBinding";

export function launchChromium(): Promise<Browser> {
  const root = typeof process.getuid === "function" && process.getuid() === 0;
  return chromium.launch({
    executablePath: process.env.TARNWICK_CHROMIUM ?? "/usr/bin/chromium",
    headless: process.env.TARNWICK_HEADED !== "1",
    args: [...(root ? ["--no-sandbox"] : []), "--disable-background-networking"],
  });
}

export interface OpenOptions {
  /** Path and query under the host's origin; "/" by default. */
  path?: string;
  /** Wait for this selector after the load. */
  waitFor?: string;
  /** Runs once the page is wired, before it loads (more init scripts, say). */
  beforeLoad?: (page: Page) => Promise<unknown>;
}

/** One wired page: what the page did wrong is collected here. */
export class HarnessPage {
  readonly violations: PolicyViolation[] = [];
  readonly pageErrors: string[] = [];
  /** Requests to other origins, aborted. */
  readonly aborted: string[] = [];

  constructor(
    readonly context: BrowserContext,
    readonly page: Page,
  ) {}

  /** Hands back the violations recorded so far and forgets them. */
  takeViolations(): PolicyViolation[] {
    return this.violations.splice(0);
  }

  /** Throws when the page broke its policy or raised an error. */
  assertClean(): void {
    const faults = [
      ...this.violations.map((v) => `policy violation: ${v.directive} ${v.blockedURI} ${v.sample}`.trim()),
      ...this.pageErrors.map((e) => `page error: ${e}`),
    ];
    if (faults.length > 0) throw new Error(faults.join("\n"));
  }

  /** Set by the driver: see `leave`. */
  retire: () => Promise<void> = async () => {};

  /**
   * Stops taking calls from the page's current document, and waits until
   * those it already made are answered: nothing it still does reaches the
   * host after this. Call it before arranging the host for a reload, so that
   * the document being left cannot write over what was arranged or log calls
   * after the log was cleared. The next document is taken as usual.
   */
  async leave(): Promise<void> {
    await this.retire();
  }

  async close(): Promise<void> {
    await this.context.close();
  }
}

/** A test host and a browser; pages open on the host's page. */
export class Harness {
  private constructor(
    readonly host: TestHost,
    readonly browser: Browser,
  ) {}

  static async start(options: HostOptions = {}): Promise<Harness> {
    const [host, browser] = await Promise.all([TestHost.start(undefined, options), launchChromium()]);
    return new Harness(host, browser);
  }

  async stop(): Promise<void> {
    await this.browser.close();
    await this.host.stop();
  }

  /** A fresh context with a page at the host's entry (or `options.path`), loaded. */
  async open(options: OpenOptions = {}): Promise<HarnessPage> {
    const context = await this.browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    const wired = new HarnessPage(context, page);
    await wire(this.host, wired);
    await options.beforeLoad?.(page);
    await page.goto(new URL(options.path ?? "/", this.host.url).toString());
    if (options.waitFor) await page.waitForSelector(options.waitFor);
    return wired;
  }
}

async function wire(host: TestHost, wired: HarnessPage): Promise<void> {
  const { context, page } = wired;
  const origin = host.origin;
  await context.route("**/*", async (route) => {
    const url = route.request().url();
    if (url.startsWith(`${origin}/`)) return route.continue();
    if (url.startsWith(ATTACHMENT_BASE)) {
      try {
        const response = await route.fetch({ url: `${origin}/attachment/${url.slice(ATTACHMENT_BASE.length)}` });
        return await route.fulfill({ response });
      } catch (error) {
        // The page is gone, or the host answered nothing a browser takes.
        if (!page.isClosed()) wired.pageErrors.push(`attachment ${url}: ${(error as Error).message}`);
        return route.abort("failed").catch(() => undefined);
      }
    }
    wired.aborted.push(url);
    return route.abort("blockedbyclient");
  });
  page.on("pageerror", (error) => wired.pageErrors.push(error.message));

  const feed = new MessageFeed(host);
  page.on("close", () => void feed.stop());
  // The page's document and how far its pull has read. A document seen
  // before that is no longer the current one (the page was reloaded, or it
  // was left) is refused; its invocations still at the host are awaited on
  // leaving.
  let current = "";
  const seen = new Set<string>();
  const answering = new Set<Promise<unknown>>();
  let cursor = 0;
  let ready: Promise<void> = Promise.resolve();
  const pulled: Array<() => void> = [];
  const enter = (document: string) => {
    if (document !== current && !seen.has(document)) {
      seen.add(document);
      current = document;
      ready = host.newDocument().then(({ messages }) => {
        cursor = messages;
      });
    }
    return ready;
  };
  wired.retire = async () => {
    current = "";
    for (const wake of pulled.splice(0)) wake();
    await Promise.allSettled([...answering]);
  };
  const advanced = async (count: number, document: string) => {
    while (cursor < count && document === current && !page.isClosed()) {
      await new Promise<void>((resolve) => pulled.push(resolve));
    }
  };

  await context.exposeBinding(BINDING, async (_source, request: BindingRequest) => {
    await enter(request.document);
    if (request.document !== current) {
      // A call of a document that was left goes unanswered, as it would when the page goes away.
      if (request.op === "invoke") return new Promise<never>(() => {});
      throw new Error("an earlier document");
    }
    switch (request.op) {
      case "violation":
        wired.violations.push(request.violation);
        return null;
      case "pull": {
        await feed.after(cursor);
        if (request.document !== current) return [];
        const messages = feed.received.slice(cursor);
        cursor += messages.length;
        for (const wake of pulled.splice(0)) wake();
        return messages;
      }
      case "invoke": {
        const body =
          "bytes" in request.body ? new Uint8Array(Buffer.from(request.body.bytes, "base64")) : request.body.text;
        const call = host.call(request.command, body, request.headers);
        answering.add(call);
        const answer = await call.finally(() => answering.delete(call));
        // What was pushed before the answer reaches the page before it.
        await advanced(answer.messagesBefore, request.document);
        return { status: answer.status, contentType: answer.contentType, body: answer.body };
      }
    }
  });
  await context.addInitScript(installPageHost, {
    binding: BINDING,
    hostProperty: HOST_PROPERTY,
    attachmentBase: ATTACHMENT_BASE,
  });
}

/**
 * The hooks of a flow test file: one harness for the file; each page opened
 * through `open` is checked clean (no policy violation, no page error) and
 * closed after its test.
 */
export function harnessPerFile(hostOptions: HostOptions = {}): {
  harness: () => Harness;
  open: (options?: OpenOptions) => Promise<HarnessPage>;
} {
  let harness: Harness | undefined;
  const opened: HarnessPage[] = [];
  beforeAll(async () => {
    harness = await Harness.start(hostOptions);
  });
  afterAll(async () => {
    await harness?.stop();
  });
  afterEach(async () => {
    const pages = opened.splice(0);
    try {
      for (const page of pages) page.assertClean();
    } finally {
      for (const page of pages) await page.close();
    }
  });
  const current = () => {
    if (!harness) throw new Error("the harness starts in beforeAll");
    return harness;
  };
  return {
    harness: current,
    async open(options) {
      const page = await current().open(options);
      opened.push(page);
      return page;
    },
  };
}
