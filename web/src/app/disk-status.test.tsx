// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { writeStore } from "../store/write-store";
import { resetPageStores } from "../testing/shell";
import { DiskStatus, SETTLED_SHOWN_MS, SPINNER_AFTER_MS } from "./disk-status";

const PATH = ".tarnwick/tickets/TW-1/ticket.md";
const OTHER = ".tarnwick/tickets/TW-2/ticket.md";

beforeEach(() => {
  vi.useFakeTimers();
  resetPageStores();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function line(props: Parameters<typeof DiskStatus>[0] = {}) {
  const { container } = render(<DiskStatus {...props} />);
  return () => container.querySelector(".disk-path")!.textContent;
}

const step = (ms: number) => act(() => vi.advanceTimersByTime(ms));
const begin = (path?: string) => act(() => writeStore.getState().beginWrite(path));
const end = (path?: string) => act(() => writeStore.getState().endWrite(path));

describe("the disk line", () => {
  it("shows a write at once, its spinner after 500 ms, and the file written for 5 s", () => {
    const text = line();
    begin(PATH);
    expect(text()).toBe("writing tickets/TW-1/ticket.md…");
    step(SPINNER_AFTER_MS - 1);
    expect(text()).toBe("writing tickets/TW-1/ticket.md…");
    step(1);
    expect(text()).toBe("writing tickets/TW-1/ticket.md… ⟳");
    end(PATH);
    expect(text()).toBe("✓ tickets/TW-1/ticket.md");
    step(SETTLED_SHOWN_MS - 1);
    expect(text()).toBe("✓ tickets/TW-1/ticket.md");
    step(1);
    expect(text()).toBe("");
  });

  it("waits afresh for the spinner of each new write, and counts 5 s from each settle", () => {
    const text = line();
    begin(PATH);
    step(SPINNER_AFTER_MS);
    end(PATH);
    step(4000);
    begin(PATH);
    expect(text()).toBe("writing tickets/TW-1/ticket.md…");
    step(SPINNER_AFTER_MS - 1);
    expect(text()).not.toContain("⟳");
    end(PATH);
    step(4000);
    expect(text()).toBe("✓ tickets/TW-1/ticket.md");
    step(1000);
    expect(text()).toBe("");
  });

  it("puts a write in flight before the busy text, and the busy text before the settled path", () => {
    const text = line({ busy: "reconciling" });
    expect(text()).toBe("reconciling");
    begin();
    expect(text()).toBe("writing ticket.md…");
    end("tarnwick.yaml");
    expect(text()).toBe("reconciling");
  });

  it("shows the idle path after the settled one, and a settled path only when it is that one", () => {
    const text = line({ idlePath: PATH });
    expect(text()).toBe("tickets/TW-1/ticket.md");
    begin(OTHER);
    end(OTHER);
    expect(text()).toBe("tickets/TW-1/ticket.md");
    begin(PATH);
    end(PATH);
    expect(text()).toBe("✓ tickets/TW-1/ticket.md");
    step(SETTLED_SHOWN_MS);
    expect(text()).toBe("tickets/TW-1/ticket.md");
  });

  it("in its in-flight variant shows writes and busy texts only", () => {
    const text = line({ inFlight: true, idlePath: PATH });
    expect(text()).toBe("");
    begin(PATH);
    expect(text()).toBe("writing tickets/TW-1/ticket.md…");
    end(PATH);
    expect(text()).toBe("");
  });

  it("does not count a write that settled before it was shown", () => {
    begin(PATH);
    end(PATH);
    const text = line();
    expect(text()).toBe("");
  });
});
