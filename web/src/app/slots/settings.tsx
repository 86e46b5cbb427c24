// Project settings.
export { SettingsPanel, type SettingsPanelProps } from "../../features/settings";
