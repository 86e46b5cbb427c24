// @vitest-environment jsdom
// The zoom: which keys step, one step at a time in order, the level kept in
// the preferences (100 leaves none), and the stored level at start.
import { connectHost } from "../../host/bridge";
import { preferences } from "../../store/preferences";
import { StrictFakeHost } from "../../testing/fake-host";
import { followZoomEvent, onZoomKey, queueZoom, restoreZoomAtStart, zoomIntentOf } from "./zoom";
import { PATIENCE } from "../../testing/patience";

const LADDER = [50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200];

/** A host that zooms like the program, answering each step only when the test says so. */
function zoomHost(stored: object = {}) {
  const host = new StrictFakeHost();
  let level = 100;
  const written: object[] = [];
  const waiting: (() => void)[] = [];
  host
    .on("read_preferences", () => stored)
    .on("write_preferences", ({ args }) => {
      written.push(args.document as object);
      return null;
    })
    .on("zoom_app", ({ args }) => {
      const at = LADDER.indexOf(level);
      if (args.intent === "in") level = LADDER[Math.min(at + 1, LADDER.length - 1)]!;
      if (args.intent === "out") level = LADDER[Math.max(at - 1, 0)]!;
      if (args.intent === "reset") level = 100;
      const answer = level;
      return new Promise((resolve) => waiting.push(() => resolve(answer)));
    })
    .on("restore_zoom", ({ args }) => (LADDER.includes(args.level as number) ? args.level : null));
  return { host, written, waiting };
}

afterEach(() => connectHost(undefined));

describe("zoom keys", () => {
  it.each([
    [{ key: "=", ctrlKey: true }, "in"],
    [{ key: "+", metaKey: true }, "in"],
    [{ key: "-", ctrlKey: true }, "out"],
    [{ key: "0", ctrlKey: true }, "reset"],
    [{ key: "à", code: "Digit0", ctrlKey: true }, "reset"],
    [{ key: "=" }, undefined],
    [{ key: "1", ctrlKey: true }, undefined],
  ])("%o is %s", (press, intent) => {
    expect(zoomIntentOf({ code: "", metaKey: false, ctrlKey: false, ...press })).toBe(intent);
  });
});

describe("the zoom queue", () => {
  it("sends three quick steps one after the other and keeps the last level", async () => {
    const { host, written, waiting } = zoomHost();
    connectHost(host);
    await preferences.load();
    for (let press = 0; press < 3; press += 1) {
      const event = new KeyboardEvent("keydown", { key: "=", ctrlKey: true, cancelable: true });
      onZoomKey(event);
      expect(event.defaultPrevented).toBe(true);
    }
    await host.delivered();
    // The second waits for the first answer.
    expect(host.callsOf("zoom_app")).toHaveLength(1);
    for (let step = 0; step < 3; step += 1) {
      await vi.waitFor(() => expect(waiting).toHaveLength(1), PATIENCE);
      waiting.shift()!();
    }
    await vi.waitFor(() => expect(preferences.zoom).toBe(150), PATIENCE);
    expect(host.callsOf("zoom_app").map((call) => call.args.intent)).toEqual(["in", "in", "in"]);
    expect(written.at(-1)).toMatchObject({ zoom: 150 });

    const reset = queueZoom("reset");
    await vi.waitFor(() => expect(waiting).toHaveLength(1), PATIENCE);
    waiting.shift()!();
    await reset;
    await vi.waitFor(() => expect(written.at(-1)).not.toHaveProperty("zoom"), PATIENCE);
  });

  it("steps on the View menu's event as on the keys", async () => {
    const { host, waiting } = zoomHost();
    connectHost(host);
    await preferences.load();
    await followZoomEvent();
    host.emit("tarnwick://zoom", "out");
    await vi.waitFor(() => expect(waiting).toHaveLength(1), PATIENCE);
    waiting.shift()!();
    await vi.waitFor(() => expect(preferences.zoom).toBe(90), PATIENCE);
  });

  it("goes on after a step that failed", async () => {
    const { host } = zoomHost();
    host.on("zoom_app", () => Promise.reject(new Error("refused")));
    connectHost(host);
    await preferences.load();
    await queueZoom("in");
    host.on("zoom_app", () => 110);
    await queueZoom("in");
    expect(preferences.zoom).toBe(110);
  });
});

describe("the stored zoom at start", () => {
  it.each([
    { stored: 125, restored: [125], kept: 125, zoomedOut: false },
    { stored: 95, restored: [95], kept: 100, zoomedOut: false },
    { stored: undefined, restored: [], kept: 100, zoomedOut: false },
    { stored: 67, restored: [67], kept: 67, zoomedOut: true },
    { stored: 50, restored: [50], kept: 50, zoomedOut: true },
    { stored: 75, restored: [75], kept: 75, zoomedOut: false },
  ])("a stored $stored", async ({ stored, restored, kept, zoomedOut }) => {
    delete document.documentElement.dataset.zoomedOut;
    const { host, written } = zoomHost(stored === undefined ? {} : { zoom: stored });
    connectHost(host);
    await preferences.load();
    await restoreZoomAtStart();
    expect(host.callsOf("restore_zoom").map((call) => call.args.level)).toEqual(restored);
    expect(preferences.zoom).toBe(kept);
    if (stored === 95) expect(written.at(-1)).not.toHaveProperty("zoom");
    // Far zoomed out the page is marked, for the text the web view keeps at a least size.
    expect(document.documentElement.hasAttribute("data-zoomed-out")).toBe(zoomedOut);
  });

  it("marks the page zoomed out from 67 down and not from 75 up, step by step", async () => {
    const { host, waiting } = zoomHost();
    connectHost(host);
    await preferences.load();
    const marked: boolean[] = [];
    for (const intent of ["out", "out", "out", "out", "out", "out", "in", "in"] as const) {
      const step = queueZoom(intent);
      await vi.waitFor(() => expect(waiting.length).toBeGreaterThan(0), PATIENCE);
      waiting.shift()!();
      await step;
      marked.push(document.documentElement.hasAttribute("data-zoomed-out"));
    }
    // 90, 80, 75, 67, 50, 50, then 67, 75.
    expect(marked).toEqual([false, false, false, true, true, true, true, false]);
  });
});
