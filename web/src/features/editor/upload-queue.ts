// The queue of uploads into one text field, as a value: files join it in
// batches, go up one at a time in the order they came, and each answer says
// how the text changes (the placeholder becomes the link, or goes) and what
// the upload list shows. Changing the ticket forgets what was queued for the
// old one; an answer for it that is still on its way then changes nothing.
// The hook (use-upload-controller.ts) keeps the value, sends the files and
// applies the text changes at the field.
import { toAppError } from "../../host/errors";
import type { Attachment } from "../../model/records";
import {
  ATTACHMENT_LIMIT,
  isImageUpload,
  linkFor,
  placeholderFor,
  refusedRow,
  removePlaceholder,
  replacePlaceholder,
  summaryText,
  tooLargeError,
  uploadName,
  uploadSize,
  type TextChange,
  type UploadFile,
  type UploadRow,
} from "./uploads";

export interface UploadJob {
  readonly rowId: string;
  readonly file: UploadFile;
  readonly placeholder: string;
  readonly ticketKey: string;
  readonly batch: number;
}

interface Batch {
  readonly id: number;
  readonly total: number;
  readonly attached: number;
  readonly settled: number;
}

export interface UploadQueue {
  /** The ticket the files go to. */
  readonly ticketKey: string;
  /** The jobs not sent yet, in order. */
  readonly waiting: readonly UploadJob[];
  /** The job whose answer is awaited; none is sent meanwhile. */
  readonly sending: UploadJob | undefined;
  /** The upload list's rows. */
  readonly rows: readonly UploadRow[];
  /** The outcome of the last batch of several files. */
  readonly summary: string;
  readonly batches: readonly Batch[];
  readonly nextId: number;
}

/** What came of a sent file: the stored attachment, or why it was refused. */
export type UploadAnswer = { readonly attachment: Attachment } | { readonly error: unknown };

export function emptyQueue(ticketKey: string): UploadQueue {
  return { ticketKey, waiting: [], sending: undefined, rows: [], summary: "", batches: [], nextId: 1 };
}

function pendingRow(id: string, file: UploadFile): UploadRow {
  return { id, name: uploadName(file), state: "pending", size: uploadSize(file) };
}

function withoutDone(rows: readonly UploadRow[]): readonly UploadRow[] {
  return rows.some((row) => row.state === "done") ? rows.filter((row) => row.state !== "done") : rows;
}

/**
 * A batch of files joins the queue: each gets a pending row and a placeholder, which `inserted` holds (one a
 * line) for the field to put at its selection. The done rows go.
 */
export function enqueue(queue: UploadQueue, files: readonly UploadFile[]): { queue: UploadQueue; inserted: string } {
  if (files.length === 0) return { queue, inserted: "" };
  const batch = queue.nextId;
  const jobs = files.map((file, index) => ({
    rowId: `upload-${queue.nextId + 1 + index}`,
    file,
    placeholder: placeholderFor(uploadName(file), isImageUpload(file)),
    ticketKey: queue.ticketKey,
    batch,
  }));
  return {
    queue: {
      ...queue,
      waiting: [...queue.waiting, ...jobs],
      rows: [...withoutDone(queue.rows), ...jobs.map((job) => pendingRow(job.rowId, job.file))],
      summary: "",
      batches: [...queue.batches, { id: batch, total: files.length, attached: 0, settled: 0 }],
      nextId: queue.nextId + 1 + files.length,
    },
    inserted: jobs.map((job) => job.placeholder).join("\n"),
  };
}

/**
 * Without a ticket yet: the files within the limit are to be held, the others are refused rows. The done rows
 * go.
 */
export function holdFiles(
  queue: UploadQueue,
  files: readonly UploadFile[],
): { queue: UploadQueue; kept: UploadFile[] } {
  const kept: UploadFile[] = [];
  const refused: UploadRow[] = [];
  let nextId = queue.nextId;
  for (const file of files) {
    const name = uploadName(file);
    const size = uploadSize(file);
    if (size <= ATTACHMENT_LIMIT) kept.push(file);
    else refused.push(refusedRow(pendingRow(`upload-${nextId++}`, file), tooLargeError(name, size), queue.ticketKey));
  }
  return { queue: { ...queue, rows: [...withoutDone(queue.rows), ...refused], nextId }, kept };
}

function settled(queue: UploadQueue, job: UploadJob, attached: boolean): UploadQueue {
  const batch = queue.batches.find((candidate) => candidate.id === job.batch);
  if (!batch) return queue;
  const now = { ...batch, settled: batch.settled + 1, attached: batch.attached + (attached ? 1 : 0) };
  if (now.settled < now.total) {
    return { ...queue, batches: queue.batches.map((candidate) => (candidate === batch ? now : candidate)) };
  }
  return {
    ...queue,
    batches: queue.batches.filter((candidate) => candidate !== batch),
    summary: now.total > 1 ? summaryText(now.attached, now.total) : queue.summary,
  };
}

function refused(queue: UploadQueue, job: UploadJob, error: unknown, text: string) {
  const appError = toAppError(error);
  return {
    queue: settled(
      {
        ...queue,
        rows: queue.rows.map((row) => (row.id === job.rowId ? refusedRow(row, appError, job.ticketKey) : row)),
      },
      job,
      false,
    ),
    change: removePlaceholder(text, job.placeholder),
  };
}

/**
 * The next file to send, unless one is on its way. A file over the limit is refused on the spot (its
 * placeholder leaves `text`, in `changes`, one after another) and the one after it is looked at.
 */
export function next(
  queue: UploadQueue,
  text: string,
): { queue: UploadQueue; send: UploadJob | undefined; changes: TextChange[] } {
  const changes: TextChange[] = [];
  let current = queue;
  let value = text;
  while (current.sending === undefined) {
    const [job, ...rest] = current.waiting;
    if (!job) break;
    current = { ...current, waiting: rest };
    const size = uploadSize(job.file);
    if (size <= ATTACHMENT_LIMIT) return { queue: { ...current, sending: job }, send: job, changes };
    const outcome = refused(current, job, tooLargeError(uploadName(job.file), size), value);
    current = outcome.queue;
    if (outcome.change) {
      changes.push(outcome.change);
      value = outcome.change.value;
    }
  }
  return { queue: current, send: undefined, changes };
}

/**
 * The answer for the sent job, against the field's `text`. Without an answer (nothing could send it) the job
 * is dropped; an answer for a ticket no longer the queue's changes nothing.
 */
export function answer(
  queue: UploadQueue,
  job: UploadJob,
  outcome: UploadAnswer | undefined,
  text: string,
): { queue: UploadQueue; change: TextChange | undefined } {
  const done = queue.sending === job ? { ...queue, sending: undefined } : queue;
  if (!outcome || job.ticketKey !== queue.ticketKey) return { queue: done, change: undefined };
  if ("error" in outcome) return refused(done, job, outcome.error, text);
  const name = uploadName(job.file);
  const { attachment } = outcome;
  const link = linkFor(name, attachment.file, attachment.mediaType.startsWith("image/"));
  return {
    queue: settled(
      { ...done, rows: done.rows.map((row) => (row.id === job.rowId ? { ...row, state: "done" as const } : row)) },
      job,
      true,
    ),
    change: replacePlaceholder(text, job.placeholder, link),
  };
}

/** Another ticket: what was queued, the rows and the summary go; a job on its way is still awaited. */
export function retarget(queue: UploadQueue, ticketKey: string): UploadQueue {
  if (ticketKey === queue.ticketKey) return queue;
  return { ...emptyQueue(ticketKey), sending: queue.sending, nextId: queue.nextId };
}

/** The text changed from outside (typing, a reset, a re-read): the done rows go. */
export function textChanged(queue: UploadQueue): UploadQueue {
  const rows = withoutDone(queue.rows);
  return rows === queue.rows ? queue : { ...queue, rows };
}

export function dismiss(queue: UploadQueue, id: string): UploadQueue {
  return { ...queue, rows: queue.rows.filter((row) => row.id !== id) };
}
