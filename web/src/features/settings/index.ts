export { SettingsPanel } from "./settings-panel";
export type { SettingsPanelProps, ProjectSettingsWrite } from "./types";
export { CommandLinePane, CommandLineSheet, type CommandLineSheetProps } from "./command-line";
export { UpdatesPane } from "./updates-pane";
export { startUpdates } from "./automatic-check";
export { SECTIONS, sectionInfo, type SectionId } from "./settings-texts";
