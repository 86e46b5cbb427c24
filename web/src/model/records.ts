// The records the desktop program sends to the page and the requests the page
// sends back, as they travel: camelCase keys, optional members left out (never
// null) unless a member says otherwise, tagged variants with "state" (rows),
// "type"/"data" (project events) and "event"/"data" (stream frames).
//
// Types only. The files under tests/contract/ are the shared contract with the
// back end; records.contract.test.ts checks every one of them against these.

// ---- Errors -----------------------------------------------------------------

export const ERROR_CODES = [
  "cancelled",
  "invalid_project",
  "project_unavailable",
  "ticket_not_found",
  "parse_failed",
  "unsupported_version",
  "conflict",
  "permission_denied",
  "io",
  "internal",
  "too_large",
  "unsupported_media_type",
  "not_found",
] as const;

export type ErrorCode = (typeof ERROR_CODES)[number];

/** The error of every failed command; `context` is present only when it holds an entry. */
export interface AppError {
  code: ErrorCode;
  message: string;
  recoverable: boolean;
  context?: Record<string, string>;
}

/** A finding about a file that does not read as its format requires. */
export interface Diagnostic {
  code: ErrorCode;
  message: string;
  line?: number;
}

// ---- Ticket vocabulary --------------------------------------------------------

export type Status = "backlog" | "todo" | "in_progress" | "in_review" | "done" | "canceled";
export type Priority = "urgent" | "p1" | "p2" | "p3" | "p4" | "none";
export type ActorType = "human" | "agent" | "unknown";
export type Property = "type" | "due" | "start" | "estimate";
export type EstimateSystem = "tshirt" | "fibonacci" | "duration";

export interface Actor {
  type: ActorType;
  id?: string;
  name?: string;
}

// ---- Ticket model (inside a TicketDetail) ------------------------------------------

export interface FieldChange {
  field: string;
  from?: string;
  to?: string;
}

export interface ChecklistItem {
  /** Absent for a line without an item marker (written by hand). */
  id?: string;
  text: string;
  checked: boolean;
}

export interface Attachment {
  id: string;
  /** "attachments/" and the stored file name, relative to the ticket's folder. */
  file: string;
  name: string;
  mediaType: string;
  size: number;
  addedAt: string;
  addedBy: Actor;
}

export interface Reference {
  id: string;
  path: string;
  addedAt: string;
  addedBy: Actor;
}

export interface ActivityEvent {
  id: string;
  /** create, update, comment, external_change, or any other text found in the file. */
  kind: string;
  occurredAt: string;
  editedAt?: string;
  actor: Actor;
  changes: FieldChange[];
  body: string;
}

export interface Ticket {
  id: string;
  key: string;
  title: string;
  status: Status;
  priority: Priority;
  assignee?: string;
  labels: string[];
  rank?: string;
  type?: string;
  due?: string;
  start?: string;
  estimate?: string;
  createdAt: string;
  updatedAt: string;
  archivedAt?: string;
  description: string;
  checklist: ChecklistItem[];
  attachments: Attachment[];
  references: Reference[];
  /** Oldest first. */
  activity: ActivityEvent[];
  historyIncomplete: boolean;
  unknownKeys: string[];
  recordDiagnostics: Diagnostic[];
}

// ---- Rows -------------------------------------------------------------------

/** The last activity of a ticket, also the attribution of an outside change. */
export interface ActivitySummary {
  id: string;
  kind: string;
  occurredAt: string;
  actor: Actor;
}

export interface IndexedRow {
  state: "indexed";
  key: string;
  id: string;
  title: string;
  status: Status;
  priority: Priority;
  labels: string[];
  rank?: string;
  type?: string;
  due?: string;
  start?: string;
  estimate?: string;
  createdAt: string;
  updatedAt: string;
  archivedAt?: string;
  checkedCount: number;
  checklistCount: number;
  commentCount: number;
  attachmentCount: number;
  lastActivity?: ActivitySummary;
  contentHash: string;
  relativePath: string;
  /** Present only when some body record did not read. */
  recordDiagnostics?: Diagnostic[];
}

/** A ticket file that does not read: shown, never written. */
export interface DegradedRow {
  state: "degraded";
  key: string;
  contentHash: string;
  relativePath: string;
  byteLength: number;
  readOnly: boolean;
  lastKnownStatus?: Status;
  diagnostic: Diagnostic;
}

export type TicketRow = IndexedRow | DegradedRow;

export interface OrphanAttachment {
  file: string;
  size: number;
  /** Absent when the content is of no kind the program recognises. */
  mediaType?: string;
}

export interface TicketDetail {
  key: string;
  relativePath: string;
  contentHash: string;
  byteLength: number;
  readOnly: boolean;
  /** Absent for a file that does not parse. */
  ticket?: Ticket;
  diagnostic?: Diagnostic;
  raw: string;
  rawTruncated: boolean;
  missingAttachments: string[];
  orphanAttachments: OrphanAttachment[];
  missingReferences: string[];
  outsideReferences: string[];
  unopenableAttachments: string[];
}

// ---- Projects -----------------------------------------------------------------

/** A label, or a value of the type property. */
export interface LabelDefinition {
  name: string;
  color: string;
}

export interface PropertiesConfig {
  type: { enabled: boolean; values: Record<string, LabelDefinition> };
  due: { enabled: boolean; attentionDays: number };
  start: { enabled: boolean };
  estimate: EstimateConfig;
}

export interface EstimateConfig {
  enabled: boolean;
  system: EstimateSystem;
  /** The t-shirt sizes, in order. */
  values: string[];
  hoursPerDay: number;
  daysPerWeek: number;
}

export interface ProjectReference {
  id: string;
  name: string;
  rootPath: string;
  key: string;
  theme: string;
  starred: boolean;
  reachable: boolean;
  order: number;
  labels: Record<string, LabelDefinition>;
  properties: PropertiesConfig;
}

export interface ProjectSnapshot {
  project: ProjectReference;
  /** In key order. */
  tickets: TicketRow[];
  generation: number;
  rebuiltInMs: number;
  /** The number of the last event emitted before the rows were read; 0 before any. */
  sequence: number;
}

// ---- Command answers ------------------------------------------------------------

export interface WriteResult {
  ticket: TicketRow;
  generation: number;
  changes: FieldChange[];
}

export interface AttachedFile {
  attachment: Attachment;
  written: WriteResult;
}

export interface SearchResult {
  /** At most 100, in key order. */
  tickets: TicketRow[];
  elapsedMs: number;
}

/** One file picked in the native dialog; the path itself stays with the desktop program. */
export interface ChosenFile {
  token: string;
  name: string;
  size: number;
}

// ---- Project events -----------------------------------------------------------------

export type RebuildReason = "manual" | "resume" | "overflow" | "recovered";

export interface TicketChangedEvent {
  type: "ticketChanged";
  data: {
    ticket: TicketRow;
    source: "external";
    coalescedEvents: number;
    detectedInMs: number;
    /** Left out when no new activity record names who changed the file. */
    attribution?: ActivitySummary;
  };
}

export interface TicketRemovedEvent {
  type: "ticketRemoved";
  data: { ticketKey: string; source: "external" };
}

export interface IndexRebuiltEvent {
  type: "indexRebuilt";
  data: { snapshot: ProjectSnapshot; reason: RebuildReason };
}

export interface ProjectUnavailableEvent {
  type: "projectUnavailable";
  data: { rootPath: string };
}

export type ProjectEvent = TicketChangedEvent | TicketRemovedEvent | IndexRebuiltEvent | ProjectUnavailableEvent;

/** The payload of a `tarnwick://project-event`. */
export interface StreamEnvelope {
  contractVersion: 1;
  /** Counts per engine from 1; a restarted engine counts from 1 again. */
  sequence: number;
  projectId: string;
  emittedAt: string;
  event: ProjectEvent;
}

/** A message of the probe channel. */
export type StreamFrame =
  | { event: "started"; data: { streamId: string; kind: "architecture-probe" } }
  | { event: "chunk"; data: { streamId: string; sequence: number; bytes: number[] } }
  | { event: "finished"; data: { streamId: string; exitCode: number } };

// ---- Requests -------------------------------------------------------------------

export interface ChecklistToggle {
  itemId: string;
  checked: boolean;
}

/** A change to one ticket; every part optional, at least one present. */
export interface TicketEdit {
  title?: string;
  status?: Status;
  priority?: Priority;
  /** The whole new list of slugs. */
  labels?: string[];
  /** null clears the value. */
  rank?: string | null;
  type?: string | null;
  due?: string | null;
  start?: string | null;
  estimate?: string | null;
  archived?: boolean;
  description?: string;
  checklist?: ChecklistToggle[];
  /** Without `after` (or with null) the item moves to the top. */
  moveChecklistItem?: { itemId: string; after?: string | null };
  editChecklistItem?: { itemId: string; text: string };
  removeChecklistItem?: string;
  restoreChecklistItem?: { text: string; checked?: boolean; after?: string | null };
  addChecklistItems?: string[];
  comment?: string;
  editComment?: { eventId: string; text: string };
  removeComment?: string;
  restoreComment?: { text: string; occurredAt: string; editedAt?: string | null };
  removeAttachment?: string;
  restoreAttachment?: {
    id: string;
    file: string;
    name: string;
    addedAt: string;
    addedBy: Actor;
    after?: string | null;
  };
  addReference?: string;
  removeReference?: string;
  restoreReference?: { id: string; path: string; addedAt: string; addedBy: Actor; after?: string | null };
}

export interface EditTicketRequest {
  projectId: string;
  ticketKey: string;
  expectedHash: string;
  edit: TicketEdit;
}

export interface TicketProperties {
  type?: string | null;
  due?: string | null;
  start?: string | null;
  estimate?: string | null;
}

export interface NewChecklistItem {
  text: string;
  checked?: boolean;
}

/** `projectId` beside the fields of the new ticket, in one object. */
export interface CreateTicketRequest {
  projectId: string;
  title: string;
  description?: string;
  /** todo when absent. */
  status?: Status | null;
  /** none when absent. */
  priority?: Priority | null;
  labels?: string[];
  properties?: TicketProperties;
  checklist?: NewChecklistItem[];
}

/** What the page last showed, reported after it rendered its rows. */
export interface VisibleUiProbe {
  projectId: string;
  rowCount: number;
  rowTitles: string[];
  lastSequence: number;
  viewportWidth: number;
  viewportHeight: number;
}
