// What project settings are given by the shell.
import type { CommandLineStatus, UpdateStatus } from "../../model/app-records";
import type { ProjectReference, Property } from "../../model/records";
import type { Appearance } from "../../model/themes";
import type { SectionId } from "./settings-texts";

/** Runs one write of the project file with its success message; resolves whether it succeeded. */
export type ProjectSettingsWrite = (message: string, request: () => Promise<ProjectReference>) => Promise<boolean>;

export interface SettingsPanelProps {
  project: ProjectReference;
  hasTickets: boolean;
  /** Indexed tickets that hold a value of each property. */
  propertyCounts: Readonly<Record<Property, number>>;
  appearance: Appearance;
  section: SectionId;
  commandLineStatus: CommandLineStatus | undefined;
  updateStatus: UpdateStatus | undefined;
  setCommandLineStatus: (status: CommandLineStatus) => void;
  setUpdateStatus: (status: UpdateStatus) => void;
  /** Writes in flight: a restart waits for them. */
  writesInFlight: boolean;
  onSection: (section: SectionId) => void;
  onAppearance: (appearance: Appearance) => void;
  onRename: (name: string) => Promise<boolean>;
  onTheme: (theme: string) => Promise<boolean>;
  onLocate: () => void;
  onRemove: () => void;
  write: ProjectSettingsWrite;
  onClose: () => void;
}
