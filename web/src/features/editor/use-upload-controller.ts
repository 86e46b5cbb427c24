// Uploads of pasted, dropped and chosen files into a text field. Each file
// gets a placeholder in the text at once; the files then go up one after
// another (every batch joins one queue), and each answer turns its
// placeholder into a link to the stored file or removes it again. Without a
// ticket to attach to (while one is being created), the files are held
// instead and nothing is inserted.
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type ClipboardEvent,
  type DragEvent,
  type RefObject,
} from "react";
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
  shiftedPosition,
  summaryText,
  tooLargeError,
  uploadName,
  uploadSize,
  type PageFile,
  type TextChange,
  type UploadFile,
  type UploadRow,
} from "./uploads";

interface ControllerBase {
  /** The ticket the files go to; a new key skips what is still queued for the old one. */
  readonly ticketKey: string;
  /** The text area the placeholders go into, at its selection. */
  readonly field: RefObject<HTMLTextAreaElement | null>;
  /** The field's text. */
  readonly value: string;
  /** Called with the text after a placeholder is inserted, replaced or removed. */
  readonly onChange: (value: string) => void;
  /** Runs before dropped files are taken (the editor switches to Write). */
  readonly onBeforeDrop?: () => void;
}

export type UploadControllerProps = ControllerBase &
  (
    | {
        /** Uploads one file to the ticket and gives the stored attachment; a rejection refuses the file. */
        readonly attach: (file: UploadFile) => Promise<Attachment>;
        readonly hold?: undefined;
      }
    | {
        /** Keeps files within the limit until the ticket exists; nothing goes into the text. */
        readonly hold: (files: UploadFile[]) => void;
        readonly attach?: undefined;
      }
  );

export interface UploadController {
  /** The upload list's rows. */
  readonly rows: readonly UploadRow[];
  /** The outcome of the last batch of several files, for a polite live region. */
  readonly summary: string;
  /** Some file is still uploading: saving waits. */
  readonly pending: boolean;
  /** Files are being dragged over the field. */
  readonly dragging: boolean;
  readonly upload: (files: readonly UploadFile[]) => void;
  readonly dismiss: (id: string) => void;
  readonly onPaste: (event: ClipboardEvent<HTMLElement>) => void;
  /** Handlers for the element files may be dropped on. */
  readonly dropTarget: {
    readonly onDragEnter: (event: DragEvent<HTMLElement>) => void;
    readonly onDragOver: (event: DragEvent<HTMLElement>) => void;
    readonly onDragLeave: (event: DragEvent<HTMLElement>) => void;
    readonly onDrop: (event: DragEvent<HTMLElement>) => void;
  };
}

interface Batch {
  total: number;
  attached: number;
  settled: number;
}

interface Job {
  readonly rowId: string;
  readonly file: UploadFile;
  readonly placeholder: string;
  readonly ticketKey: string;
  readonly batch: Batch;
}

let nextRowId = 1;

function carriesFiles(event: DragEvent<HTMLElement>): boolean {
  return Array.from(event.dataTransfer?.types ?? []).includes("Files");
}

export function pageFiles(list: FileList | readonly File[] | null | undefined): UploadFile[] {
  return Array.from(list ?? [], (file: PageFile) => ({ kind: "bytes" as const, file }));
}

export function useUploadController(props: UploadControllerProps): UploadController {
  const [rows, setRows] = useState<readonly UploadRow[]>([]);
  const [summary, setSummary] = useState("");
  const [dragging, setDragging] = useState(false);

  const latest = useRef(props);
  latest.current = props;
  // The text as this controller last saw or wrote it; answers edit this, not a stale render's value.
  const text = useRef(props.value);
  const written = useRef<string | undefined>(undefined);
  const selectionAfterWrite = useRef<{ start: number; end: number } | undefined>(undefined);
  const queue = useRef<Job[]>([]);
  const running = useRef(false);
  const mounted = useRef(true);
  const currentKey = useRef(props.ticketKey);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // A text that changed from outside (typing, a reset, a re-read) retires the rows that are done.
  useEffect(() => {
    if (props.value !== written.current) {
      setRows((current) =>
        current.some((row) => row.state === "done") ? current.filter((row) => row.state !== "done") : current,
      );
    }
    text.current = props.value;
    written.current = undefined;
  }, [props.value]);

  useLayoutEffect(() => {
    const selection = selectionAfterWrite.current;
    const field = props.field.current;
    selectionAfterWrite.current = undefined;
    if (selection && field && field.ownerDocument.activeElement === field) {
      field.setSelectionRange(selection.start, selection.end);
    }
  });

  useEffect(() => {
    if (currentKey.current === props.ticketKey) return;
    currentKey.current = props.ticketKey;
    queue.current = [];
    setRows([]);
    setSummary("");
  }, [props.ticketKey]);

  const write = useCallback((value: string, selection: { start: number; end: number } | undefined) => {
    text.current = value;
    written.current = value;
    selectionAfterWrite.current = selection;
    latest.current.onChange(value);
  }, []);

  /** Applies an answer's change, keeping a focused field's selection where it was relative to the text. */
  const applyChange = useCallback(
    (change: TextChange | undefined) => {
      if (!change) return;
      const field = latest.current.field.current;
      const focused = field !== null && field.ownerDocument.activeElement === field;
      const selection = focused
        ? {
            start: shiftedPosition(field.selectionStart, change.at, change.removed, change.inserted),
            end: shiftedPosition(field.selectionEnd, change.at, change.removed, change.inserted),
          }
        : undefined;
      write(change.value, selection);
    },
    [write],
  );

  const updateRow = useCallback((id: string, update: (row: UploadRow) => UploadRow) => {
    setRows((current) => current.map((row) => (row.id === id ? update(row) : row)));
  }, []);

  const settle = useCallback((job: Job, attached: boolean) => {
    job.batch.settled += 1;
    if (attached) job.batch.attached += 1;
    if (job.batch.total > 1 && job.batch.settled === job.batch.total) {
      setSummary(summaryText(job.batch.attached, job.batch.total));
    }
  }, []);

  const run = useCallback(async () => {
    if (running.current) return;
    running.current = true;
    try {
      for (let job = queue.current.shift(); job; job = queue.current.shift()) {
        const stale = () => job!.ticketKey !== currentKey.current;
        if (stale()) continue;
        const { attach } = latest.current;
        const name = uploadName(job.file);
        const size = uploadSize(job.file);
        let outcome: { attachment: Attachment } | { error: unknown };
        if (size > ATTACHMENT_LIMIT) outcome = { error: tooLargeError(name, size) };
        else if (!attach) continue;
        else {
          try {
            outcome = { attachment: await attach(job.file) };
          } catch (error) {
            outcome = { error };
          }
        }
        if (stale()) continue;
        if ("attachment" in outcome) {
          const { attachment } = outcome;
          if (mounted.current) {
            const image = attachment.mediaType.startsWith("image/");
            applyChange(replacePlaceholder(text.current, job.placeholder, linkFor(name, attachment.file, image)));
            updateRow(job.rowId, (row) => ({ ...row, state: "done" }));
          }
          settle(job, true);
        } else {
          const error = toAppError(outcome.error);
          if (mounted.current) {
            applyChange(removePlaceholder(text.current, job.placeholder));
            updateRow(job.rowId, (row) => refusedRow(row, error, job!.ticketKey));
          }
          settle(job, false);
        }
      }
    } finally {
      running.current = false;
    }
  }, [applyChange, settle, updateRow]);

  const upload = useCallback(
    (files: readonly UploadFile[]) => {
      if (files.length === 0) return;
      const { hold, ticketKey, field } = latest.current;
      if (hold) {
        const refused: UploadRow[] = [];
        const kept: UploadFile[] = [];
        for (const file of files) {
          const name = uploadName(file);
          const size = uploadSize(file);
          if (size <= ATTACHMENT_LIMIT) kept.push(file);
          else refused.push(refusedRow(row(name, size), tooLargeError(name, size), ticketKey));
        }
        setRows((current) => [...current.filter((row) => row.state !== "done"), ...refused]);
        if (kept.length > 0) hold(kept);
        return;
      }
      const batch: Batch = { total: files.length, attached: 0, settled: 0 };
      const jobs = files.map((file) => {
        const name = uploadName(file);
        return {
          rowId: `upload-${nextRowId++}`,
          file,
          placeholder: placeholderFor(name, isImageUpload(file)),
          ticketKey,
          batch,
        };
      });
      const inserted = jobs.map((job) => job.placeholder).join("\n");
      const value = text.current;
      const area = field.current;
      const start = area ? Math.min(area.selectionStart, value.length) : value.length;
      const end = area ? Math.min(Math.max(area.selectionEnd, start), value.length) : value.length;
      const caret = start + inserted.length;
      write(value.slice(0, start) + inserted + value.slice(end), { start: caret, end: caret });
      setRows((current) => [
        ...current.filter((row) => row.state !== "done"),
        ...jobs.map((job) => ({ ...row(uploadName(job.file), uploadSize(job.file)), id: job.rowId })),
      ]);
      setSummary("");
      queue.current.push(...jobs);
      void run();
    },
    [run, write],
  );

  const dismiss = useCallback((id: string) => {
    setRows((current) => current.filter((row) => row.id !== id));
    // The pressed button goes with its row: the focus goes back to the field, not to the page, so
    // the form's keys (⌘↵, Escape) still reach it.
    latest.current.field.current?.focus();
  }, []);

  const onPaste = useCallback(
    (event: ClipboardEvent<HTMLElement>) => {
      const files = pageFiles(event.clipboardData?.files);
      if (files.length === 0) return;
      event.preventDefault();
      upload(files);
    },
    [upload],
  );

  const onDragOver = useCallback((event: DragEvent<HTMLElement>) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = "copy";
    setDragging(true);
  }, []);
  const onDragLeave = useCallback((event: DragEvent<HTMLElement>) => {
    const to = event.relatedTarget;
    if (to instanceof Node && event.currentTarget.contains(to)) return;
    setDragging(false);
  }, []);
  const onDrop = useCallback(
    (event: DragEvent<HTMLElement>) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      setDragging(false);
      latest.current.onBeforeDrop?.();
      upload(pageFiles(event.dataTransfer.files));
    },
    [upload],
  );

  return {
    rows,
    summary,
    pending: rows.some((row) => row.state === "pending"),
    dragging,
    upload,
    dismiss,
    onPaste,
    dropTarget: { onDragEnter: onDragOver, onDragOver, onDragLeave, onDrop },
  };
}

function row(name: string, size: number): UploadRow {
  return { id: `upload-${nextRowId++}`, name, state: "pending", size };
}
