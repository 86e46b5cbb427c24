// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { ThemeAttributes, THEME_TRANSITION_CLASS, THEME_TRANSITION_MS, useThemeAttributes } from "./appearance";
import type { Appearance } from "../model/themes";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function entryPage(): HTMLElement {
  const element = document.createElement("html");
  element.setAttribute("data-theme", "light");
  element.setAttribute("data-tw-theme", "indigo");
  return element;
}

describe("the cross-fade of a theme change", () => {
  beforeEach(() => vi.useFakeTimers());

  it.each([
    { name: "the entry page's own light indigo", element: entryPage, theme: "light", accent: "indigo", fades: false },
    { name: "a dark system at start-up", element: entryPage, theme: "dark", accent: "indigo", fades: true },
    { name: "a project's accent at start-up", element: entryPage, theme: "light", accent: "clay", fades: true },
    {
      name: "first values on a bare element",
      element: () => document.createElement("div"),
      theme: "dark",
      accent: "plum",
      fades: false,
    },
  ] as const)("$name fades: $fades", ({ element: make, theme, accent, fades }) => {
    const element = make();
    new ThemeAttributes(element).apply(theme, accent);
    expect(element.getAttribute("data-theme")).toBe(theme);
    expect(element.getAttribute("data-tw-theme")).toBe(accent);
    expect(element.classList.contains(THEME_TRANSITION_CLASS)).toBe(fades);
  });

  it("lasts until 220 ms after the last change", () => {
    const element = entryPage();
    const attributes = new ThemeAttributes(element);
    attributes.apply("dark", "indigo");
    vi.advanceTimersByTime(200);
    attributes.apply("dark", "slate");
    vi.advanceTimersByTime(THEME_TRANSITION_MS - 1);
    expect(element.classList.contains(THEME_TRANSITION_CLASS)).toBe(true);
    attributes.apply("dark", "slate");
    vi.advanceTimersByTime(1);
    expect(element.classList.contains(THEME_TRANSITION_CLASS)).toBe(false);
  });
});

describe("the document's appearance", () => {
  it("follows the system while the choice is system, and a project's accent", () => {
    let dark = false;
    const listeners = new Set<() => void>();
    vi.stubGlobal("matchMedia", (query: string) => ({
      media: query,
      get matches() {
        return dark;
      },
      addEventListener: (_: string, listener: () => void) => listeners.add(listener),
      removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
    }));
    function Page({ choice, theme }: { choice: Appearance; theme?: string }) {
      useThemeAttributes(choice, theme);
      return null;
    }
    const root = document.documentElement;
    const { rerender } = render(<Page choice="system" />);
    expect(root.getAttribute("data-theme")).toBe("light");
    expect(root.getAttribute("data-tw-theme")).toBe("indigo");
    act(() => {
      dark = true;
      for (const listener of listeners) listener();
    });
    expect(root.getAttribute("data-theme")).toBe("dark");
    rerender(<Page choice="light" theme="graphite" />);
    expect(root.getAttribute("data-theme")).toBe("light");
    expect(root.getAttribute("data-tw-theme")).toBe("graphite");
    rerender(<Page choice="light" theme="no such preset" />);
    expect(root.getAttribute("data-tw-theme")).toBe("indigo");
    vi.unstubAllGlobals();
  });
});
