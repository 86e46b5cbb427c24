import { describe, expect, it, vi } from "vitest";
import { commandUrl, createDesktopHost, installDesktopHost, type HostMessage } from "./desktop-host";

function recordingFetch(status = 200, contentType = "application/json", body = "null") {
  const calls: Array<{ url: string; init: RequestInit }> = [];
  const fetch = vi.fn(async (url: string | URL | Request, init?: RequestInit) => {
    calls.push({ url: String(url), init: init ?? {} });
    return new Response(body, { status, headers: { "content-type": contentType } });
  }) as unknown as typeof globalThis.fetch;
  return { fetch, calls };
}

const nextMacrotask = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("invoke", () => {
  it.each([
    { command: "list_projects", url: "ipc://localhost/list_projects" },
    { command: "plugin:event|listen", url: "ipc://localhost/plugin%3Aevent%7Clisten" },
    { command: "déjà vu/x", url: "ipc://localhost/d%C3%A9j%C3%A0%20vu%2Fx" },
  ])("addresses $command as one path segment", ({ command, url }) => {
    expect(commandUrl(command)).toBe(url);
  });

  it.each([
    { name: "text", body: '{"b":1,"a":2}', type: "application/json", sent: '{"b":1,"a":2}' },
    { name: "nothing", body: undefined, type: "application/json", sent: "" },
    { name: "bytes", body: new Uint8Array([0, 255, 10]), type: "application/octet-stream", sent: [0, 255, 10] },
    { name: "a buffer", body: new Uint8Array([7, 8]).buffer, type: "application/octet-stream", sent: [7, 8] },
  ])("posts $name with its media type", async ({ body, type, sent }) => {
    const { fetch, calls } = recordingFetch();
    const { host } = createDesktopHost({ fetch, defer: (task) => setTimeout(task, 0), attachmentBase: "" });
    await host.invoke("attach_bytes", body, { "x-file-name": "a%20b.png" });
    const init = calls[0]!.init;
    expect(init.method).toBe("POST");
    expect(init.headers).toEqual({ "Content-Type": type, "x-file-name": "a%20b.png" });
    const bytes = new Uint8Array(await new Response(init.body).arrayBuffer());
    expect(typeof sent === "string" ? new TextDecoder().decode(bytes) : [...bytes]).toEqual(sent);
  });

  it("answers with the status, media type and text as they came", async () => {
    const { fetch } = recordingFetch(400, "text/plain; charset=utf-8", "Command nope not found");
    const { host } = createDesktopHost({ fetch, defer: (task) => setTimeout(task, 0), attachmentBase: "" });
    await expect(host.invoke("nope", "{}")).resolves.toEqual({
      status: 400,
      contentType: "text/plain; charset=utf-8",
      body: "Command nope not found",
    });
  });
});

describe("a packed answer", () => {
  const packedFetch = (mark: string) =>
    (async () =>
      new Response(new Uint8Array([0x35, 0x22, 0x61, 0x22, 3, 0, 0x10, 0x5d]), {
        status: 200,
        headers: { "content-type": "application/json", "x-tarnwick-packed": mark },
      })) as unknown as typeof globalThis.fetch;

  it("resolves with the text it packs, as if it had come whole", async () => {
    const { host } = createDesktopHost({
      fetch: packedFetch("lz4 13"),
      defer: (task) => setTimeout(task, 0),
      attachmentBase: "",
    });
    await expect(host.invoke("open_project", "{}")).resolves.toEqual({
      status: 200,
      contentType: "application/json",
      body: '"a""a""a""a"]',
    });
  });

  it("rejects when the block does not hold what its mark says", async () => {
    const { host } = createDesktopHost({
      fetch: packedFetch("lz4 14"),
      defer: (task) => setTimeout(task, 0),
      attachmentBase: "",
    });
    await expect(host.invoke("open_project", "{}")).rejects.toThrow("The packed answer is broken");
  });
});

describe("pushed messages", () => {
  const event = (n: number): HostMessage => ({ kind: "event", event: "e", payload: n });

  it("reach every handler in order, from a later macrotask", async () => {
    const { fetch } = recordingFetch();
    const { host, deliver } = createDesktopHost({ fetch, defer: (task) => setTimeout(task, 0), attachmentBase: "" });
    const seen: unknown[] = [];
    host.onMessage(() => {
      throw new Error("a broken handler");
    });
    host.onMessage((message) => seen.push((message as { payload: unknown }).payload));
    const quiet = vi.spyOn(console, "error").mockImplementation(() => {});
    deliver(JSON.stringify([event(1), event(2)]));
    deliver(JSON.stringify([event(3)]));
    deliver("not json");
    deliver('{"kind":"event"}');
    expect(seen).toEqual([]);
    await nextMacrotask();
    expect(seen).toEqual([1, 2, 3]);
    quiet.mockRestore();
  });

  it("stop once a handler unsubscribes", async () => {
    const { fetch } = recordingFetch();
    const { host, deliver } = createDesktopHost({ fetch, defer: (task) => setTimeout(task, 0), attachmentBase: "" });
    const seen: HostMessage[] = [];
    const stop = host.onMessage((message) => seen.push(message));
    deliver(JSON.stringify([event(1)]));
    await nextMacrotask();
    stop();
    deliver(JSON.stringify([event(2)]));
    await nextMacrotask();
    expect(seen).toEqual([event(1)]);
  });
});

describe("installDesktopHost", () => {
  const page = (origin: string) => ({ location: { origin }, fetch: globalThis.fetch }) as unknown as typeof globalThis;

  it("defines a frozen host object on the program's own origin only", () => {
    const own = page("tarnwick-app://localhost");
    expect(installDesktopHost(own, "tarnwick-app://localhost", "tarnwick-attachment://localhost/")).toBe(true);
    const host = (own as unknown as { __TARNWICK_HOST__: { attachmentBase: string } }).__TARNWICK_HOST__;
    expect(Object.isFrozen(host)).toBe(true);
    expect(host.attachmentBase).toBe("tarnwick-attachment://localhost/");
    expect(() => {
      (own as unknown as Record<string, unknown>).__TARNWICK_HOST__ = {};
    }).toThrow();
    expect(installDesktopHost(own, "tarnwick-app://localhost", "")).toBe(false);

    const foreign = page("https://example.com");
    expect(installDesktopHost(foreign, "tarnwick-app://localhost", "")).toBe(false);
    expect("__TARNWICK_HOST__" in foreign).toBe(false);
    expect("__TARNWICK_HOST_DELIVER__" in foreign).toBe(false);
  });
});
