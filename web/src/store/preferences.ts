// The device's view preferences: the page's one copy of the document the
// program stores unread. It is loaded once before the first render and then
// changed only through the operations below, each of which writes the whole
// document when (and only when) something changed. Not reactive: the shell
// keeps what it shows in its own state.
//
// Reading is the guard: the program stores any object, so every key is
// checked on its own, and a bad value costs only its own key.
//
// One writer: while a write is in flight further changes only mark that one
// more is needed, and when it ends one write of the then current document
// follows. A failed write is dropped without a word; the next change writes
// the whole document again.
import { DEFAULT_PANEL_WIDTH, MAX_PANEL_WIDTH, MIN_PANEL_WIDTH } from "../components/panel-width";
import { readPreferences, writePreferences } from "../host/commands";
import type { OrderingId } from "../model/orderings";
import type { Appearance } from "../model/themes";
import { appStore } from "./app-store";

export type WorkspaceView = "board" | "list";

export interface ProjectWorkspace {
  view?: WorkspaceView;
  ordering?: OrderingId;
  filterQuery?: string;
}

export type ProjectWorkspaces = Readonly<Record<string, ProjectWorkspace>>;

export interface PreferencesDocument {
  projectWorkspaces: ProjectWorkspaces;
  appearance?: Appearance;
  activeProjectId?: string;
  commandLinePrompted?: true;
  panelWidth?: number;
  updates?: { automatic?: false; lastCheckedAt?: string };
  stars?: { count: number; fetchedAt: string };
  zoom?: number;
}

export const DEFAULT_ZOOM = 100;
export const DEFAULT_WORKSPACE: Required<ProjectWorkspace> = { view: "board", ordering: "priority", filterQuery: "" };

export const LEGACY_KEYS = {
  appearance: "tarnwick.appearance",
  activeProject: "tarnwick.activeProject",
  projectWorkspaces: "tarnwick.projectWorkspaces",
  boardOrdering: "tarnwick.boardOrdering",
} as const;

// ---- Reading ---------------------------------------------------------------------

type Fields = Record<string, unknown>;

function asObject(value: unknown): Fields | undefined {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Fields) : undefined;
}

function isDateText(value: unknown): value is string {
  return typeof value === "string" && !Number.isNaN(Date.parse(value));
}

function isOneOf<T extends string>(value: unknown, choices: readonly T[]): value is T {
  return typeof value === "string" && (choices as readonly string[]).includes(value);
}

const APPEARANCE_IDS: readonly Appearance[] = ["light", "dark", "system"];
const VIEWS: readonly WorkspaceView[] = ["board", "list"];
const ORDERING_IDS: readonly OrderingId[] = ["priority", "due", "manual"];

function readWorkspace(value: unknown): ProjectWorkspace | undefined {
  const fields = asObject(value);
  if (!fields) return undefined;
  const workspace: ProjectWorkspace = {};
  if (isOneOf(fields.view, VIEWS)) workspace.view = fields.view;
  if (isOneOf(fields.ordering, ORDERING_IDS)) workspace.ordering = fields.ordering;
  if (typeof fields.filterQuery === "string") workspace.filterQuery = fields.filterQuery;
  return Object.keys(workspace).length > 0 ? workspace : undefined;
}

// Maps keyed by project id are built from entries, so that no id (not even
// "__proto__") can reach an object's prototype.
function readWorkspaces(value: unknown): Record<string, ProjectWorkspace> {
  const entries: [string, ProjectWorkspace][] = [];
  for (const [id, entry] of Object.entries(asObject(value) ?? {})) {
    const workspace = readWorkspace(entry);
    if (workspace) entries.push([id, workspace]);
  }
  return Object.fromEntries(entries);
}

/** The document as the page accepts it: every key checked on its own; anything else dropped. */
export function readPreferencesDocument(value: unknown): PreferencesDocument {
  const fields = asObject(value) ?? {};
  const document: PreferencesDocument = { projectWorkspaces: readWorkspaces(fields.projectWorkspaces) };
  if (isOneOf(fields.appearance, APPEARANCE_IDS)) document.appearance = fields.appearance;
  if (typeof fields.activeProjectId === "string" && fields.activeProjectId !== "") {
    document.activeProjectId = fields.activeProjectId;
  }
  if (fields.commandLinePrompted === true) document.commandLinePrompted = true;
  const width = fields.panelWidth;
  if (typeof width === "number" && Number.isFinite(width) && width >= MIN_PANEL_WIDTH && width <= MAX_PANEL_WIDTH) {
    document.panelWidth = width;
  }
  const updates = asObject(fields.updates);
  if (updates) {
    const kept: NonNullable<PreferencesDocument["updates"]> = {};
    if (updates.automatic === false) kept.automatic = false;
    if (isDateText(updates.lastCheckedAt)) kept.lastCheckedAt = updates.lastCheckedAt;
    if (Object.keys(kept).length > 0) document.updates = kept;
  }
  const stars = asObject(fields.stars);
  if (stars) {
    const { count, fetchedAt } = stars;
    if (typeof count === "number" && Number.isFinite(count) && count >= 0 && isDateText(fetchedAt)) {
      document.stars = { count: Math.floor(count), fetchedAt };
    }
  }
  const zoom = fields.zoom;
  if (typeof zoom === "number" && Number.isInteger(zoom) && zoom > 0 && zoom <= 1000) document.zoom = zoom;
  return document;
}

/** No key set and no workspace. */
export function isEmptyDocument(document: PreferencesDocument): boolean {
  return Object.keys(document).length === 1 && Object.keys(document.projectWorkspaces).length === 0;
}

function writtenWorkspace(workspace: ProjectWorkspace): ProjectWorkspace {
  const written: ProjectWorkspace = {};
  if (workspace.view !== undefined) written.view = workspace.view;
  if (workspace.ordering !== undefined) written.ordering = workspace.ordering;
  if (workspace.filterQuery !== undefined) written.filterQuery = workspace.filterQuery;
  return written;
}

/** The document as it is written: `projectWorkspaces` first, always there, then the keys that are set. */
export function writtenDocument(document: PreferencesDocument): PreferencesDocument {
  const workspaces = Object.fromEntries(
    Object.entries(document.projectWorkspaces).map(([id, workspace]) => [id, writtenWorkspace(workspace)]),
  );
  const written: PreferencesDocument = { projectWorkspaces: workspaces };
  if (document.appearance !== undefined) written.appearance = document.appearance;
  if (document.activeProjectId !== undefined) written.activeProjectId = document.activeProjectId;
  if (document.commandLinePrompted) written.commandLinePrompted = true;
  if (document.panelWidth !== undefined) written.panelWidth = document.panelWidth;
  if (document.updates !== undefined) {
    const updates: NonNullable<PreferencesDocument["updates"]> = {};
    if (document.updates.automatic === false) updates.automatic = false;
    if (document.updates.lastCheckedAt !== undefined) updates.lastCheckedAt = document.updates.lastCheckedAt;
    written.updates = updates;
  }
  if (document.stars !== undefined)
    written.stars = { count: document.stars.count, fetchedAt: document.stars.fetchedAt };
  if (document.zoom !== undefined) written.zoom = document.zoom;
  return written;
}

// ---- The legacy keys ---------------------------------------------------------------

/** The part of local storage the page still reads: four keys, once. */
export interface LegacyStorage {
  getItem(key: string): string | null;
  removeItem(key: string): void;
}

function legacyText(storage: LegacyStorage | undefined, key: string): string | undefined {
  try {
    const text = storage?.getItem(key);
    return typeof text === "string" && text !== "" ? text : undefined;
  } catch {
    return undefined;
  }
}

function legacyJson(storage: LegacyStorage | undefined, key: string): unknown {
  const text = legacyText(storage, key);
  if (text === undefined) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/** The document the four legacy keys describe; a board ordering never overrides a workspace's own. */
export function migratedDocument(storage: LegacyStorage | undefined): PreferencesDocument {
  const workspaces = new Map(Object.entries(readWorkspaces(legacyJson(storage, LEGACY_KEYS.projectWorkspaces))));
  for (const [id, ordering] of Object.entries(asObject(legacyJson(storage, LEGACY_KEYS.boardOrdering)) ?? {})) {
    const workspace = workspaces.get(id);
    if (workspace?.ordering !== undefined) continue;
    workspaces.set(id, { ...workspace, ordering: ordering as OrderingId });
  }
  return readPreferencesDocument({
    appearance: legacyText(storage, LEGACY_KEYS.appearance),
    activeProjectId: legacyText(storage, LEGACY_KEYS.activeProject),
    projectWorkspaces: Object.fromEntries(workspaces),
  });
}

// ---- The document and its writer ------------------------------------------------------

export interface PreferencesDeps {
  read: () => Promise<unknown>;
  /** Resolves when the program stored the document; rejects when it did not. */
  write: (document: PreferencesDocument) => Promise<unknown>;
  /** The web view's local storage; undefined when it cannot be reached. */
  storage: () => LegacyStorage | undefined;
  /** Told the stored appearance at load. */
  onAppearance: (appearance: Appearance) => void;
  /** The current time as milliseconds of the page clock. */
  now: () => number;
}

function sameWorkspaces(a: ProjectWorkspaces, b: ProjectWorkspaces): boolean {
  return (
    JSON.stringify(writtenDocument({ projectWorkspaces: a })) ===
    JSON.stringify(writtenDocument({ projectWorkspaces: b }))
  );
}

export class Preferences {
  private document: PreferencesDocument = { projectWorkspaces: {} };
  private writing = false;
  private queued = false;
  // Settles with the outcome of the write that will carry the latest change.
  private next: { promise: Promise<boolean>; settle: (written: boolean) => void } | undefined;

  constructor(private readonly deps: PreferencesDeps) {}

  /** The document as the page holds it. */
  get current(): Readonly<PreferencesDocument> {
    return this.document;
  }

  /** Reads, checks and, when nothing is stored, migrates the legacy keys; then tells the appearance. */
  async load(): Promise<void> {
    let stored: unknown;
    try {
      stored = await this.deps.read();
    } catch {
      stored = undefined;
    }
    this.document = readPreferencesDocument(stored);
    if (isEmptyDocument(this.document)) await this.migrate();
    if (this.document.appearance !== undefined) this.deps.onAppearance(this.document.appearance);
  }

  private async migrate(): Promise<void> {
    let storage: LegacyStorage | undefined;
    try {
      storage = this.deps.storage();
    } catch {
      storage = undefined;
    }
    const migrated = migratedDocument(storage);
    if (isEmptyDocument(migrated)) return;
    this.document = migrated;
    if (!(await this.write())) return;
    for (const key of Object.values(LEGACY_KEYS)) {
      try {
        storage?.removeItem(key);
      } catch {
        // A key that stays is read no more: the stored document is not empty now.
      }
    }
  }

  // ---- Reading -------------------------------------------------------------------

  get appearance(): Appearance {
    return this.document.appearance ?? "system";
  }

  get activeProjectId(): string | undefined {
    return this.document.activeProjectId;
  }

  get commandLinePrompted(): boolean {
    return this.document.commandLinePrompted === true;
  }

  get panelWidth(): number {
    return this.document.panelWidth ?? DEFAULT_PANEL_WIDTH;
  }

  get projectWorkspaces(): ProjectWorkspaces {
    return this.document.projectWorkspaces;
  }

  /** A project's settings, with the defaults for what it does not set. */
  workspace(projectId: string): Required<ProjectWorkspace> {
    return { ...DEFAULT_WORKSPACE, ...this.document.projectWorkspaces[projectId] };
  }

  get automaticUpdates(): boolean {
    return this.document.updates?.automatic !== false;
  }

  get lastCheckedAt(): string | undefined {
    return this.document.updates?.lastCheckedAt;
  }

  get stars(): PreferencesDocument["stars"] {
    return this.document.stars;
  }

  get zoom(): number {
    return this.document.zoom ?? DEFAULT_ZOOM;
  }

  // ---- Changing --------------------------------------------------------------------

  private change(update: (document: PreferencesDocument) => void): Promise<boolean> {
    const document = { ...this.document };
    update(document);
    this.document = document;
    return this.write();
  }

  setActiveProjectId(id: string | undefined): Promise<boolean> | undefined {
    const value = id === "" ? undefined : id;
    if (this.document.activeProjectId === value) return undefined;
    return this.change((document) => {
      if (value === undefined) delete document.activeProjectId;
      else document.activeProjectId = value;
    });
  }

  setAppearance(appearance: Appearance): Promise<boolean> | undefined {
    if (this.document.appearance === appearance) return undefined;
    if (this.document.appearance === undefined && appearance === "system") return undefined;
    return this.change((document) => {
      document.appearance = appearance;
    });
  }

  setCommandLinePrompted(answered = true): Promise<boolean> | undefined {
    if (this.commandLinePrompted === answered) return undefined;
    return this.change((document) => {
      if (answered) document.commandLinePrompted = true;
      else delete document.commandLinePrompted;
    });
  }

  setPanelWidth(width: number): Promise<boolean> | undefined {
    if (this.document.panelWidth === width) return undefined;
    if (this.document.panelWidth === undefined && width === DEFAULT_PANEL_WIDTH) return undefined;
    return this.change((document) => {
      document.panelWidth = width;
    });
  }

  setProjectWorkspaces(workspaces: ProjectWorkspaces): Promise<boolean> | undefined {
    if (workspaces === this.document.projectWorkspaces || sameWorkspaces(workspaces, this.document.projectWorkspaces)) {
      return undefined;
    }
    return this.change((document) => {
      document.projectWorkspaces = workspaces;
    });
  }

  setAutomaticUpdates(on: boolean): Promise<boolean> | undefined {
    if (this.automaticUpdates === on) return undefined;
    return this.change((document) => {
      const updates = { ...document.updates };
      if (on) delete updates.automatic;
      else updates.automatic = false;
      if (Object.keys(updates).length > 0) document.updates = updates;
      else delete document.updates;
    });
  }

  setLastCheckedAt(time: string = new Date(this.deps.now()).toISOString()): Promise<boolean> {
    return this.change((document) => {
      document.updates = { ...document.updates, lastCheckedAt: time };
    });
  }

  setStars(count: number, fetchedAt: string = new Date(this.deps.now()).toISOString()): Promise<boolean> {
    return this.change((document) => {
      document.stars = { count, fetchedAt };
    });
  }

  setZoom(level: number): Promise<boolean> | undefined {
    if (level === DEFAULT_ZOOM) {
      if (this.document.zoom === undefined) return undefined;
      return this.change((document) => {
        delete document.zoom;
      });
    }
    if (this.document.zoom === level) return undefined;
    return this.change((document) => {
      document.zoom = level;
    });
  }

  // ---- Writing ---------------------------------------------------------------------

  /** Asks for a write of the whole document; resolves whether the write that carries it succeeded. */
  private write(): Promise<boolean> {
    if (!this.next) {
      let settle: (written: boolean) => void = () => {};
      const promise = new Promise<boolean>((resolve) => {
        settle = resolve;
      });
      this.next = { promise, settle };
    }
    const { promise } = this.next;
    if (this.writing) this.queued = true;
    else this.start();
    return promise;
  }

  private start(): void {
    const waiting = this.next;
    this.next = undefined;
    this.writing = true;
    const finish = (written: boolean) => {
      this.writing = false;
      waiting?.settle(written);
      if (this.queued) {
        this.queued = false;
        this.start();
      }
    };
    let sent: Promise<unknown>;
    try {
      sent = this.deps.write(writtenDocument(this.document));
    } catch (error) {
      sent = Promise.reject(error);
    }
    sent.then(
      () => finish(true),
      () => finish(false),
    );
  }
}

function pageStorage(): LegacyStorage | undefined {
  return typeof window === "undefined" ? undefined : window.localStorage;
}

/** The page's one copy of the preferences. */
export const preferences = new Preferences({
  read: readPreferences,
  write: (document) => writePreferences(document),
  storage: pageStorage,
  onAppearance: (appearance) => appStore.getState().setAppearance(appearance),
  now: () => Date.now(),
});
