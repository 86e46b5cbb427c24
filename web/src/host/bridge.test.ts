import { StrictFakeHost } from "../testing/fake-host";
import { Bridge, bridge, connectHost, NO_HOST_TEXT, settle } from "./bridge";
import type { HostMessage } from "./host-object";

function caught(run: () => unknown): unknown {
  try {
    run();
  } catch (error) {
    return error;
  }
  throw new Error("did not throw");
}

describe("settle", () => {
  it.each([
    ["200 JSON", [200, "application/json", '{"b":1,"a":[2]}'], { b: 1, a: [2] }],
    ["200 JSON with a charset", [200, "application/json; charset=utf-8", "5"], 5],
    ["200 empty", [200, "application/json", ""], null],
  ] as const)("resolves %s", (_name, [status, contentType, body], value) => {
    expect(settle({ status, contentType, body })).toEqual(value);
  });

  it.each([
    [
      "a JSON AppError",
      [400, "application/json", '{"code":"io","message":"m","recoverable":true}'],
      { code: "io", message: "m", recoverable: true },
    ],
    ["plain text", [400, "text/plain; charset=utf-8", "Command x not found"], "Command x not found"],
    ["JSON that does not parse, as its text", [500, "application/json", "{oops"], "{oops"],
    ["an answer without a type", [403, "", "refused"], "refused"],
  ] as const)("rejects with %s", (_name, [status, contentType, body], thrown) => {
    expect(caught(() => settle({ status, contentType, body }))).toEqual(thrown);
  });
});

describe("channels", () => {
  const frame = (id: number, index: number): HostMessage => ({ kind: "channel", id, index, payload: `f${index}` });

  it.each([
    {
      name: "frames out of order are handed on in index order",
      messages: [1, 0, 3, 2],
      end: 4,
      seen: ["f0", "f1", "f2", "f3"],
    },
    { name: "a repeated frame is handed on once", messages: [0, 0, 1, 1], end: 2, seen: ["f0", "f1"] },
    { name: "an empty channel ends at its marker", messages: [], end: 0, seen: [] },
  ])("$name", ({ messages, end, seen }) => {
    const host = new StrictFakeHost();
    const page = new Bridge(host);
    const frames: unknown[] = [];
    let ended = 0;
    const channel = page.channel(
      (payload) => frames.push(payload),
      () => ended++,
    );
    const deliver = (message: HostMessage) => channel.receive(message);
    messages.forEach((index) => deliver(frame(channel.id, index)));
    deliver({ kind: "channelEnd", id: channel.id, count: end });
    expect(frames).toEqual(seen);
    expect(ended).toBe(1);
  });

  it("holds an early end marker until every frame it counts was handed on, then takes nothing more", () => {
    const page = new Bridge(new StrictFakeHost());
    const frames: unknown[] = [];
    let ended = 0;
    const channel = page.channel(
      (payload) => frames.push(payload),
      () => ended++,
    );
    channel.receive(frame(channel.id, 1));
    channel.receive({ kind: "channelEnd", id: channel.id, count: 3 });
    channel.receive(frame(channel.id, 0));
    expect(frames).toEqual(["f0", "f1"]);
    expect(ended).toBe(0);
    channel.receive(frame(channel.id, 2));
    expect(frames).toEqual(["f0", "f1", "f2"]);
    expect(ended).toBe(1);
    channel.receive(frame(channel.id, 3));
    expect(frames).toHaveLength(3);
    expect(channel.isClosed).toBe(true);
  });

  it("names itself in the arguments and takes its frames from the host, apart from other channels", async () => {
    const host = new StrictFakeHost();
    host.on("download_update", (call) => {
      const progress = call.channel("onProgress");
      progress.send({ event: "started" });
      progress.send({ event: "finished" });
      progress.end();
      return { state: "upToDate" };
    });
    const page = new Bridge(host);
    const other: unknown[] = [];
    const otherChannel = page.channel((payload) => other.push(payload));
    const frames: unknown[] = [];
    const answer = await page.callWithChannel(
      "download_update",
      (payload) => frames.push(payload),
      (channel) => ({
        onProgress: channel,
      }),
    );
    await host.idle();
    expect(answer).toEqual({ state: "upToDate" });
    expect(host.calls[0]?.args).toEqual({ onProgress: { __channel: otherChannel.id + 1 } });
    expect(frames).toEqual([{ event: "started" }, { event: "finished" }]);
    expect(other).toEqual([]);
  });

  it("is released at once when the call is refused before the command ran", async () => {
    const host = new StrictFakeHost();
    const page = new Bridge(host);
    const frames: unknown[] = [];
    const call = page.callWithChannel(
      "download_updates",
      (payload) => frames.push(payload),
      (channel) => ({
        onProgress: channel,
      }),
    );
    await expect(call).rejects.toBe("Command download_updates not found");
    host.push({ kind: "channel", id: 1, index: 0, payload: "late" });
    await host.idle();
    expect(frames).toEqual([]);
  });
});

describe("events and dialogs", () => {
  it("listens through the host's built-in, hands the event to every handler, and stops on unlisten", async () => {
    const host = new StrictFakeHost();
    const page = new Bridge(host);
    const first: unknown[] = [];
    const second: unknown[] = [];
    const stopFirst = await page.listen("tarnwick://zoom", (payload) => first.push(payload));
    const stopSecond = await page.listen("tarnwick://zoom", (payload) => second.push(payload));
    expect(host.emit("tarnwick://zoom", "in")).toBe(true);
    await host.idle();
    await stopFirst();
    host.emit("tarnwick://zoom", "out");
    await host.idle();
    expect(first).toEqual(["in"]);
    expect(second).toEqual(["in", "out"]);
    await stopSecond();
    expect(host.listening("tarnwick://zoom")).toBe(false);
    const bodies = host.log.map((entry) => [entry.command, JSON.parse(entry.body as string)]);
    expect(bodies[0]).toEqual(["plugin:event|listen", { event: "tarnwick://zoom" }]);
    expect(bodies[2]).toEqual(["plugin:event|unlisten", { event: "tarnwick://zoom", eventId: 1 }]);
  });

  it("opens the dialog with the options object", async () => {
    const host = new StrictFakeHost().queueDialog("/home/ada/p");
    const page = new Bridge(host);
    await expect(page.openDialog({ title: "Open a Tarnwick project", directory: true, multiple: false })).resolves.toBe(
      "/home/ada/p",
    );
    expect(JSON.parse(host.log[0]?.body as string)).toEqual({
      options: { title: "Open a Tarnwick project", directory: true, multiple: false },
    });
  });
});

describe("the page's bridge", () => {
  afterEach(() => connectHost(undefined));

  it("is there only with a host, and gives the host's attachment base", async () => {
    connectHost(undefined);
    expect(bridge()).toBeUndefined();
    const host = new StrictFakeHost({ attachmentBase: "http://files.localhost/" });
    connectHost(host);
    expect(bridge()?.attachmentBase).toBe("http://files.localhost/");
  });

  it("rejects a call without a host with a text toAppError shows", async () => {
    connectHost(undefined);
    const { listProjects } = await import("./commands");
    await expect(listProjects()).rejects.toBe(NO_HOST_TEXT);
  });
});
