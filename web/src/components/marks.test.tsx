// @vitest-environment jsdom
import { act, render, screen } from "@testing-library/react";
import { useRef } from "react";
import { LabelChip, PriorityGlyph, PulseDot, StatusDot } from "./badges";
import { GrowingTextArea, useKeepInView } from "./growing-text-area";
import { ThemeDot, ThemeSwatch } from "./theme-swatch";

describe("badges", () => {
  it.each([
    ["todo", "status-dot status-todo", "Status: Todo", "none", null],
    ["backlog", "status-dot status-backlog", "Status: Backlog", "none", "2.2 1.9"],
    ["in_progress", "status-dot status-in-progress", "Status: In Progress", "currentColor", null],
    ["in_review", "status-dot status-in-review", "Status: In Review", "currentColor", null],
  ])("a %s dot", (status, className, name, fill, dashes) => {
    render(<StatusDot status={status} />);
    const dot = screen.getByRole("img", { name });
    expect(dot.getAttribute("class")).toBe(className);
    expect(dot.querySelector("circle")?.getAttribute("fill")).toBe(fill);
    expect(dot.querySelector("circle")?.getAttribute("stroke-dasharray")).toBe(dashes);
  });

  it("draws a decorative dot unnamed, and the heading dot as a filled box of the same classes", () => {
    const { container } = render(
      <>
        <StatusDot status="done" decorative small />
        <StatusDot status="canceled" heading decorative />
      </>,
    );
    expect(screen.queryByRole("img")).toBeNull();
    expect(container.querySelector("svg")?.getAttribute("width")).toBe("13");
    expect(container.querySelector("span")?.className).toBe("status-dot status-canceled heading");
  });

  it.each([
    ["urgent", false, "priority-glyph", "!"],
    ["none", false, "priority-glyph priority-dash", ""],
    ["p2", false, "priority-chip", "P2"],
    ["p4", true, "priority-chip small", "P4"],
  ])("a %s priority (small %s)", (priority, small, className, text) => {
    render(<PriorityGlyph priority={priority} small={small} />);
    const glyph = screen.getByRole("img", {
      name: `Priority: ${priority === "urgent" ? "Urgent" : priority === "none" ? "None" : priority.toUpperCase()}`,
    });
    expect([glyph.className, glyph.textContent]).toEqual([className, text]);
  });

  it("marks a label the project does not define", () => {
    render(
      <>
        <LabelChip label={{ slug: "ui", name: "Interface", color: "blue", defined: true }} />
        <LabelChip label={{ slug: "wip", name: "wip", color: "gray", defined: false }} small />
      </>,
    );
    const [defined, undefinedSlug] = [...document.querySelectorAll(".label-chip")];
    expect([defined?.className, defined?.getAttribute("title"), defined?.textContent]).toEqual([
      "label-chip",
      null,
      "Interface",
    ]);
    expect(defined?.querySelector(".label-dot")?.className).toBe("label-dot label-blue");
    expect(undefinedSlug?.className).toBe("label-chip small undefined-slug");
    expect(undefinedSlug?.getAttribute("title")).toBe("wip is not defined in tarnwick.yaml");
  });

  it("pulses the live marker only while it is asked to", () => {
    const { rerender, container } = render(<PulseDot actor="agent" pulsing />);
    expect(container.firstElementChild?.className).toBe("pulse-dot pulse-agent pulsing");
    rerender(<PulseDot actor="unknown" pulsing={false} />);
    expect(container.firstElementChild?.className).toBe("pulse-dot pulse-unknown");
  });
});

describe("theme swatch and dot", () => {
  afterEach(() => document.documentElement.removeAttribute("data-theme"));

  it("carry their own preset and follow the page's appearance", async () => {
    document.documentElement.setAttribute("data-theme", "light");
    const { container } = render(
      <>
        <ThemeSwatch preset="plum" large />
        <ThemeDot preset="clay" />
      </>,
    );
    const swatch = container.querySelector(".theme-swatch") as HTMLElement;
    const dot = container.querySelector(".theme-dot") as HTMLElement;
    expect(swatch.className).toBe("theme-swatch large");
    expect([swatch.dataset.twTheme, swatch.dataset.theme]).toEqual(["plum", "light"]);
    await act(async () => document.documentElement.setAttribute("data-theme", "dark"));
    expect([dot.dataset.twTheme, dot.dataset.theme]).toEqual(["clay", "dark"]);
    expect(swatch.dataset.theme).toBe("dark");
  });
});

describe("growing text areas", () => {
  it("take their content's height plus their borders, on every change and on a resize", () => {
    let content = 40;
    const { rerender } = render(
      <GrowingTextArea value="one" aria-label="Notes" style={{ borderWidth: "2px", borderStyle: "solid" }} />,
    );
    const area = screen.getByRole("textbox", { name: "Notes" });
    expect(area.className).toBe("growing");
    Object.defineProperty(area, "scrollHeight", { get: () => content, configurable: true });
    rerender(
      <GrowingTextArea value="one\ntwo" aria-label="Notes" style={{ borderWidth: "2px", borderStyle: "solid" }} />,
    );
    expect(area.style.height).toBe("44px");
    content = 64;
    act(() => window.dispatchEvent(new Event("resize")));
    expect(area.style.height).toBe("68px");
  });

  it("keep a focused field in view when the list above it changes length", () => {
    const scrolled = vi.fn();
    function List({ items }: { items: number }) {
      const ref = useRef<HTMLInputElement>(null);
      useKeepInView(ref, items);
      return <input ref={ref} aria-label="Add" />;
    }
    HTMLElement.prototype.scrollIntoView = scrolled;
    const { rerender } = render(<List items={1} />);
    rerender(<List items={2} />);
    expect(scrolled).not.toHaveBeenCalled();
    act(() => screen.getByRole("textbox", { name: "Add" }).focus());
    rerender(<List items={3} />);
    expect(scrolled).toHaveBeenCalledExactlyOnceWith({ block: "nearest" });
    rerender(<List items={3} />);
    expect(scrolled).toHaveBeenCalledTimes(1);
  });
});
