// A project's accent preset shown in the page's appearance. The swatch and
// the dot carry their own pair of theme attributes, so the stylesheet derives
// their colours from their preset, not the page's.

import { useSyncExternalStore } from "react";
import type { ResolvedAppearance } from "../model/themes";

function subscribe(onChange: () => void): () => void {
  const observer = new MutationObserver(onChange);
  observer.observe(document.documentElement, { attributes: true, attributeFilter: ["data-theme"] });
  return () => observer.disconnect();
}

function documentAppearance(): ResolvedAppearance {
  return document.documentElement.getAttribute("data-theme") === "dark" ? "dark" : "light";
}

/** The appearance the page shows, following changes of the document's attribute. */
export function useDocumentAppearance(): ResolvedAppearance {
  return useSyncExternalStore(subscribe, documentAppearance, () => "light");
}

export interface ThemeSwatchProps {
  preset: string;
  /** The larger swatch of the theme picker. */
  large?: boolean;
}

export function ThemeSwatch({ preset, large = false }: ThemeSwatchProps) {
  const appearance = useDocumentAppearance();
  return (
    <span
      className={large ? "theme-swatch large" : "theme-swatch"}
      data-tw-theme={preset}
      data-theme={appearance}
      aria-hidden="true"
    >
      <span className="theme-swatch-human" />
      <span className="theme-swatch-agent" />
    </span>
  );
}

export function ThemeDot({ preset }: { preset: string }) {
  const appearance = useDocumentAppearance();
  return <span className="theme-dot" data-tw-theme={preset} data-theme={appearance} aria-hidden="true" />;
}
