import { followToastTimeouts, hasDismissButton, runUndo, TOAST_TIMEOUT_MS, toastButtons } from "./toasts";
import { createWriteStore } from "./write-store";

describe("toast time-outs", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("give each default toast 5 s from its own appearance; an earlier time-out leaves a newer toast", () => {
    const writes = createWriteStore();
    const stop = followToastTimeouts(writes);
    writes.getState().raise({ message: "first", tone: "default" });
    vi.advanceTimersByTime(3000);
    writes.getState().raise({ message: "second", tone: "default" });
    vi.advanceTimersByTime(TOAST_TIMEOUT_MS - 3000);
    expect(writes.getState().toast?.message).toBe("second");
    vi.advanceTimersByTime(2999);
    expect(writes.getState().toast?.message).toBe("second");
    vi.advanceTimersByTime(1);
    expect(writes.getState().toast).toBeUndefined();
    stop();
  });

  it("leave a danger toast up until it is dismissed", () => {
    const writes = createWriteStore();
    const stop = followToastTimeouts(writes);
    const id = writes.getState().raise({ message: "Could not save", tone: "danger" });
    vi.advanceTimersByTime(60_000);
    expect(writes.getState().toast?.id).toBe(id);
    expect(hasDismissButton(writes.getState().toast!)).toBe(true);
    stop();
  });
});

describe("toast buttons", () => {
  it("come in their order, and each but Undo dismisses the toast before it acts", () => {
    const writes = createWriteStore();
    const seen: string[] = [];
    const act = (name: string) => () => seen.push(`${name} with toast ${writes.getState().toast ? "up" : "gone"}`);
    writes.getState().raise({
      message: "m",
      tone: "danger",
      action: { label: "Show in Files", run: act("action") },
      review: act("review"),
      retry: act("retry"),
      undo: act("undo"),
    });
    const buttons = toastButtons(writes.getState().toast!, writes);
    expect(buttons.map((button) => [button.label, button.hint])).toEqual([
      ["Undo", "Ctrl+Z"],
      ["Retry", undefined],
      ["Open ticket", undefined],
      ["Show in Files", undefined],
    ]);
    for (const button of buttons) button.run();
    expect(seen).toEqual([
      "undo with toast up",
      "retry with toast gone",
      "review with toast gone",
      "action with toast gone",
    ]);
  });

  it("keep the toast while its Undo runs, run it once, and let it go when the undo's write ends", async () => {
    vi.useFakeTimers();
    const writes = createWriteStore();
    const stop = followToastTimeouts(writes);
    const ends: Array<() => void> = [];
    let runs = 0;
    const undo = () => {
      runs += 1;
      return new Promise<void>((resolve) => ends.push(resolve));
    };
    // Its write raised what it did: that toast stays.
    writes.getState().raise({ message: "TW-1 → Done", tone: "default", undo });
    const first = writes.getState().toast!;
    toastButtons(first, writes)[0]!.run();
    runUndo(first, writes);
    vi.advanceTimersByTime(TOAST_TIMEOUT_MS);
    expect([runs, writes.getState().toast?.id]).toEqual([1, first.id]);
    writes.getState().raise({ message: "TW-1 status restored", tone: "default" });
    ends[0]!();
    await Promise.resolve();
    expect(writes.getState().toast?.message).toBe("TW-1 status restored");

    // It said why elsewhere (the panel's banner): the toast goes.
    writes.getState().raise({ message: "TW-1 renamed", tone: "default", undo });
    const second = writes.getState().toast!;
    runUndo(second, writes);
    ends[1]!();
    await Promise.resolve();
    expect(writes.getState().toast).toBeUndefined();
    stop();
    vi.useRealTimers();
  });
});
