// The Theme submenu the project settings menu and the project menu share:
// the device's appearance, then the project's accent preset.
import type { MenuItem } from "../../components/menu-popover";
import { ThemeSwatch } from "../../components/theme-swatch";
import type { ProjectReference } from "../../model/records";
import { APPEARANCES, THEME_PRESETS, type Appearance } from "../../model/themes";
import { presetLabel, setProjectTheme } from "./flows";

export function themeSubmenu(
  project: ProjectReference,
  appearance: Appearance,
  onAppearance: (appearance: Appearance) => void,
): MenuItem {
  const appearanceLabel = APPEARANCES.find((choice) => choice.id === appearance)?.label ?? appearance;
  return {
    kind: "submenu",
    id: "theme",
    label: "Theme",
    glyph: <ThemeSwatch preset={project.theme} />,
    hint: `${presetLabel(project.theme)} · ${appearanceLabel}`,
    items: [
      { kind: "group", id: "appearance-caption", label: "appearance · this device" },
      ...APPEARANCES.map((choice): MenuItem => ({
        kind: "choice",
        id: `appearance-${choice.id}`,
        label: choice.label,
        checked: choice.id === appearance,
        run: () => onAppearance(choice.id),
      })),
      { kind: "rule", id: "theme-rule" },
      { kind: "group", id: "preset-caption", label: "color theme · tarnwick.yaml" },
      ...THEME_PRESETS.map((preset): MenuItem => ({
        kind: "choice",
        id: `preset-${preset.id}`,
        label: preset.label,
        glyph: <ThemeSwatch preset={preset.id} />,
        checked: preset.id === project.theme,
        run: () => void setProjectTheme(project.id, preset.id),
      })),
    ],
  };
}
