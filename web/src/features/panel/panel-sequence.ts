// The order of the ticket panel's reads and writes, as a value: which host
// call goes next and which waits. What the panel shows is the reducer's
// (panel-state.ts); the controller (panel-controller.ts) keeps this value,
// makes the calls it names and feeds their answers back in.
//
// One write of the panel holds its turn at a time, from its host call until
// the read after it is in (an edit, an upload, a command of its own such as
// a re-attach). An edit asked while the banner shows is refused at once
// unless it settles the banner (Keep mine). Every edit waits while an upload
// holds the turn and while a read is out after a write the panel did not
// send (the page elsewhere, an Undo), so that it goes over the file as that
// write left it. Then a toggle or a pick that finds the turn taken is dropped
// (its control shows it was not taken), but typed text, whose editor has
// closed, waits for the turn; if the banner came meanwhile, the banner holds
// it. Uploads and commands wait for the turn. An Undo of a panel write waits
// for the turn and for those reads, whatever the banner, and goes over the
// hash the panel's own writes answered since the one it undoes left the file
// at (followed in the order they were answered: a file can come back to
// bytes it had before); its file is then read as after a write the panel did
// not send. Checklist texts wait in a queue
// and go out together, once the turn is free and no banner shows; refused
// with the file, they go back to it. Keep mine waits for the read the
// conflict started. A conflict handed over from elsewhere waits for the
// first read, which would clear it.
//
// Every function is pure: it takes the value, an event and what the panel
// shows as it comes, and gives the value after it with the calls to make, in
// order.
import type { AppError, TicketEdit } from "../../model/records";
import type { ReadReason } from "./panel-state";

export type Work =
  | {
      readonly kind: "edit";
      readonly id: number;
      readonly edit: TicketEdit;
      /** Text from an editor that has closed: it waits for the turn instead of being dropped. */
      readonly typed: boolean;
      /** Sent while the banner shows (Keep mine). */
      readonly resolvesConflict: boolean;
      /** The queued checklist texts it carries. */
      readonly items?: readonly string[];
    }
  | { readonly kind: "upload"; readonly id: number }
  /** A write of its own command: a re-attach, a new reference. */
  | { readonly kind: "command"; readonly id: number }
  /**
   * The Undo of the panel's write `of`: `over` is the hash it goes over
   * (asked: the one that write left; started: followed over the panel's
   * writes answered after it).
   */
  | { readonly kind: "undo"; readonly id: number; readonly of: number; readonly over: string };

/** What the panel shows as an event comes. */
export interface Shown {
  /** The conflict banner shows. */
  readonly holding: boolean;
  /** The file was read: a write has a hash to go over. */
  readonly read: boolean;
  /** The hash of the file as last read. */
  readonly hash?: string;
}

export type Call =
  /** Read the file; `sent`: the edit of the panel's own write the read follows. */
  | { readonly call: "read"; readonly id: number; readonly reason: ReadReason; readonly sent?: TicketEdit }
  /** Make the work's host call, over the hash last read: it holds the turn. */
  | { readonly call: "start"; readonly work: Work }
  /** The work asked is over; `written`: its write is in the file. */
  | { readonly call: "settle"; readonly id: number; readonly written: boolean }
  /** An edit asked while the banner shows: not sent, what it showed is taken back. */
  | { readonly call: "refuse"; readonly id: number }
  /** Typed text that waited while the banner came: not sent, the banner holds it. */
  | { readonly call: "hold"; readonly id: number; readonly edit: TicketEdit }
  /** A conflict handed over goes into the banner (a read follows). */
  | { readonly call: "handOver"; readonly error: AppError; readonly edit: TicketEdit }
  /** Keep mine may take the edit the banner holds now. */
  | { readonly call: "keep"; readonly id: number };

/** How a work's host call answered. */
export type Answer = "written" | "refused" | "failed";

interface Turn {
  readonly work: Work;
  /** The hash the work's host call goes over. */
  readonly over?: string;
  /** The read that ends the turn, once the host call answered. */
  readonly read?: number;
  readonly written: boolean;
}

export interface PanelSequence {
  /** The panel has gone: answers still coming change nothing. */
  readonly closed: boolean;
  readonly turn: Turn | undefined;
  /** Work asked that waits for its turn, in the order asked. */
  readonly waiting: readonly Work[];
  /** Checklist texts waiting to go out in one edit. */
  readonly queued: readonly string[];
  /** Reads out after writes the panel did not send: every edit waits for them. */
  readonly catchingUp: readonly number[];
  /** The hash of the last page write elsewhere a read went for. */
  readonly following: string | undefined;
  /** The first read, while it is out. */
  readonly opening: number | undefined;
  /** Conflicts handed over before the first read was in. */
  readonly handedOver: readonly { readonly error: AppError; readonly edit: TicketEdit }[];
  /** The read a conflict started, while it is out. */
  readonly rereading: number | undefined;
  /** Keep mine asked, waiting for that read. */
  readonly keeping: readonly number[];
  /**
   * The panel's answered writes in the order they were answered: the hash
   * each went over and the one it left. A file can come back to bytes it had
   * before (a comment posted and deleted), so a hash names a moment only
   * together with its place here.
   */
  readonly ownWrites: readonly { readonly id: number; readonly from: string; readonly to: string }[];
  readonly nextId: number;
}

export interface Step {
  readonly sequence: PanelSequence;
  readonly calls: readonly Call[];
}

export const INITIAL_SEQUENCE: PanelSequence = {
  closed: false,
  turn: undefined,
  waiting: [],
  queued: [],
  catchingUp: [],
  following: undefined,
  opening: undefined,
  handedOver: [],
  rereading: undefined,
  keeping: [],
  ownWrites: [],
  nextId: 1,
};

/** Whether an edit carries text the user typed into an editor that has closed. */
export function carriesTypedText(edit: TicketEdit): boolean {
  return (
    edit.title !== undefined ||
    edit.description !== undefined ||
    edit.comment !== undefined ||
    edit.editComment !== undefined ||
    edit.editChecklistItem !== undefined
  );
}

function read(sequence: PanelSequence, reason: ReadReason, sent?: TicketEdit): { sequence: PanelSequence; call: Call } {
  const id = sequence.nextId;
  const call: Call = sent === undefined ? { call: "read", id, reason } : { call: "read", id, reason, sent };
  return { sequence: { ...sequence, nextId: id + 1 }, call };
}

/** A read asked for itself (a signal of an outside change, Retry parse, Reload file): it orders nothing. */
export function readAsked(sequence: PanelSequence, reason: ReadReason): Step & { id: number } {
  const next = read(sequence, reason);
  return { sequence: next.sequence, calls: [next.call], id: sequence.nextId };
}

/** The panel opens (again, on a remount): its first read goes out. */
export function opened(sequence: PanelSequence): Step {
  const next = read({ ...sequence, closed: false }, "open");
  return { sequence: { ...next.sequence, opening: sequence.nextId }, calls: [next.call] };
}

/** The panel has gone. */
export function closed(sequence: PanelSequence): PanelSequence {
  return { ...sequence, closed: true };
}

/** What an edit, an upload or a command asks for; the sequence numbers it. */
export type Asked =
  | { readonly kind: "edit"; readonly edit: TicketEdit; readonly resolvesConflict?: boolean }
  | { readonly kind: "upload" }
  | { readonly kind: "command" }
  | { readonly kind: "undo"; readonly of: number; readonly over: string };

/** Work asked; `id` names it in the calls that follow. */
export function asked(sequence: PanelSequence, ask: Asked, shown: Shown): Step & { id: number } {
  const id = sequence.nextId;
  const numbered = { ...sequence, nextId: id + 1 };
  if (ask.kind === "edit" && shown.holding && ask.resolvesConflict !== true) {
    return { sequence: numbered, calls: [{ call: "refuse", id }], id };
  }
  if (ask.kind === "command" && shown.holding) {
    return { sequence: numbered, calls: [{ call: "settle", id, written: false }], id };
  }
  let work: Work;
  if (ask.kind === "edit") {
    const { edit } = ask;
    work = { kind: "edit", id, edit, typed: carriesTypedText(edit), resolvesConflict: ask.resolvesConflict === true };
  } else if (ask.kind === "undo") {
    work = { kind: "undo", id, of: ask.of, over: ask.over };
  } else {
    work = { kind: ask.kind, id };
  }
  return { ...advance({ ...numbered, waiting: [...numbered.waiting, work] }, shown), id };
}

/** Checklist texts added: they join the queue. */
export function itemsAdded(sequence: PanelSequence, texts: readonly string[], shown: Shown): Step {
  return advance({ ...sequence, queued: [...sequence.queued, ...texts] }, shown);
}

/**
 * The work holding the turn answered; `left`: the hash a write left. Written,
 * the turn lasts until the read after it is in, but an Undo's ends with it
 * and its file is read as after a write the panel did not send; a command
 * refused over a changed file reads it again in its turn; an edit or an Undo
 * refused so leaves the turn, and the read the conflict starts is the one
 * Keep mine waits for.
 */
export function answered(sequence: PanelSequence, id: number, answer: Answer, shown: Shown, left?: string): Step {
  const turn = sequence.turn;
  if (turn === undefined || turn.work.id !== id) return { sequence, calls: [] };
  const work = turn.work;
  if (answer === "written" && turn.over !== undefined && left !== undefined) {
    sequence = { ...sequence, ownWrites: [...sequence.ownWrites, { id, from: turn.over, to: left }] };
  }
  if (answer === "written" && work.kind === "undo") {
    // The page's note of this write is the one read here.
    const next = catchUp({ ...sequence, turn: undefined, following: left }, "local");
    const step = advance(next.sequence, shown);
    return { sequence: step.sequence, calls: [{ call: "settle", id, written: true }, ...next.calls, ...step.calls] };
  }
  if (answer === "written") {
    const reason: ReadReason = work.kind === "upload" ? "attached" : "local";
    const next = read(sequence, reason, work.kind === "edit" ? work.edit : undefined);
    return {
      sequence: { ...next.sequence, turn: { work, read: sequence.nextId, written: true } },
      calls: [next.call],
    };
  }
  if (answer === "refused" && work.kind === "command") {
    const next = read(sequence, "external");
    return {
      sequence: { ...next.sequence, turn: { work, read: sequence.nextId, written: false } },
      calls: [next.call],
    };
  }
  let after: PanelSequence = { ...sequence, turn: undefined };
  const calls: Call[] = [{ call: "settle", id, written: false }];
  if (answer === "refused" && (work.kind === "edit" || work.kind === "undo")) {
    // Refused with the file, the checklist texts go back to the queue, which
    // sends them once the banner goes.
    if (work.kind === "edit" && work.items !== undefined)
      after = { ...after, queued: [...work.items, ...after.queued] };
    const next = reread(after);
    after = next.sequence;
    calls.push(...next.calls);
  }
  const step = advance(after, shown);
  return { sequence: step.sequence, calls: [...calls, ...step.calls] };
}

/** A read answered (or failed): it may end the turn, the first read, a catch-up or the conflict's re-read. */
export function readAnswered(sequence: PanelSequence, id: number, shown: Shown): Step {
  let after = sequence;
  const calls: Call[] = [];
  if (after.turn?.read === id) {
    calls.push({ call: "settle", id: after.turn.work.id, written: after.turn.written });
    after = { ...after, turn: undefined };
  }
  if (after.catchingUp.includes(id)) after = { ...after, catchingUp: after.catchingUp.filter((out) => out !== id) };
  if (after.opening === id) {
    after = { ...after, opening: undefined };
    for (const held of after.handedOver) {
      if (after.closed) break;
      const next = reread(after);
      calls.push({ call: "handOver", error: held.error, edit: held.edit }, ...next.calls);
      after = next.sequence;
    }
    after = { ...after, handedOver: [] };
  }
  if (after.rereading === id) {
    calls.push(...after.keeping.map((keep): Call => ({ call: "keep", id: keep })));
    after = { ...after, rereading: undefined, keeping: [] };
  }
  const step = advance(after, shown);
  return { sequence: step.sequence, calls: [...calls, ...step.calls] };
}

/**
 * A conflict handed over from elsewhere (a view's refused write): it goes
 * into the banner once the first read is in, and the file is read again.
 */
export function conflictHandedOver(sequence: PanelSequence, error: AppError, edit: TicketEdit): Step {
  if (sequence.opening !== undefined) {
    return { sequence: { ...sequence, handedOver: [...sequence.handedOver, { error, edit }] }, calls: [] };
  }
  if (sequence.closed) return { sequence, calls: [] };
  const next = reread(sequence);
  return { sequence: next.sequence, calls: [{ call: "handOver", error, edit }, ...next.calls] };
}

/**
 * The page wrote this ticket elsewhere (the palette, a view, a toast's Undo
 * or Retry): no change event comes for it, so the file is read, once per new
 * hash, and edits wait for that read. The panel's own writes read on their own.
 */
export function pageWrote(sequence: PanelSequence, hash: string, shown: Shown): Step {
  if (sequence.closed || sequence.turn !== undefined) return { sequence, calls: [] };
  if (hash === shown.hash || hash === sequence.following) return { sequence, calls: [] };
  return catchUp({ ...sequence, following: hash }, "written");
}

/** The read a conflict starts: Keep mine waits for it. */
function reread(sequence: PanelSequence): Step {
  const next = read(sequence, "external");
  return { sequence: { ...next.sequence, rereading: sequence.nextId }, calls: [next.call] };
}

function catchUp(sequence: PanelSequence, reason: ReadReason): Step {
  const next = read(sequence, reason);
  return {
    sequence: { ...next.sequence, catchingUp: [...next.sequence.catchingUp, sequence.nextId] },
    calls: [next.call],
  };
}

/** Keep mine asked: it waits for the read the conflict started; with no banner, or a write in flight, it does nothing. */
export function keepAsked(sequence: PanelSequence, shown: Shown): Step & { id: number } {
  const id = sequence.nextId;
  const numbered = { ...sequence, nextId: id + 1 };
  if (!shown.holding || sequence.turn !== undefined) {
    return { sequence: numbered, calls: [{ call: "settle", id, written: false }], id };
  }
  if (sequence.rereading !== undefined) {
    return { sequence: { ...numbered, keeping: [...numbered.keeping, id] }, calls: [], id };
  }
  return { sequence: numbered, calls: [{ call: "keep", id }], id };
}

/** The banner went without a write of the panel's (Keep mine with nothing left to write): the queue may go. */
export function bannerWent(sequence: PanelSequence, shown: Shown): Step {
  return advance(sequence, shown);
}

/** Gives the turn to what waits and may go, drops what cannot, and sends the queue when it can. */
function advance(sequence: PanelSequence, shown: Shown): Step {
  let turn = sequence.turn;
  const waiting: Work[] = [];
  const calls: Call[] = [];
  const uploading = () => turn?.work.kind === "upload";
  const take = (work: Work, over = shown.hash) => {
    turn = { work, over, written: false };
    calls.push({ call: "start", work });
  };
  for (const work of sequence.waiting) {
    if (work.kind === "undo") {
      if (turn !== undefined || sequence.catchingUp.length > 0) waiting.push(work);
      else {
        const at = sequence.ownWrites.findIndex((write) => write.id === work.of);
        let over = work.over;
        for (const later of at < 0 ? [] : sequence.ownWrites.slice(at + 1)) if (later.from === over) over = later.to;
        take({ ...work, over }, over);
      }
    } else if (work.kind === "edit") {
      if (uploading() || sequence.catchingUp.length > 0 || (work.typed && turn !== undefined)) waiting.push(work);
      else if (work.typed && shown.holding && !work.resolvesConflict)
        calls.push({ call: "hold", id: work.id, edit: work.edit });
      else if (!shown.read || turn !== undefined) calls.push({ call: "settle", id: work.id, written: false });
      else take(work);
    } else if (turn !== undefined) {
      waiting.push(work);
    } else if (!shown.read || (work.kind === "command" && shown.holding)) {
      calls.push({ call: "settle", id: work.id, written: false });
    } else {
      take(work);
    }
  }
  let { queued, nextId } = sequence;
  if (queued.length > 0 && turn === undefined && !shown.holding && shown.read && sequence.catchingUp.length === 0) {
    take({
      kind: "edit",
      id: nextId,
      edit: { addChecklistItems: [...queued] },
      typed: false,
      resolvesConflict: false,
      items: queued,
    });
    nextId += 1;
    queued = [];
  }
  return { sequence: { ...sequence, turn, waiting, queued, nextId }, calls };
}
