// The ticket panel's reads and writes. One panel write at a time: an edit
// made while another is in flight is dropped (its change was never shown),
// except checklist additions, which wait in a queue and go out together in
// one edit once the panel is free. Uploads and writes wait for each other by
// their promises, so nothing keeps polling after the panel closes, and an
// edit already made still goes out.

import {
  addChosenReference,
  attachPending,
  chooseReference,
  editTicket,
  readTicket,
  reattachAttachment,
  type PendingFile,
} from "../../host/commands";
import { conflictText, toAppError } from "../../host/errors";
import { runWrite, type WriteOp } from "../../store/run-write";
import { writeStore, type WriteStore } from "../../store/write-store";
import type { AppError, Attachment, TicketDetail, TicketEdit, TicketRow, WriteResult } from "../../model/records";
import type { PanelEdit } from "./panel-edits";
import { keptEdit, type PanelAction, type PanelState, type ReadReason } from "./panel-state";

export interface PanelDeps {
  projectId: string;
  ticketKey: string;
  dispatch: (action: PanelAction) => void;
  state: () => PanelState;
  /** The shell's applyLocalWrite. */
  onWrite: (result: WriteResult) => void;
  /** The shell's error banner. */
  onError: (error: AppError) => void;
  writes?: WriteStore;
}

export interface SendOptions {
  /** Shows the change at once; gives what takes it back. */
  apply?: () => (() => void) | void;
  /** Sent even while the conflict banner shows ("Keep mine"). */
  resolvesConflict?: boolean;
}

const settle = (promise: Promise<unknown> | null) =>
  (promise ?? Promise.resolve()).then(
    () => undefined,
    () => undefined,
  );

export class PanelController {
  private writing = false;
  private inFlight: Promise<unknown> | null = null;
  private attaching: Promise<unknown> | null = null;
  private queued: string[] = [];
  private pendingReread: Promise<unknown> | null = null;
  private opening: Promise<unknown> | null = null;
  private closed = false;
  /** The hash of the last page write elsewhere that this panel went to read. */
  private following: string | undefined;
  /**
   * The read after a write the panel did not send itself (an Undo, the page
   * elsewhere): until it is in, the panel holds the hash from before that
   * write, so the next edit waits for it.
   */
  private catchingUp: Promise<unknown> | null = null;
  /**
   * The panel's answered writes in the order they were answered: the hash
   * each was sent over and the one it left. A file can come back to bytes it
   * had before (a comment posted and deleted), so a hash names a moment only
   * together with its place here.
   */
  private ownWrites: { from: string; to: string }[] = [];

  constructor(private deps: PanelDeps) {}

  update(deps: PanelDeps): void {
    this.deps = deps;
  }

  /** Drops the answers of reads still running: the panel has gone. */
  close(): void {
    this.closed = true;
  }

  get busy(): boolean {
    return this.writing;
  }

  /** The conflict banner shows: no edit is sent until the user reloads or keeps theirs. */
  get holding(): boolean {
    return this.deps.state().conflict !== undefined;
  }

  get key(): string {
    return this.deps.ticketKey;
  }

  private get writes(): WriteStore {
    return this.deps.writes ?? writeStore;
  }

  /** Reads the file; `sent` is the edit of the panel's own write it follows. */
  async read(reason: ReadReason, sent?: TicketEdit): Promise<TicketDetail | undefined> {
    const { projectId, ticketKey } = this.deps;
    try {
      const detail = await readTicket(projectId, ticketKey);
      if (this.closed) return undefined;
      this.deps.dispatch({ type: "read", detail, reason, sent });
      return detail;
    } catch (rejection) {
      if (this.closed) return undefined;
      const error = toAppError(rejection);
      if (error.code === "ticket_not_found") this.deps.dispatch({ type: "missing", error });
      else this.deps.onError(error);
      return undefined;
    }
  }

  /**
   * A refused write of the panel: the banner holds the edit, and the file is
   * read again. A refused description opens the editor again with it, so the
   * draft the banner keeps stays in view; a refused comment stays with the
   * banner, and the composer is left to whatever is typed next.
   */
  private handles(error: AppError, edit: TicketEdit): boolean {
    if (error.code !== "conflict") return false;
    this.deps.dispatch({ type: "conflict", error, edit, refused: true });
    if (edit.description !== undefined) {
      this.deps.dispatch({ type: "fields", fields: { editing: true, descriptionDraft: edit.description } });
    }
    this.pendingReread = this.read("external");
    return true;
  }

  /**
   * Follows the page's writes of this ticket made elsewhere (the palette, a
   * view's menu or drag, a toast's Undo or Retry): no change event comes for
   * them, so without a read the panel would keep the old hash and take its
   * user's next edit for a clash with someone else. Its own writes read on
   * their own. Gives the function that stops following.
   */
  followWrites(): () => void {
    return this.writes.subscribe((state, previous) => {
      const row = state.written;
      if (row === undefined || state.writtenCount === previous.writtenCount) return;
      this.pageWrote(row);
    });
  }

  private pageWrote(row: TicketRow): void {
    if (this.closed || this.writing || row.key !== this.deps.ticketKey) return;
    if (row.contentHash === this.deps.state().detail?.contentHash || row.contentHash === this.following) return;
    this.following = row.contentHash;
    this.catchUp("written");
  }

  /** Reads the file after a write the panel did not send; the next edit waits for every such read. */
  private catchUp(reason: ReadReason): void {
    const reads = Promise.all([settle(this.catchingUp), this.read(reason)]);
    this.catchingUp = reads;
    void reads.finally(() => {
      if (this.catchingUp === reads) this.catchingUp = null;
    });
  }

  /** The first read of the panel; a conflict handed over waits for it, since that read clears the banner. */
  open(): Promise<TicketDetail | undefined> {
    // A remount (development's double effects) opens the same panel again.
    this.closed = false;
    const opening = this.read("open");
    this.opening = opening;
    return opening;
  }

  /** Takes a conflict from elsewhere (a view's refused write) into the banner, and reads the file as it is now. */
  holdConflict(error: AppError, edit: TicketEdit): void {
    this.pendingReread = settle(this.opening).then(() => {
      if (this.closed) return;
      this.deps.dispatch({ type: "conflict", error, edit });
      return this.read("external");
    });
  }

  /**
   * Sends one edit; resolves whether it was written. One panel write goes at
   * a time: a toggle or pick made while another is in flight is not sent
   * (its control shows it was not taken), but typed text waits its turn, as
   * the editor it came from has closed and dropping it would lose what was
   * typed. A conflict the write before it raised holds it back, with the
   * banner (see `holdBack`).
   */
  async send(change: PanelEdit, options: SendOptions = {}): Promise<boolean> {
    if (this.holding && options.resolvesConflict !== true) {
      this.deps.dispatch({ type: "clearOverrides" });
      return false;
    }
    await settle(this.attaching);
    await settle(this.catchingUp);
    if (carriesTypedText(change.edit)) {
      // An Undo waiting beside it may take the turn first: then it waits
      // again, for that write and the read after it.
      do {
        await this.idle();
        await settle(this.catchingUp);
      } while (this.writing || this.catchingUp !== null);
      if (this.holding && options.resolvesConflict !== true) {
        this.holdBack(change.edit);
        return false;
      }
    }
    const detail = this.deps.state().detail;
    if (detail === undefined || this.writing) return false;
    this.writing = true;
    let written = false;
    const run = (async () => {
      const result = await runWrite(this.editOp(detail, change, options.apply), this.writes);
      if (result !== undefined) {
        written = true;
        await this.read("local", change.edit);
      }
    })();
    this.inFlight = run;
    try {
      await run;
    } finally {
      this.writing = false;
      this.inFlight = null;
    }
    await this.flushQueue();
    return written;
  }

  /**
   * Typed text that waited for a write the banner then refused: its editor
   * has closed, so the banner holds it with that write's edit, and it goes
   * as any held edit (Keep mine sends it, Reload file drops it). A
   * description opens its editor again with it. A new comment is left out:
   * never sent, it is still in the composer.
   */
  private holdBack(edit: TicketEdit): void {
    this.deps.dispatch({ type: "clearOverrides" });
    const typed: TicketEdit = { ...edit };
    delete typed.comment;
    if (Object.keys(typed).length === 0) return;
    this.deps.dispatch({ type: "holdToo", edit: typed });
    if (typed.description !== undefined) {
      this.deps.dispatch({ type: "fields", fields: { editing: true, descriptionDraft: typed.description } });
    }
  }

  private editOp(detail: TicketDetail, change: PanelEdit, apply?: SendOptions["apply"]): WriteOp {
    const { projectId, ticketKey } = this.deps;
    const { edit, inverse } = change;
    let written = 0;
    return {
      path: detail.relativePath,
      apply,
      write: () => editTicket({ projectId, ticketKey, expectedHash: detail.contentHash, edit }),
      onWritten: (result) => {
        written = this.wrote(detail.contentHash, result);
        this.deps.onWrite(result);
        this.deps.dispatch({ type: "clearConflict" });
      },
      toast: () => change.toast,
      undo: inverse === undefined ? undefined : (result) => this.inverseOp(change, inverse, result, written),
      handles: (error) => this.handles(error, edit),
    };
  }

  /** Records an answered write of the panel; gives the number of writes recorded up to it. */
  private wrote(from: string, result: WriteResult): number {
    this.ownWrites.push({ from, to: result.ticket.contentHash });
    return this.ownWrites.length;
  }

  /** `written`: the number of the panel's writes up to the one undone. */
  private inverseOp(change: PanelEdit, inverse: TicketEdit, answer: WriteResult, written: number): WriteOp {
    const { ticketKey } = this.deps;
    return {
      path: answer.ticket.relativePath,
      write: () => this.undoWrite(inverse, answer.ticket.contentHash, written),
      onWritten: (result) => {
        this.deps.onWrite(result);
        this.catchUp("local");
      },
      toast: () => change.inverseToast ?? `${ticketKey} restored`,
      handles: (error) => this.handles(error, inverse),
    };
  }

  /**
   * The write of an Undo, in the panel's turn: after the panel's write in
   * flight (with the read that follows it) and any read catching up, over the
   * hash the panel's own writes since the undone one left the file at. Sent
   * at once, it would race the read of the write it undoes, and a later write
   * of the panel would refuse it as a change of someone else's. A change that
   * is not the panel's own still refuses it.
   */
  private async undoWrite(edit: TicketEdit, hash: string, written: number): Promise<WriteResult> {
    while (this.writing || this.attaching !== null || this.catchingUp !== null) {
      await settle(this.inFlight ?? this.attaching ?? this.catchingUp);
    }
    const { projectId, ticketKey } = this.deps;
    let expectedHash = hash;
    for (const later of this.ownWrites.slice(written)) if (later.from === expectedHash) expectedHash = later.to;
    this.writing = true;
    const run = editTicket({ projectId, ticketKey, expectedHash, edit });
    this.inFlight = run;
    try {
      const result = await run;
      this.wrote(expectedHash, result);
      return result;
    } finally {
      this.writing = false;
      this.inFlight = null;
    }
  }

  /** Queues checklist items; they go out in one edit as soon as no panel write is in flight. */
  addItems(texts: readonly string[]): void {
    this.queued.push(...texts);
    if (!this.writing) void this.flushQueue();
  }

  /** The texts still waiting to be added. */
  get waitingItems(): readonly string[] {
    return this.queued;
  }

  private async flushQueue(): Promise<void> {
    // Nothing is taken out of the queue while a conflict shows: the items stay until it is resolved.
    if (this.queued.length === 0 || this.writing || this.deps.state().conflict !== undefined) return;
    const texts = this.queued.splice(0);
    const sent = await this.send({ edit: { addChecklistItems: texts } });
    if (!sent && this.deps.state().conflict !== undefined) this.queued.unshift(...texts);
  }

  /**
   * Sends the held edit again over the file as it is now, once the re-read
   * the conflict started is in; a held title or description goes as the user
   * has it now. Once a description is written so, the editor closes as after
   * a save.
   */
  async keepMine(): Promise<boolean> {
    const held = this.deps.state().conflict;
    if (held === undefined || this.writing) return false;
    await settle(this.pendingReread);
    if (this.deps.state().conflict === undefined) return false;
    // Checklist additions refused with the file went back to the queue,
    // which sends them once the banner goes: sent here too, they would be
    // added twice.
    const rest: TicketEdit = { ...keptEdit(this.deps.state()) };
    delete rest.addChecklistItems;
    const edit = Object.keys(rest).length > 0 ? rest : undefined;
    if (edit === undefined) {
      this.deps.dispatch({ type: "clearConflict" });
      await this.flushQueue();
      return false;
    }
    const written = await this.send({ edit }, { resolvesConflict: true });
    if (written && edit.description !== undefined && this.deps.state().editing) {
      this.deps.dispatch({ type: "fields", fields: { editing: false } });
    }
    return written;
  }

  /** Drops the held edit and shows the file. */
  async reload(): Promise<void> {
    this.deps.dispatch({ type: "clearConflict" });
    this.deps.dispatch({ type: "fields", fields: { editing: false } });
    await this.read("open");
    await this.flushQueue();
  }

  /** Waits for every panel write and upload in flight. */
  private async idle(): Promise<void> {
    while (this.writing || this.attaching !== null) await settle(this.inFlight ?? this.attaching);
  }

  /** Uploads one file against the hash last read; resolves with the new attachment. */
  async upload(file: PendingFile): Promise<Attachment> {
    await this.idle();
    const { projectId, ticketKey } = this.deps;
    const detail = this.deps.state().detail;
    if (detail === undefined) {
      throw { code: "internal", message: `${ticketKey} has not been read yet`, recoverable: true } satisfies AppError;
    }
    this.writing = true;
    const run = (async () => {
      const answer = await attachPending(projectId, ticketKey, detail.contentHash, file);
      this.wrote(detail.contentHash, answer.written);
      this.deps.onWrite(answer.written);
      await this.read("attached").catch(() => undefined);
      return answer.attachment;
    })();
    this.attaching = run;
    try {
      return await run;
    } finally {
      this.writing = false;
      this.attaching = null;
      void this.flushQueue();
    }
  }

  /**
   * A write of its own command (re-attach, add a reference): only while no
   * conflict shows, after the panel is free. Refused over a changed file, it
   * holds nothing for "Keep mine": the command is not an edit to send again,
   * and a chosen file's token is spent. The toast says what did not happen
   * (`notDone`) and the file is read as it is now, so the user can do it again.
   */
  private async otherWrite(
    path: string,
    write: (hash: string) => Promise<WriteResult>,
    toast: (result: WriteResult) => string,
    notDone: string,
  ) {
    if (this.deps.state().conflict !== undefined) return;
    await this.idle();
    const detail = this.deps.state().detail;
    if (detail === undefined || this.deps.state().conflict !== undefined) return;
    this.writing = true;
    let reread: Promise<unknown> | undefined;
    const run = runWrite(
      {
        path,
        write: () => write(detail.contentHash),
        onWritten: (result) => {
          this.wrote(detail.contentHash, result);
          this.deps.onWrite(result);
        },
        toast,
        handles: (error) => {
          if (error.code !== "conflict") return false;
          this.writes.getState().raise({ message: `${conflictText(error)} ${notDone}`, tone: "danger" });
          reread = this.read("external");
          return true;
        },
      },
      this.writes,
    );
    this.inFlight = run;
    try {
      if ((await run) !== undefined) await this.read("local");
      else await reread;
    } finally {
      this.writing = false;
      this.inFlight = null;
    }
    await this.flushQueue();
  }

  reattach(file: string, name: string): Promise<void> {
    const { projectId, ticketKey } = this.deps;
    return this.otherWrite(
      `.tarnwick/tickets/${ticketKey}/ticket.md`,
      (hash) => reattachAttachment(projectId, ticketKey, file, hash),
      () => `${ticketKey} re-attached · ${name}`,
      `${name} was not re-attached. Re-attach it to try again.`,
    );
  }

  async addReference(): Promise<void> {
    const { projectId, ticketKey } = this.deps;
    let chosen;
    try {
      chosen = await chooseReference(ticketKey);
    } catch (rejection) {
      this.writes.getState().raise({ message: toAppError(rejection).message, tone: "danger" });
      return;
    }
    for (const file of chosen) {
      await this.otherWrite(
        `.tarnwick/tickets/${ticketKey}/ticket.md`,
        (hash) => addChosenReference(projectId, ticketKey, file.token, hash),
        () => `${ticketKey} referenced · ${file.name}`,
        `${file.name} was not added as a reference. Choose it again to add it.`,
      );
    }
  }
}

/** Whether an edit carries text the user typed into an editor that has closed. */
function carriesTypedText(edit: TicketEdit): boolean {
  return (
    edit.title !== undefined ||
    edit.description !== undefined ||
    edit.comment !== undefined ||
    edit.editComment !== undefined ||
    edit.editChecklistItem !== undefined
  );
}
