import { createWriteStore } from "./write-store";

describe("WriteStore", () => {
  it("counts writes, shows the latest path while any is in flight and counts the settled ones", () => {
    const store = createWriteStore();
    const { beginWrite, endWrite } = store.getState();
    beginWrite(".tarnwick/tickets/TW-1/ticket.md");
    beginWrite();
    expect(store.getState()).toMatchObject({ inFlight: 2, writing: "ticket.md" });
    endWrite(".tarnwick/tickets/TW-1/ticket.md");
    expect(store.getState()).toMatchObject({
      inFlight: 1,
      writing: "ticket.md",
      settled: ".tarnwick/tickets/TW-1/ticket.md",
      settledAt: 1,
    });
    endWrite();
    expect(store.getState()).toMatchObject({ inFlight: 0, writing: undefined, settledAt: 1 });
    // Unmatched: harmless, and the same path again still counts.
    endWrite(".tarnwick/tickets/TW-1/ticket.md");
    expect(store.getState()).toMatchObject({ inFlight: 0, writing: undefined, settledAt: 2 });
  });

  it("numbers toasts from 1 and lets a late dismiss leave a newer toast alone", () => {
    const store = createWriteStore();
    const first = store.getState().raise({ message: "Moved TW-1", tone: "default" });
    const second = store.getState().raise({ message: "Moved TW-2", tone: "default" });
    expect([first, second]).toEqual([1, 2]);
    store.getState().dismiss(first);
    expect(store.getState().toast?.message).toBe("Moved TW-2");
    store.getState().dismiss(second);
    expect(store.getState().toast).toBeUndefined();
  });
});
