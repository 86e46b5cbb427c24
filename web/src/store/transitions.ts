// The application store's changes as pure functions: each takes the state and
// gives the next one, or the very same object when nothing changes, so a
// dropped event or an idle sweep wakes no subscriber.
//
// Sequence rules. The program numbers a project's events from 1; two events
// emitted together may arrive in either order. An event is applied only when
// it is the next number: one at or below the last applied is old news (a
// snapshot already covered it), one further ahead means some were lost, and
// the page then repairs the gap with a fresh snapshot instead of applying it.
//
// Engine restarts. Writing a project's settings restarts its engine, which
// numbers its events from 1 again. While such a write is in flight the
// project's events are held; its answer brings a fresh snapshot whose number
// becomes the new base even when it is lower, and the held events above it
// are applied after it. Because numbers repeat across a restart, the page
// counts the events it applied (`eventCount`) for anything that must tell one
// event from the next.
//
// Events during a repair. The repair's answer is the index as it stands when
// asked, numbered S; the rebuilt rows follow as an index event, and outside
// changes go on arriving, each possibly before the answer. Those events are
// kept (`deferred`) and, once the answer's rows are in, the ones numbered
// above S are applied in order as if they had come after it, the rebuild's
// own index event among them. Dropping them instead would leave the next
// event one ahead of the answer's number: a second gap for the same loss,
// repaired by a second rebuild. A hole among the kept ones, or an index event
// older than the answer, ends the run there, and the next event opens a
// repair of its own.
import type { AppError, ProjectReference, ProjectSnapshot, StreamEnvelope, TicketRow } from "../model/records";
import type { Appearance } from "../model/themes";
import { liveMarks, markFor, NO_MARKS, withMark, withoutMark, type ExternalMarks } from "./marks";
import { dropRow, putRow, replaceRows } from "./row-list";

export interface AppData {
  /** The known projects in their order. */
  projects: readonly ProjectReference[];
  activeProjectId?: string;
  appearance: Appearance;
  /** The open project's rows, sorted by key. */
  tickets: readonly TicketRow[];
  /** The index generation of the last snapshot or write; 0 while nothing is loaded. */
  generation: number;
  /** The sequence of the last project event applied. */
  lastSequence: number;
  lastEvent?: StreamEnvelope;
  externalMarks: ExternalMarks;
  loading: boolean;
  reconciling: boolean;
  error?: AppError;

  /** Counts the project events applied in the page's life; never repeats. */
  eventCount: number;
  /** Counts the projects opened; an answer asked for before another opening is stale. */
  openings: number;
  /** Counts the changes of the numbering base (openings and rebases); a snapshot asked for under another base is stale. */
  base: number;
  /** Restarting writes of the open project in flight; while any is, its events wait in `held`. */
  holds: number;
  held: readonly StreamEnvelope[];
  /** The open project's events that arrived while a gap was repaired, in arrival order; applied after its snapshot. */
  deferred: readonly StreamEnvelope[];
}

export const INITIAL_DATA: AppData = {
  projects: [],
  appearance: "system",
  tickets: [],
  generation: 0,
  lastSequence: 0,
  externalMarks: NO_MARKS,
  loading: false,
  reconciling: false,
  eventCount: 0,
  openings: 0,
  base: 0,
  holds: 0,
  held: [],
  deferred: [],
};

// ---- Projects --------------------------------------------------------------------

/** Each project's order set to its position; records already there are kept. */
function renumbered(projects: readonly ProjectReference[]): ProjectReference[] {
  return projects.map((project, index) => (project.order === index ? project : { ...project, order: index }));
}

function sameList<T>(a: readonly T[], b: readonly T[]): boolean {
  return a.length === b.length && a.every((item, index) => item === b[index]);
}

function withProjects(state: AppData, projects: readonly ProjectReference[]): AppData {
  return sameList(state.projects, projects) ? state : { ...state, projects };
}

export function reorderProjects(state: AppData, ids: readonly string[]): AppData {
  if (ids.length !== state.projects.length) return state;
  const byId = new Map(state.projects.map((project) => [project.id, project]));
  const ordered: ProjectReference[] = [];
  for (const id of ids) {
    const project = byId.get(id);
    if (project === undefined) return state;
    byId.delete(id);
    ordered.push(project);
  }
  return withProjects(state, renumbered(ordered));
}

export function upsertProject(state: AppData, project: ProjectReference): AppData {
  const others = state.projects.filter((known) => known.id !== project.id);
  // A stable sort puts the new record after the others of its order.
  const sorted = [...others, project].sort((a, b) => a.order - b.order);
  return withProjects(state, renumbered(sorted));
}

export function removeProjectReference(state: AppData, id: string): AppData {
  if (!state.projects.some((project) => project.id === id)) return state;
  const next: AppData = { ...state, projects: renumbered(state.projects.filter((project) => project.id !== id)) };
  if (state.activeProjectId !== id) return next;
  return {
    ...next,
    activeProjectId: undefined,
    tickets: [],
    lastEvent: undefined,
    externalMarks: NO_MARKS,
    error: undefined,
    holds: 0,
    held: [],
  };
}

export function markProjectReachable(state: AppData, id: string, reachable: boolean): AppData {
  let changed = false;
  const projects = state.projects.map((project) => {
    if (project.id !== id || project.reachable === reachable) return project;
    changed = true;
    return { ...project, reachable };
  });
  return changed ? { ...state, projects } : state;
}

export function setActiveProjectId(state: AppData, id: string | undefined): AppData {
  return {
    ...state,
    activeProjectId: id,
    tickets: [],
    generation: 0,
    lastSequence: 0,
    lastEvent: undefined,
    externalMarks: NO_MARKS,
    reconciling: false,
    error: undefined,
    openings: state.openings + 1,
    base: state.base + 1,
    holds: 0,
    held: [],
    deferred: [],
  };
}

// ---- Snapshots and events ---------------------------------------------------------------

/**
 * Applies the events deferred during a repair that follow the snapshot's
 * number without a hole; an index event of rows older than the snapshot's
 * would put back what the snapshot replaced, so the run ends before it.
 */
function applyDeferred(state: AppData, deferred: readonly StreamEnvelope[], generation: number, now: number): AppData {
  let next = state;
  for (const envelope of [...deferred].sort((a, b) => a.sequence - b.sequence)) {
    if (envelope.sequence <= next.lastSequence) continue;
    if (envelope.sequence !== next.lastSequence + 1) break;
    const { event } = envelope;
    if (event.type === "indexRebuilt" && event.data.snapshot.generation < generation) break;
    next = applyEvent(next, envelope, now);
  }
  return next;
}

export function applySnapshot(state: AppData, snapshot: ProjectSnapshot, now: number): AppData {
  const projectId = snapshot.project.id;
  const switches = projectId !== state.activeProjectId;
  const reached = markProjectReachable(state, projectId, true);
  const next: AppData = {
    ...reached,
    activeProjectId: projectId,
    tickets: replaceRows(switches ? [] : state.tickets, snapshot.tickets),
    generation: snapshot.generation,
    lastSequence: switches ? snapshot.sequence : Math.max(state.lastSequence, snapshot.sequence),
    deferred: [],
    lastEvent: switches ? undefined : state.lastEvent,
    externalMarks: switches ? NO_MARKS : state.externalMarks,
    reconciling: false,
    error: undefined,
    ...(switches ? { openings: state.openings + 1, base: state.base + 1, holds: 0, held: [] } : {}),
  };
  return switches ? next : applyDeferred(next, state.deferred, snapshot.generation, now);
}

function applied(state: AppData, envelope: StreamEnvelope): Pick<AppData, "lastEvent" | "lastSequence" | "eventCount"> {
  return { lastEvent: envelope, lastSequence: envelope.sequence, eventCount: state.eventCount + 1 };
}

export function applyEvent(state: AppData, envelope: StreamEnvelope, now: number): AppData {
  if (state.activeProjectId !== undefined && envelope.projectId !== state.activeProjectId) return state;
  if (state.holds > 0) return { ...state, held: [...state.held, envelope] };
  if (envelope.sequence <= state.lastSequence) return state;
  // While the opened project's first snapshot is read, an event waits for
  // it: that snapshot replaces the rows, and it may have been read before
  // the change the event brings. After an opening that failed, events go
  // in as they come (the folder coming back announces its rows).
  const opening = state.activeProjectId !== undefined && state.generation <= 0 && state.loading;
  if (state.reconciling || opening) return { ...state, deferred: [...state.deferred, envelope] };
  if (envelope.sequence > state.lastSequence + 1) return { ...state, reconciling: true, loading: true };

  const event = envelope.event;
  switch (event.type) {
    case "ticketChanged": {
      const { ticket, attribution } = event.data;
      return {
        ...state,
        tickets: putRow(state.tickets, ticket),
        externalMarks: withMark(liveMarks(state.externalMarks, now), ticket.key, markFor(attribution, now)),
        ...applied(state, envelope),
        error: undefined,
      };
    }
    case "ticketRemoved":
      return {
        ...state,
        tickets: dropRow(state.tickets, event.data.ticketKey),
        externalMarks: withoutMark(state.externalMarks, event.data.ticketKey),
        ...applied(state, envelope),
      };
    case "indexRebuilt": {
      const { snapshot } = event.data;
      return {
        ...markProjectReachable(state, envelope.projectId, true),
        tickets: replaceRows(state.tickets, snapshot.tickets),
        generation: snapshot.generation,
        ...applied(state, envelope),
      };
    }
    case "projectUnavailable":
      return {
        ...markProjectReachable(state, envelope.projectId, false),
        ...applied(state, envelope),
        error: undefined,
      };
    default: {
      // Every event the contract names has its case above, so a new one
      // fails to compile here; one the contract does not know only counts.
      const unknown: never = event;
      void unknown;
      return { ...state, ...applied(state, envelope) };
    }
  }
}

// ---- Engine restarts ---------------------------------------------------------------------

export function holdEvents(state: AppData): AppData {
  return { ...state, holds: state.holds + 1 };
}

/**
 * A snapshot of the restarted engine: its rows, and its number as the new
 * base, lower or not. Rows and marks stay on screen throughout.
 */
export function rebase(state: AppData, snapshot: ProjectSnapshot): AppData {
  if (snapshot.project.id !== state.activeProjectId) return state;
  return {
    ...markProjectReachable(state, snapshot.project.id, true),
    tickets: replaceRows(state.tickets, snapshot.tickets),
    generation: snapshot.generation,
    lastSequence: snapshot.sequence,
    reconciling: false,
    loading: state.reconciling ? false : state.loading,
    error: undefined,
    base: state.base + 1,
    deferred: [],
  };
}

/**
 * The engine restarted but its snapshot could not be read: its numbering
 * starts from nothing, and the first event ahead of 1 repairs the rows.
 */
export function forgetBase(state: AppData): AppData {
  return { ...state, lastSequence: 0, base: state.base + 1 };
}

/** One restarting write ended; after the last, the held events are applied in number order. */
export function releaseEvents(state: AppData, now: number): AppData {
  if (state.holds === 0) return state;
  if (state.holds > 1) return { ...state, holds: state.holds - 1 };
  const held = [...state.held].sort((a, b) => a.sequence - b.sequence);
  let next: AppData = { ...state, holds: 0, held: [] };
  for (const envelope of held) next = applyEvent(next, envelope, now);
  return next;
}

// ---- Rows and marks ------------------------------------------------------------------------

export function applyLocalWrite(state: AppData, row: TicketRow, generation: number): AppData {
  return {
    ...state,
    tickets: putRow(state.tickets, row),
    generation,
    externalMarks: withoutMark(state.externalMarks, row.key),
    error: undefined,
  };
}

export function addProvisionalTicket(state: AppData, row: TicketRow): AppData {
  const tickets = putRow(state.tickets, row);
  return tickets === state.tickets ? state : { ...state, tickets };
}

export function removeTicket(state: AppData, key: string): AppData {
  const tickets = dropRow(state.tickets, key);
  const externalMarks = withoutMark(state.externalMarks, key);
  return tickets === state.tickets && externalMarks === state.externalMarks
    ? state
    : { ...state, tickets, externalMarks };
}

export function reviewTicket(state: AppData, key: string): AppData {
  const externalMarks = withoutMark(state.externalMarks, key);
  return externalMarks === state.externalMarks ? state : { ...state, externalMarks };
}

export function sweepMarks(state: AppData, now: number): AppData {
  const externalMarks = liveMarks(state.externalMarks, now);
  return externalMarks === state.externalMarks ? state : { ...state, externalMarks };
}
