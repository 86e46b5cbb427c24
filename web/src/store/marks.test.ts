import type { ActivitySummary, Actor } from "../model/records";
import {
  isMarkLive,
  isMarkPulsing,
  liveMarks,
  markFor,
  markPanelText,
  markShortText,
  MARK_LIVE_MS,
  MARK_PULSE_MS,
  type ExternalMark,
} from "./marks";

const attributed = (actor: Actor): ActivitySummary => ({
  id: "a1",
  kind: "update",
  occurredAt: "2026-03-02T10:00:00Z",
  actor,
});

describe("ExternalMark", () => {
  it.each([
    ["an agent with a name", attributed({ type: "agent", id: "a-7", name: "codex" }), "agent", "codex"],
    ["an agent with only an id", attributed({ type: "agent", id: "a-7" }), "agent", "a-7"],
    ["an agent with an empty name", attributed({ type: "agent", name: "" }), "agent", "an agent"],
    ["an agent with neither", attributed({ type: "agent" }), "agent", "an agent"],
    ["a person", attributed({ type: "human", id: "local", name: "Ada" }), "human", "a person"],
    ["an unknown actor", attributed({ type: "unknown", name: "x" }), "unknown", "actor unknown"],
    ["no attribution", undefined, "unknown", "actor unknown"],
  ])("labels %s", (_name, attribution, actorType, actorLabel) => {
    expect(markFor(attribution, 5)).toEqual({ actorType, actorLabel, at: 5 });
  });

  it.each([
    [0, true, true],
    [MARK_PULSE_MS - 1, true, true],
    [MARK_PULSE_MS, true, false],
    [MARK_LIVE_MS - 1, true, false],
    [MARK_LIVE_MS, false, false],
  ])("%i ms after: live %s, pulsing %s", (elapsed, live, pulsing) => {
    const mark = markFor(undefined, 1000);
    expect([isMarkLive(mark, 1000 + elapsed), isMarkPulsing(mark, 1000 + elapsed)]).toEqual([live, pulsing]);
  });

  it.each([
    ["agent", "codex", "❯ updated by codex · 42s · via file edit", "❯ updated by codex · 42s · via file edit"],
    ["human", "a person", "• changed on disk · 42s · via file edit", "• changed on disk · 42s · via file edit"],
    ["unknown", "actor unknown", "⚠ file changed · 42s", "⚠ file changed on disk — actor unknown · 42s"],
  ] as const)("writes a mark of %s", (actorType, actorLabel, short, panel) => {
    const mark: ExternalMark = { actorType, actorLabel, at: 0 };
    expect([markShortText(mark, 42_000), markPanelText(mark, 42_000)]).toEqual([short, panel]);
  });

  it("sweeps to the same object when nothing expired", () => {
    const marks = new Map([
      ["TW-1", markFor(undefined, 0)],
      ["TW-2", markFor(undefined, 60_000)],
    ]);
    expect(liveMarks(marks, MARK_LIVE_MS - 1)).toBe(marks);
    expect([...liveMarks(marks, MARK_LIVE_MS).keys()]).toEqual(["TW-2"]);
    expect([...marks.keys()]).toEqual(["TW-1", "TW-2"]);
  });
});
