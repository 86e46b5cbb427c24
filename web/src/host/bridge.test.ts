import { describe, expect, it } from "vitest";
import { Bridge, settle } from "./bridge";
import type { HostAnswer, HostMessage, TarnwickHost } from "../../host-script/desktop-host";

class FakeHost implements TarnwickHost {
  readonly attachmentBase = "tarnwick-attachment://localhost/";
  readonly calls: Array<{ command: string; body: unknown }> = [];
  private handler: ((message: HostMessage) => void) | undefined;
  answer: (command: string) => HostAnswer = () => ({ status: 200, contentType: "application/json", body: "null" });

  async invoke(command: string, body?: unknown): Promise<HostAnswer> {
    this.calls.push({ command, body: typeof body === "string" ? JSON.parse(body) : body });
    return this.answer(command);
  }
  onMessage(handler: (message: HostMessage) => void) {
    this.handler = handler;
    return () => {};
  }
  push(...messages: HostMessage[]) {
    for (const message of messages) this.handler?.(message);
  }
}

describe("settle", () => {
  it.each([
    { name: "200 JSON resolves", answer: [200, "application/json", '{"b":1,"a":[2]}'], value: { b: 1, a: [2] } },
    { name: "200 with a charset", answer: [200, "application/json; charset=utf-8", "5"], value: 5 },
    { name: "200 empty is null", answer: [200, "application/json", ""], value: null },
  ] as const)("$name", ({ answer, value }) => {
    const [status, contentType, body] = answer;
    expect(settle({ status, contentType, body })).toEqual(value);
  });

  it.each([
    {
      name: "a JSON rejection gives the AppError",
      answer: [400, "application/json", '{"code":"io","message":"m","recoverable":true}'],
      thrown: { code: "io", message: "m", recoverable: true },
    },
    { name: "a text rejection gives the text", answer: [400, "text/plain", "Command x not found"], thrown: "Command x not found" },
    { name: "broken JSON gives its text", answer: [500, "application/json", "{oops"], thrown: "{oops" },
    { name: "a refusal without a type", answer: [403, "", "refused"], thrown: "refused" },
  ] as const)("$name", ({ answer, thrown }) => {
    const [status, contentType, body] = answer;
    let caught: unknown;
    try {
      settle({ status, contentType, body });
    } catch (error) {
      caught = error;
    }
    expect(caught).toEqual(thrown);
  });
});

describe("channels", () => {
  it("name themselves in the arguments and hand frames on in index order", async () => {
    const host = new FakeHost();
    const bridge = new Bridge(host);
    const frames: unknown[] = [];
    let ended = 0;
    const channel = bridge.channel<string>((frame) => frames.push(frame), () => ended++);
    await bridge.call("stream_probe", { onEvent: channel });
    expect(host.calls[0]).toEqual({ command: "stream_probe", body: { onEvent: { __channel: channel.id } } });

    const frame = (index: number): HostMessage => ({ kind: "channel", id: channel.id, index, payload: `f${index}` });
    host.push(frame(1), frame(0), frame(0), { kind: "channelEnd", id: channel.id, count: 4 }, frame(3));
    expect(frames).toEqual(["f0", "f1"]);
    expect(ended).toBe(0);
    host.push(frame(2));
    expect(frames).toEqual(["f0", "f1", "f2", "f3"]);
    expect(ended).toBe(1);
    host.push(frame(4), { kind: "channelEnd", id: channel.id, count: 5 });
    expect(frames).toHaveLength(4);
    expect(ended).toBe(1);
  });

  it("keep frames of different channels apart", () => {
    const host = new FakeHost();
    const bridge = new Bridge(host);
    const a: unknown[] = [];
    const b: unknown[] = [];
    const first = bridge.channel((frame) => a.push(frame));
    const second = bridge.channel((frame) => b.push(frame));
    expect(first.id).not.toBe(second.id);
    host.push({ kind: "channel", id: second.id, index: 0, payload: "b0" });
    host.push({ kind: "channel", id: first.id, index: 0, payload: "a0" });
    expect([a, b]).toEqual([["a0"], ["b0"]]);
  });
});

describe("events", () => {
  it("reach the handlers of their own name until unlistened", async () => {
    const host = new FakeHost();
    host.answer = (command) => ({ status: 200, contentType: "application/json", body: command.endsWith("listen") ? "7" : "null" });
    const bridge = new Bridge(host);
    const seen: unknown[] = [];
    const stop = await bridge.listen("tarnwick://project-event", (payload) => seen.push(payload));
    host.push({ kind: "event", event: "tarnwick://zoom", payload: "in" });
    host.push({ kind: "event", event: "tarnwick://project-event", payload: { sequence: 1 } });
    await stop();
    host.push({ kind: "event", event: "tarnwick://project-event", payload: { sequence: 2 } });
    expect(seen).toEqual([{ sequence: 1 }]);
    expect(host.calls).toEqual([
      { command: "plugin:event|listen", body: { event: "tarnwick://project-event" } },
      { command: "plugin:event|unlisten", body: { event: "tarnwick://project-event", eventId: 7 } },
    ]);
  });
});
