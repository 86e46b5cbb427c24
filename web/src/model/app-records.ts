// The records of the application itself that the page sends and receives:
// the new-project form, zoom steps, updates and the command line link. Types
// only, camelCase as they travel; null where the program writes null.

/** The `request` of a new project: every key required. */
export interface CreateProjectRequest {
  rootPath: string;
  name: string;
  key: string;
  theme: string;
}

export type ZoomIntent = "in" | "out" | "reset";

export interface Release {
  version: string;
  /** YYYY-MM-DD. */
  date: string | null;
  notes: string | null;
}

export interface UpdateStatus {
  state: "unavailable" | "upToDate" | "available";
  currentVersion: string;
  available: Release | null;
  downloaded: boolean;
  /**
   * A check's answer stands behind the state (this run's, or one an earlier
   * run of this version stored that day); without one, "upToDate" only means
   * that nothing is pending.
   */
  checked: boolean;
}

/** One message of a download's progress channel. */
export type UpdateProgress =
  | { event: "started"; data: { version: string; total: null } }
  | { event: "progress"; data: { received: number; total: number | null } }
  | { event: "finished"; data: { version: string } };

export type CommandLineState = "linked" | "stale" | "occupied" | "absent" | "unavailable";

export interface CommandLineStatus {
  state: CommandLineState;
  sourcePath: string | null;
  linkPath: string;
  currentTarget: string | null;
  manualCommand: string | null;
}
