// Project settings. Stand-in: the section asked for and a close button.
import type { CommandLineStatus, UpdateStatus } from "../../model/app-records";
import type { ProjectReference, Property } from "../../model/records";
import type { Appearance } from "../../model/themes";
import type { SettingsSection } from "../shell-store";

export interface SettingsPanelProps {
  project: ProjectReference;
  hasTickets: boolean;
  /** Indexed tickets that hold a value of each property. */
  propertyCounts: Readonly<Record<Property, number>>;
  appearance: Appearance;
  section: SettingsSection;
  commandLineStatus: CommandLineStatus | undefined;
  updateStatus: UpdateStatus | undefined;
  setCommandLineStatus: (status: CommandLineStatus) => void;
  setUpdateStatus: (status: UpdateStatus) => void;
  onSection: (section: SettingsSection) => void;
  onAppearance: (appearance: Appearance) => void;
  onClose: () => void;
}

export function SettingsPanel({ section, onClose }: SettingsPanelProps) {
  return (
    <section className="settings-panel" aria-label="Project settings">
      <div className="settings-header">
        <strong>Project settings</strong>
        <span className="standin-note">{section}</span>
        <button type="button" className="ghost small" aria-label="Close settings" title="Close · Esc" onClick={onClose}>
          ✕
        </button>
      </div>
    </section>
  );
}
