// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { PanelResizer } from "./panel-resizer";
import { clampPanelWidth, largestPanelWidth, panelResizeDisabled } from "./panel-width";
import { installPointerEvents } from "../testing/pointer";

function setWindowWidth(width: number) {
  Object.defineProperty(window, "innerWidth", { value: width, configurable: true });
  window.dispatchEvent(new Event("resize"));
}

describe("panel width limits", () => {
  it.each([
    [760, 668, true],
    [780, 686, false],
    [1600, 1408, false],
    [600, 660, true],
    [5000, 4000, false],
  ])("a window %i px wide allows up to %i px, resizing off: %s", (windowWidth, largest, disabled) => {
    expect(largestPanelWidth(windowWidth)).toBe(largest);
    expect(panelResizeDisabled(windowWidth)).toBe(disabled);
  });

  it("shows the stored width rounded and within the limits", () => {
    expect(clampPanelWidth(800.4, 1600)).toBe(800);
    expect(clampPanelWidth(500, 1600)).toBe(660);
    expect(clampPanelWidth(2000, 1600)).toBe(1408);
  });
});

describe("PanelResizer", () => {
  beforeAll(installPointerEvents);
  beforeEach(() => setWindowWidth(1600));
  const drawnWidth = () => document.documentElement.style.getPropertyValue("--ticket-panel-width");

  it("announces its width and limits and draws the stored width on the document", () => {
    render(<PanelResizer width={900} onChange={() => {}} />);
    const handle = screen.getByRole("separator", { name: "Panel width" });
    expect(handle.getAttribute("aria-valuenow")).toBe("900");
    expect(handle.getAttribute("aria-valuetext")).toBe("900 pixels");
    expect(handle.getAttribute("aria-valuemin")).toBe("660");
    expect(handle.getAttribute("aria-valuemax")).toBe("1408");
    expect(handle.getAttribute("aria-orientation")).toBe("vertical");
    expect(drawnWidth()).toBe("900px");
  });

  it.each([
    [800, "ArrowLeft", false, 816],
    [800, "ArrowLeft", true, 864],
    [800, "ArrowRight", false, 784],
    [800, "ArrowRight", true, 736],
    [670, "ArrowRight", true, 660],
    [1400, "ArrowLeft", false, 1408],
  ])("from %i, %s (Shift %s) stores %i", (width, key, shiftKey, stored) => {
    const onChange = vi.fn();
    render(<PanelResizer width={width} onChange={onChange} />);
    fireEvent.keyDown(screen.getByRole("separator"), { key, shiftKey });
    expect(onChange).toHaveBeenCalledWith(stored);
  });

  it("is off in a window too narrow to leave room, and on again when it widens", () => {
    const onChange = vi.fn();
    setWindowWidth(760);
    render(<PanelResizer width={800} onChange={onChange} />);
    const handle = screen.getByRole("separator");
    expect(handle.getAttribute("aria-disabled")).toBe("true");
    fireEvent.keyDown(handle, { key: "ArrowLeft" });
    fireEvent.pointerDown(handle, { pointerId: 1, button: 0, clientX: 500 });
    expect(onChange).not.toHaveBeenCalled();

    act(() => setWindowWidth(780));
    expect(handle.getAttribute("aria-disabled")).toBeNull();
    fireEvent.keyDown(handle, { key: "ArrowRight" });
    expect(onChange).toHaveBeenCalledWith(670);
  });

  it("follows a drag live and stores the width once on release", () => {
    const onChange = vi.fn();
    render(<PanelResizer width={800} onChange={onChange} />);
    const handle = screen.getByRole("separator");
    fireEvent.pointerDown(handle, { pointerId: 7, button: 0, clientX: 500 });
    expect(handle.setPointerCapture).toHaveBeenCalledWith(7);
    fireEvent.pointerMove(handle, { pointerId: 7, clientX: 400 });
    expect(drawnWidth()).toBe("900px");
    fireEvent.pointerMove(handle, { pointerId: 7, clientX: -2000 });
    expect(handle.getAttribute("aria-valuenow")).toBe("1408");
    fireEvent.pointerMove(handle, { pointerId: 7, clientX: 450 });
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.pointerUp(handle, { pointerId: 7, clientX: 450 });
    expect(handle.hasPointerCapture(7)).toBe(false);
    fireEvent.lostPointerCapture(handle, { pointerId: 7 });
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(onChange).toHaveBeenCalledWith(850);
  });

  it("stores the width reached when the drag is cancelled, and ignores other buttons", () => {
    const onChange = vi.fn();
    render(<PanelResizer width={800} onChange={onChange} />);
    const handle = screen.getByRole("separator");
    fireEvent.pointerDown(handle, { pointerId: 2, button: 2, clientX: 500 });
    fireEvent.pointerMove(handle, { pointerId: 2, clientX: 400 });
    expect(drawnWidth()).toBe("800px");
    fireEvent.pointerDown(handle, { pointerId: 3, button: 0, clientX: 500 });
    fireEvent.pointerMove(handle, { pointerId: 3, clientX: 600 });
    fireEvent.pointerCancel(handle, { pointerId: 3 });
    expect(onChange).toHaveBeenCalledWith(700);
  });
});
