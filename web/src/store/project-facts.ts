// What most of the page draws a ticket with: the open project's labels and
// properties, the start of the local day and, for what shows a time, the
// page clock. Read here from the stores rather than handed down through
// every layer between the shell and the part that uses them.
//
// The clock moves every second while an outside change is marked: only a
// part that asks for it is drawn again on each tick. `today` is the start of
// the day the clock is in, so a caller of the facts without the clock is
// drawn again at midnight, not every second.
import { startOfDay, type Day } from "../model/local-days";
import type { LabelDefinitions } from "../model/labels";
import type { PropertiesConfig } from "../model/records";
import { useAppStore, type AppState } from "./app-store";
import { useShellStore } from "./shell-store";

export interface ProjectFacts {
  /** The open project's label definitions. */
  labels: LabelDefinitions;
  /** The open project's properties. */
  properties: PropertiesConfig;
  /** The start of the local day. */
  today: Day;
}

export interface ClockedProjectFacts extends ProjectFacts {
  /** The page clock, in milliseconds. */
  now: number;
}

/** Kept the same from one read to the next, so that nothing redraws while no project is open. */
const NO_LABELS: LabelDefinitions = {};
const NO_PROPERTIES: PropertiesConfig = {
  type: { enabled: false, values: {} },
  due: { enabled: false, attentionDays: 7 },
  start: { enabled: false },
  estimate: { enabled: false, system: "tshirt", values: [], hoursPerDay: 8, daysPerWeek: 5 },
};

const activeProject = (state: AppState) => state.projects.find((project) => project.id === state.activeProjectId);
const activeLabels = (state: AppState) => activeProject(state)?.labels ?? NO_LABELS;
const activeProperties = (state: AppState) => activeProject(state)?.properties ?? NO_PROPERTIES;

/** The facts; with `{ clock: true }` the clock too, and the caller is drawn again on each tick. */
export function useProjectFacts(): ProjectFacts;
export function useProjectFacts(options: { clock: true }): ClockedProjectFacts;
export function useProjectFacts(options: { clock?: boolean } = {}): ProjectFacts | ClockedProjectFacts {
  const clock = options.clock === true;
  const labels = useAppStore(activeLabels);
  const properties = useAppStore(activeProperties);
  const today = useShellStore((state) => startOfDay(state.now));
  // Without the clock the selector gives the same value on every tick, which subscribes to nothing that moves.
  const now = useShellStore((state) => (clock ? state.now : 0));
  return clock ? { labels, properties, today, now } : { labels, properties, today };
}
