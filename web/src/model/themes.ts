// The accent presets a project may carry and the appearances a device may
// choose, in the order the page offers them.

export const THEME_PRESETS = [
  { id: "indigo", label: "Indigo" },
  { id: "clay", label: "Clay" },
  { id: "slate", label: "Slate" },
  { id: "plum", label: "Plum" },
  { id: "graphite", label: "Graphite" },
] as const;

export type ThemePreset = (typeof THEME_PRESETS)[number]["id"];

export const DEFAULT_THEME_PRESET: ThemePreset = "indigo";

export function isThemePreset(value: unknown): value is ThemePreset {
  return THEME_PRESETS.some((preset) => preset.id === value);
}

export const APPEARANCES = [
  { id: "system", label: "System" },
  { id: "light", label: "Light" },
  { id: "dark", label: "Dark" },
] as const;

export type Appearance = (typeof APPEARANCES)[number]["id"];
/** What the page shows: "system" resolves to one of these. */
export type ResolvedAppearance = Exclude<Appearance, "system">;
