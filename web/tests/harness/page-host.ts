// The host object the browser harness puts on the page before any of its
// scripts run (Playwright's addInitScript). It has the desktop's shape
// (window.__TARNWICK_HOST__: invoke, onMessage, attachmentBase) and speaks
// through one Playwright binding, which it takes off the window so that the
// host object stays the page's only door.
//
// Every answer and every pushed message is handed on from a macrotask of the
// page's own: code that ran straight on from a resolved binding call would
// run inside a DevTools evaluation, where the page's policy no longer
// refuses eval.
//
// This function is sent to the page as its source text: it may use nothing
// from outside its own body.

export interface PageHostOptions {
  binding: string;
  hostProperty: string;
  attachmentBase: string;
}

/** What the page sends through the binding. */
export type BindingRequest =
  | {
      op: "invoke";
      document: string;
      command: string;
      body: { text: string } | { bytes: string };
      headers: Record<string, string>;
    }
  | { op: "pull"; document: string }
  | { op: "violation"; document: string; violation: PolicyViolation };

export interface PolicyViolation {
  directive: string;
  blockedURI: string;
  sample: string;
  source: string;
}

export function installPageHost(options: PageHostOptions): void {
  const page = window as unknown as Record<string, unknown>;
  const binding = page[options.binding] as ((request: unknown) => Promise<unknown>) | undefined;
  if (typeof binding !== "function" || Object.prototype.hasOwnProperty.call(page, options.hostProperty)) return;
  delete page[options.binding];
  const documentId = `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;

  const tasks: Array<() => void> = [];
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    const task = tasks.shift();
    if (task) task();
  };
  const defer = (task: () => void) => {
    tasks.push(task);
    channel.port2.postMessage(null);
  };

  const base64 = (bytes: Uint8Array) => {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  };

  document.addEventListener("securitypolicyviolation", (event) => {
    void binding({
      op: "violation",
      document: documentId,
      violation: {
        directive: event.effectiveDirective || event.violatedDirective,
        blockedURI: event.blockedURI,
        sample: event.sample,
        source: event.sourceFile,
      },
    });
  });

  type Message = Parameters<Parameters<import("../../src/host/host-object").TarnwickHost["onMessage"]>[0]>[0];
  type Answer = import("../../src/host/host-object").HostAnswer;
  const handlers = new Set<(message: Message) => void>();
  const pull = () => {
    binding({ op: "pull", document: documentId }).then(
      (messages) =>
        defer(() => {
          for (const message of messages as Message[]) {
            for (const handler of [...handlers]) {
              try {
                handler(message);
              } catch (error) {
                console.error(error);
              }
            }
          }
          pull();
        }),
      () => {
        // The page is going away.
      },
    );
  };
  pull();

  const host = Object.freeze({
    invoke(command: string, body?: string | Uint8Array | ArrayBuffer | null, headers?: Record<string, string>) {
      const sent =
        body instanceof Uint8Array || body instanceof ArrayBuffer
          ? { bytes: base64(new Uint8Array(body)) }
          : { text: body ?? "" };
      return new Promise<Answer>((resolve, reject) => {
        binding({ op: "invoke", document: documentId, command, body: sent, headers: headers ?? {} }).then(
          (answer) => defer(() => resolve(answer as Answer)),
          (error) => defer(() => reject(error)),
        );
      });
    },
    onMessage(handler: (message: Message) => void) {
      handlers.add(handler);
      return () => {
        handlers.delete(handler);
      };
    },
    attachmentBase: options.attachmentBase,
  });
  Object.defineProperty(page, options.hostProperty, {
    value: host,
    enumerable: false,
    writable: false,
    configurable: false,
  });
}
