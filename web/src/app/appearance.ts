// The two attributes of the document element that the stylesheet reads:
// `data-theme` (the appearance shown, light or dark; "system" follows the
// operating system live) and `data-tw-theme` (the open project's accent
// preset, indigo without one).
//
// When either attribute changes from a value it already had, the element
// carries `theme-transition` until 220 ms after the last change, so colours
// cross-fade; a first value (the entry page's light and indigo, or none at
// all) is no change.
import { useEffect, useSyncExternalStore } from "react";
import { DEFAULT_THEME_PRESET, isThemePreset, type Appearance, type ResolvedAppearance } from "../model/themes";

export const THEME_TRANSITION_CLASS = "theme-transition";
export const THEME_TRANSITION_MS = 220;

const DARK_QUERY = "(prefers-color-scheme: dark)";

export function resolveAppearance(choice: Appearance, systemDark: boolean): ResolvedAppearance {
  if (choice === "system") return systemDark ? "dark" : "light";
  return choice;
}

/** The project's preset, or the default accent for none or one the page does not know. */
export function accentOf(theme: string | undefined): string {
  return isThemePreset(theme) ? theme : DEFAULT_THEME_PRESET;
}

function darkQuery(): MediaQueryList | undefined {
  return typeof window !== "undefined" && typeof window.matchMedia === "function"
    ? window.matchMedia(DARK_QUERY)
    : undefined;
}

function subscribeSystem(onChange: () => void): () => void {
  const query = darkQuery();
  query?.addEventListener("change", onChange);
  return () => query?.removeEventListener("change", onChange);
}

/** Whether the operating system prefers dark colours, followed live. */
export function useSystemPrefersDark(): boolean {
  return useSyncExternalStore(
    subscribeSystem,
    () => darkQuery()?.matches ?? false,
    () => false,
  );
}

export interface TransitionTimers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const pageTimers: TransitionTimers = {
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/** Writes the attributes to one element and cross-fades a change. */
export class ThemeAttributes {
  private ending: unknown;

  constructor(
    private readonly element: HTMLElement,
    private readonly timers: TransitionTimers = pageTimers,
  ) {}

  apply(theme: ResolvedAppearance, accent: string): void {
    let changed = false;
    for (const [name, value] of [
      ["data-theme", theme],
      ["data-tw-theme", accent],
    ] as const) {
      const before = this.element.getAttribute(name);
      if (before === value) continue;
      if (before !== null) changed = true;
      this.element.setAttribute(name, value);
    }
    if (!changed) return;
    this.element.classList.add(THEME_TRANSITION_CLASS);
    if (this.ending !== undefined) this.timers.clearTimeout(this.ending);
    this.ending = this.timers.setTimeout(() => {
      this.ending = undefined;
      this.element.classList.remove(THEME_TRANSITION_CLASS);
    }, THEME_TRANSITION_MS);
  }

  stop(): void {
    if (this.ending !== undefined) this.timers.clearTimeout(this.ending);
    this.ending = undefined;
    this.element.classList.remove(THEME_TRANSITION_CLASS);
  }
}

/** Keeps the document element's attributes on the chosen appearance and the project's accent. */
export function useThemeAttributes(choice: Appearance, projectTheme: string | undefined): void {
  const systemDark = useSystemPrefersDark();
  const theme = resolveAppearance(choice, systemDark);
  const accent = accentOf(projectTheme);
  const attributes = documentThemeAttributes();
  useEffect(() => {
    attributes.apply(theme, accent);
  }, [attributes, theme, accent]);
}

let documentAttributes: ThemeAttributes | undefined;

function documentThemeAttributes(): ThemeAttributes {
  documentAttributes ??= new ThemeAttributes(document.documentElement);
  return documentAttributes;
}
