// The ticket panel's reads and writes: the host calls, made in the order the
// panel's sequence gives (panel-sequence.ts: one panel write at a time,
// typed text waiting its turn, checklist additions queued into one edit),
// and the promises of those who asked for them. Nothing keeps polling after
// the panel closes, and an edit already made still goes out.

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
import {
  INITIAL_SEQUENCE,
  answered,
  asked,
  bannerWent,
  closed,
  conflictHandedOver,
  itemsAdded,
  keepAsked,
  opened,
  pageWrote,
  readAnswered,
  readAsked,
  type Answer,
  type Call,
  type PanelSequence,
  type Shown,
  type Step,
  type Work,
} from "./panel-sequence";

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

/** A write of the panel's own command (re-attach, add a reference), over the hash last read. */
interface CommandWrite {
  path: string;
  write: (hash: string) => Promise<WriteResult>;
  toast: (result: WriteResult) => string;
  /** What the toast says did not happen, when the file changed under it. */
  notDone: string;
}

/** What was asked and is not over, by the number the sequence gave it. */
interface Ask {
  settle: (written: boolean) => void;
  change?: PanelEdit;
  apply?: SendOptions["apply"];
  file?: PendingFile;
  command?: CommandWrite;
  /** What an upload's host call gave. */
  attachment?: Attachment;
  error?: unknown;
  /** An Undo: its edit, and the promise of the write the toast runs. */
  undo?: { edit: TicketEdit; resolve: (result: WriteResult) => void; reject: (rejection: unknown) => void };
}

export class PanelController {
  /** The order of the panel's reads and writes (panel-sequence.ts). */
  private sequence: PanelSequence = INITIAL_SEQUENCE;
  /** The reads out, by the number the sequence gave them. */
  private reads = new Map<number, Promise<TicketDetail | undefined>>();
  private asks = new Map<number, Ask>();

  constructor(private deps: PanelDeps) {}

  update(deps: PanelDeps): void {
    this.deps = deps;
  }

  /** Drops the answers of reads still running: the panel has gone. */
  close(): void {
    this.sequence = closed(this.sequence);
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

  /** What the panel shows, for the sequence's rules. */
  private shown(): Shown {
    const detail = this.deps.state().detail;
    return { holding: this.holding, read: detail !== undefined, hash: detail?.contentHash };
  }

  /** Takes the sequence's next value and makes the calls it names, in order. */
  private apply(step: Step): void {
    this.sequence = step.sequence;
    for (const call of step.calls) this.make(call);
  }

  /** Asks the sequence for work; its promise is kept here until the sequence settles it. */
  private ask(step: Step & { id: number }, ask: Ask): void {
    this.asks.set(step.id, ask);
    this.apply(step);
  }

  private make(call: Call): void {
    switch (call.call) {
      case "read":
        this.reads.set(call.id, this.readFile(call.id, call.reason, call.sent));
        return;
      case "start":
        void this.start(call.work);
        return;
      case "settle":
        this.settled(call.id, call.written);
        return;
      case "refuse":
        this.deps.dispatch({ type: "clearOverrides" });
        this.settled(call.id, false);
        return;
      case "hold":
        this.holdBack(call.edit);
        this.settled(call.id, false);
        return;
      case "handOver":
        this.deps.dispatch({ type: "conflict", error: call.error, edit: call.edit });
        return;
      case "keep":
        void this.keep(call.id);
        return;
    }
  }

  private settled(id: number, written: boolean): void {
    const ask = this.asks.get(id);
    this.asks.delete(id);
    ask?.settle(written);
  }

  /** Reads the file; gives what was read, unless the panel has gone. */
  read(reason: ReadReason): Promise<TicketDetail | undefined> {
    const step = readAsked(this.sequence, reason);
    this.apply(step);
    return this.reads.get(step.id) ?? Promise.resolve(undefined);
  }

  /** Reads the file for the sequence, shows the answer unless the panel has gone, and hands it back. */
  private async readFile(id: number, reason: ReadReason, sent?: TicketEdit): Promise<TicketDetail | undefined> {
    const { projectId, ticketKey } = this.deps;
    let shown: TicketDetail | undefined;
    try {
      const detail = await readTicket(projectId, ticketKey);
      if (!this.sequence.closed) {
        this.deps.dispatch({ type: "read", detail, reason, sent });
        shown = detail;
      }
    } catch (rejection) {
      const error = toAppError(rejection);
      if (this.sequence.closed) {
        // The panel has gone: nothing to show.
      } else if (error.code === "ticket_not_found") this.deps.dispatch({ type: "missing", error });
      else this.deps.onError(error);
    }
    this.reads.delete(id);
    this.apply(readAnswered(this.sequence, id, this.shown()));
    return shown;
  }

  /**
   * A refused write of the panel: the banner holds the edit (the sequence
   * reads the file again). A refused description opens the editor again with
   * it, so the draft the banner keeps stays in view; a refused comment stays
   * with the banner, and the composer is left to whatever is typed next.
   */
  private handles(error: AppError, edit: TicketEdit): boolean {
    if (error.code !== "conflict") return false;
    this.deps.dispatch({ type: "conflict", error, edit, refused: true });
    if (edit.description !== undefined) {
      this.deps.dispatch({ type: "fields", fields: { editing: true, descriptionDraft: edit.description } });
    }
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
    if (row.key === this.deps.ticketKey) this.apply(pageWrote(this.sequence, row.contentHash, this.shown()));
  }

  /** The first read of the panel; a conflict handed over waits for it, since that read clears the banner. */
  open(): Promise<TicketDetail | undefined> {
    // A remount (development's double effects) opens the same panel again.
    const step = opened(this.sequence);
    this.apply(step);
    return this.reads.get(step.sequence.opening ?? 0) ?? Promise.resolve(undefined);
  }

  /** Takes a conflict from elsewhere (a view's refused write) into the banner, and reads the file as it is now. */
  holdConflict(error: AppError, edit: TicketEdit): void {
    this.apply(conflictHandedOver(this.sequence, error, edit));
  }

  /**
   * Sends one edit; resolves whether it was written. One panel write goes at
   * a time: a toggle or pick made while another is in flight is not sent
   * (its control shows it was not taken), but typed text waits its turn, as
   * the editor it came from has closed and dropping it would lose what was
   * typed. A conflict the write before it raised holds it back, with the
   * banner (see `holdBack`).
   */
  send(change: PanelEdit, options: SendOptions = {}): Promise<boolean> {
    const { resolvesConflict } = options;
    return new Promise((resolve) =>
      this.ask(asked(this.sequence, { kind: "edit", edit: change.edit, resolvesConflict }, this.shown()), {
        settle: resolve,
        change,
        apply: options.apply,
      }),
    );
  }

  /** Makes the host call of the work the sequence gave the turn to. */
  private async start(work: Work): Promise<void> {
    const ask = this.asks.get(work.id);
    if (work.kind === "undo") {
      // Its answer is the toast's write, which reports it back (see inverseOp).
      const { projectId, ticketKey } = this.deps;
      const undo = ask?.undo;
      editTicket({ projectId, ticketKey, expectedHash: work.over, edit: undo?.edit ?? {} }).then(
        undo?.resolve,
        undo?.reject,
      );
      return;
    }
    const detail = this.deps.state().detail;
    if (detail === undefined) {
      this.apply(answered(this.sequence, work.id, "failed", this.shown()));
      return;
    }
    if (work.kind === "upload") return this.attach(work.id, detail, ask);
    let refused = false;
    const op =
      work.kind === "edit"
        ? this.editOp(work.id, detail, work.edit, ask)
        : this.commandOp(detail, ask?.command as CommandWrite);
    const result = await runWrite(
      {
        ...op,
        handles: (error) => {
          refused = op.handles?.(error) === true;
          return refused;
        },
      },
      this.writes,
    );
    const how: Answer = result !== undefined ? "written" : refused ? "refused" : "failed";
    this.apply(answered(this.sequence, work.id, how, this.shown(), result?.ticket.contentHash));
  }

  private async attach(id: number, detail: TicketDetail, ask?: Ask): Promise<void> {
    const { projectId, ticketKey } = this.deps;
    try {
      const answer = await attachPending(projectId, ticketKey, detail.contentHash, ask?.file as PendingFile);
      this.deps.onWrite(answer.written);
      if (ask !== undefined) ask.attachment = answer.attachment;
      this.apply(answered(this.sequence, id, "written", this.shown(), answer.written.ticket.contentHash));
    } catch (rejection) {
      if (ask !== undefined) ask.error = rejection;
      this.apply(answered(this.sequence, id, "failed", this.shown()));
    }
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

  private editOp(id: number, detail: TicketDetail, edit: TicketEdit, ask?: Ask): WriteOp {
    const { projectId, ticketKey } = this.deps;
    const change = ask?.change;
    const inverse = change?.inverse;
    return {
      path: detail.relativePath,
      apply: ask?.apply,
      write: () => editTicket({ projectId, ticketKey, expectedHash: detail.contentHash, edit }),
      onWritten: (result) => {
        this.deps.onWrite(result);
        this.deps.dispatch({ type: "clearConflict" });
      },
      toast: () => change?.toast,
      undo:
        change === undefined || inverse === undefined
          ? undefined
          : (result) => this.inverseOp(id, change, inverse, result),
      handles: (error) => this.handles(error, edit),
    };
  }

  /**
   * The toast's Undo of the panel's write `of`. Its host call waits for the
   * panel's turn (the sequence gives it, with the hash to go over); its
   * answer comes back through the toast's write, which tells the sequence.
   */
  private inverseOp(of: number, change: PanelEdit, inverse: TicketEdit, answer: WriteResult): WriteOp {
    let id = 0;
    const report = (how: Answer, left?: string) => this.apply(answered(this.sequence, id, how, this.shown(), left));
    return {
      path: answer.ticket.relativePath,
      write: () =>
        new Promise<WriteResult>((resolve, reject) => {
          const step = asked(this.sequence, { kind: "undo", of, over: answer.ticket.contentHash }, this.shown());
          id = step.id;
          this.ask(step, { settle: () => undefined, undo: { edit: inverse, resolve, reject } });
        }),
      onWritten: (result) => {
        try {
          this.deps.onWrite(result);
        } finally {
          report("written", result.ticket.contentHash);
        }
      },
      toast: () => change.inverseToast ?? `${this.deps.ticketKey} restored`,
      handles: (error) => {
        let refused = false;
        try {
          refused = this.handles(error, inverse);
        } finally {
          report(refused ? "refused" : "failed");
        }
        return refused;
      },
    };
  }

  /** Queues checklist items; they go out in one edit as soon as no panel write is in flight and no banner shows. */
  addItems(texts: readonly string[]): void {
    this.apply(itemsAdded(this.sequence, texts, this.shown()));
  }

  /** The texts still waiting to be added. */
  get waitingItems(): readonly string[] {
    return this.sequence.queued;
  }

  /**
   * Sends the held edit again over the file as it is now, once the re-read
   * the conflict started is in; a held title or description goes as the user
   * has it now. Once a description is written so, the editor closes as after
   * a save.
   */
  keepMine(): Promise<boolean> {
    return new Promise((resolve) => this.ask(keepAsked(this.sequence, this.shown()), { settle: resolve }));
  }

  private async keep(id: number): Promise<void> {
    const ask = this.asks.get(id);
    this.asks.delete(id);
    const done = (written: boolean) => ask?.settle(written);
    if (this.deps.state().conflict === undefined) return done(false);
    // Checklist additions refused with the file went back to the queue,
    // which sends them once the banner goes: sent here too, they would be
    // added twice.
    const rest: TicketEdit = { ...keptEdit(this.deps.state()) };
    delete rest.addChecklistItems;
    if (Object.keys(rest).length === 0) {
      this.deps.dispatch({ type: "clearConflict" });
      this.apply(bannerWent(this.sequence, this.shown()));
      return done(false);
    }
    const written = await this.send({ edit: rest }, { resolvesConflict: true });
    if (written && rest.description !== undefined && this.deps.state().editing) {
      this.deps.dispatch({ type: "fields", fields: { editing: false } });
    }
    done(written);
  }

  /** Drops the held edit and shows the file; what is typed in the composer and the add field stays. */
  async reload(): Promise<void> {
    this.deps.dispatch({ type: "clearConflict" });
    this.deps.dispatch({ type: "fields", fields: { editing: false } });
    await this.read("reload");
  }

  /** Uploads one file against the hash last read, in the panel's turn; resolves with the new attachment. */
  upload(file: PendingFile): Promise<Attachment> {
    return new Promise((resolve, reject) => {
      const ask: Ask = {
        file,
        settle: (written) => {
          if (written && ask.attachment !== undefined) resolve(ask.attachment);
          else reject(ask.error ?? this.notRead());
        },
      };
      this.ask(asked(this.sequence, { kind: "upload" }, this.shown()), ask);
    });
  }

  private notRead(): AppError {
    return { code: "internal", message: `${this.deps.ticketKey} has not been read yet`, recoverable: true };
  }

  /**
   * A write of its own command (re-attach, add a reference): only while no
   * conflict shows, in the panel's turn. Refused over a changed file, it
   * holds nothing for "Keep mine": the command is not an edit to send again,
   * and a chosen file's token is spent. The toast says what did not happen
   * (`notDone`) and the file is read as it is now, so the user can do it again.
   */
  private otherWrite(command: CommandWrite): Promise<void> {
    return new Promise((resolve) =>
      this.ask(asked(this.sequence, { kind: "command" }, this.shown()), { settle: () => resolve(), command }),
    );
  }

  private commandOp(detail: TicketDetail, command: CommandWrite): WriteOp {
    return {
      path: command.path,
      write: () => command.write(detail.contentHash),
      onWritten: (result) => this.deps.onWrite(result),
      toast: command.toast,
      handles: (error) => {
        if (error.code !== "conflict") return false;
        this.writes.getState().raise({ message: `${conflictText(error)} ${command.notDone}`, tone: "danger" });
        return true;
      },
    };
  }

  reattach(file: string, name: string): Promise<void> {
    const { projectId, ticketKey } = this.deps;
    return this.otherWrite({
      path: `.tarnwick/tickets/${ticketKey}/ticket.md`,
      write: (hash) => reattachAttachment(projectId, ticketKey, file, hash),
      toast: () => `${ticketKey} re-attached · ${name}`,
      notDone: `${name} was not re-attached. Re-attach it to try again.`,
    });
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
      await this.otherWrite({
        path: `.tarnwick/tickets/${ticketKey}/ticket.md`,
        write: (hash) => addChosenReference(projectId, ticketKey, file.token, hash),
        toast: () => `${ticketKey} referenced · ${file.name}`,
        notDone: `${file.name} was not added as a reference. Choose it again to add it.`,
      });
    }
  }
}
