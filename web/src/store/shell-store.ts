// What the application shell keeps beside the application store: whether the
// first project list has arrived, the home folder, each project's view
// settings, which surfaces are open, the statuses of the desktop services,
// the clock and the ticket panel's two signals.
//
// The surfaces are independent layers: creation, settings, the menus, the
// palette and the command-line sheet may each be open, and closing one
// leaves the others as they are.
import { useEffect } from "react";
import { createStore, useStore, type StoreApi } from "zustand";
import type { HeldFile } from "../host/commands";
import type { CommandLineStatus, UpdateStatus } from "../model/app-records";
import type { OrderingId } from "../model/orderings";
import type { AppError, CreateTicketRequest, Priority, Status, TicketEdit } from "../model/records";
import { DEFAULT_WORKSPACE, type ProjectWorkspace, type ProjectWorkspaces } from "./preferences";

export type CreationMode = "none" | "quick" | "full";

export interface CreationPreset {
  status?: Status;
  priority?: Priority;
  /** What a refused quick create had sent: the form comes back with it. */
  refused?: Omit<CreateTicketRequest, "projectId">;
  /** The files that refused quick create held, held again. */
  refusedFiles?: readonly HeldFile[];
}

export const SETTINGS_SECTIONS = [
  "general",
  "theme",
  "labels",
  "properties",
  "status",
  "shortcuts",
  "commandLine",
  "updates",
  "danger",
] as const;

export type SettingsSection = (typeof SETTINGS_SECTIONS)[number];

/** A refused write of the open ticket, kept until the user sends it again or takes theirs. */
export interface HeldConflict {
  ticketKey: string;
  error: AppError;
  edit: TicketEdit;
}

/** Asks a view to focus a ticket: each new counter is a new request. */
export interface FocusRequest {
  key: string;
  counter: number;
}

export interface ShellData {
  /** False until the first project list has arrived. */
  loaded: boolean;
  /** The home folder, to abbreviate paths; absent when the program has none. */
  homeDir?: string;
  /** Each project's view settings, as changed in this session. */
  workspaces: ProjectWorkspaces;

  /** The ticket whose panel is open. */
  selectedKey?: string;
  creation: CreationMode;
  creationPreset: CreationPreset;
  settingsSection?: SettingsSection;
  projectSettingsMenuOpen: boolean;
  /** The sidebar's open project menu and the button it hangs from. */
  projectMenu?: { projectId: string; anchor: HTMLElement | null };
  /** The project whose removal waits for confirmation. */
  pendingRemoval?: string;
  paletteOpen: boolean;
  /** The ticket the palette was opened on (the key of what had the focus). */
  paletteFocusKey?: string;
  commandLineSheetOpen: boolean;

  commandLineStatus?: CommandLineStatus;
  updateStatus?: UpdateStatus;
  /** The repository's star count as last known. */
  stars?: number;

  /** The clock time-dependent texts are drawn with, in milliseconds. */
  now: number;
  /** How many parts of the page on screen show ages ("2m"), which the clock keeps moving. */
  agesShown: number;
  /** The event count of the last change, and of the removal, of the selected ticket by someone else. */
  reloadSignal: number;
  removedSignal: number;
  heldConflict?: HeldConflict;
  focusRequest?: FocusRequest;
}

export interface ShellActions {
  setLoaded(homeDir: string | undefined): void;
  /** Merges a change into one project's view settings. */
  updateWorkspace(projectId: string, change: ProjectWorkspace): void;
  setWorkspaces(workspaces: ProjectWorkspaces): void;
  select(key: string | undefined): void;
  setCreation(mode: CreationMode, preset?: CreationPreset): void;
  setSettingsSection(section: SettingsSection | undefined): void;
  setProjectSettingsMenuOpen(open: boolean): void;
  setProjectMenu(menu: ShellData["projectMenu"]): void;
  setPendingRemoval(projectId: string | undefined): void;
  setPalette(open: boolean, focusKey?: string): void;
  forgetPaletteTicket(): void;
  setCommandLineSheetOpen(open: boolean): void;
  setCommandLineStatus(status: CommandLineStatus | undefined): void;
  setUpdateStatus(status: UpdateStatus | undefined): void;
  setStars(count: number | undefined): void;
  setNow(now: number): void;
  /** Counts one more part showing ages; the function returned counts it out again. */
  showAges(): () => void;
  setSignals(signals: Partial<Pick<ShellData, "reloadSignal" | "removedSignal">>): void;
  setHeldConflict(conflict: HeldConflict | undefined): void;
  requestFocus(key: string): void;
}

export type ShellState = ShellData & ShellActions;
export type ShellStore = StoreApi<ShellState>;

export function initialShellData(now: number = Date.now()): ShellData {
  return {
    loaded: false,
    workspaces: {},
    creation: "none",
    creationPreset: {},
    projectSettingsMenuOpen: false,
    paletteOpen: false,
    commandLineSheetOpen: false,
    now,
    agesShown: 0,
    reloadSignal: 0,
    removedSignal: 0,
  };
}

export function createShellStore(initial: Partial<ShellData> = {}): ShellStore {
  return createStore<ShellState>()((set, get) => ({
    ...initialShellData(),
    ...initial,
    setLoaded: (homeDir) => set({ loaded: true, homeDir }),
    updateWorkspace: (projectId, change) => {
      const workspaces = get().workspaces;
      const current = workspaces[projectId] ?? {};
      const next = { ...current, ...change };
      if (
        next.view === current.view &&
        next.ordering === current.ordering &&
        next.filterQuery === current.filterQuery
      ) {
        return;
      }
      // Built from entries so that no project id can reach the object's prototype.
      set({
        workspaces: Object.fromEntries([
          ...Object.entries(workspaces).filter(([id]) => id !== projectId),
          [projectId, next],
        ]),
      });
    },
    setWorkspaces: (workspaces) => set({ workspaces }),
    select: (selectedKey) => {
      if (get().selectedKey !== selectedKey) set({ selectedKey, heldConflict: undefined });
    },
    setCreation: (creation, creationPreset = {}) => set({ creation, creationPreset }),
    setSettingsSection: (settingsSection) => set({ settingsSection }),
    setProjectSettingsMenuOpen: (projectSettingsMenuOpen) => set({ projectSettingsMenuOpen }),
    setProjectMenu: (projectMenu) => set({ projectMenu }),
    setPendingRemoval: (pendingRemoval) => set({ pendingRemoval }),
    setPalette: (paletteOpen, paletteFocusKey) =>
      set({ paletteOpen, paletteFocusKey: paletteOpen ? paletteFocusKey : undefined }),
    forgetPaletteTicket: () => set({ paletteFocusKey: undefined }),
    setCommandLineSheetOpen: (commandLineSheetOpen) => set({ commandLineSheetOpen }),
    setCommandLineStatus: (commandLineStatus) => set({ commandLineStatus }),
    setUpdateStatus: (updateStatus) => set({ updateStatus }),
    setStars: (stars) => set({ stars }),
    setNow: (now) => set({ now }),
    showAges: () => {
      set((state) => ({ agesShown: state.agesShown + 1 }));
      let shown = true;
      return () => {
        if (!shown) return;
        shown = false;
        set((state) => ({ agesShown: state.agesShown - 1 }));
      };
    },
    setSignals: (signals) => set(signals),
    setHeldConflict: (heldConflict) => set({ heldConflict }),
    requestFocus: (key) => set((state) => ({ focusRequest: { key, counter: (state.focusRequest?.counter ?? 0) + 1 } })),
  }));
}

/** The page's one shell store. */
export const shellStore: ShellStore = createShellStore();

export function useShellStore<T>(selector: (state: ShellState) => T): T {
  return useStore(shellStore, selector);
}

/** While the calling component is on screen and shows ages, the clock moves at least once a minute. */
export function useAgesShown(shown: boolean, store: ShellStore = shellStore): void {
  useEffect(() => (shown ? store.getState().showAges() : undefined), [shown, store]);
}

export interface ActiveWorkspace {
  view: "board" | "list";
  ordering: OrderingId;
  filterQuery: string;
}

/** A project's view settings with the defaults for what it does not set. */
export function workspaceOf(workspaces: ProjectWorkspaces, projectId: string | undefined): ActiveWorkspace {
  const stored = projectId === undefined ? undefined : workspaces[projectId];
  return { ...DEFAULT_WORKSPACE, ...stored };
}
