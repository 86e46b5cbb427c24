// Uploads of pasted, dropped and chosen files into a text field. Each file
// gets a placeholder in the text at once; the files then go up one after
// another (every batch joins one queue), and each answer turns its
// placeholder into a link to the stored file or removes it again. Without a
// ticket to attach to (while one is being created), the files are held
// instead and nothing is inserted. The queue's rules are upload-queue.ts;
// this hook holds it, sends the files and puts the changes into the field.
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useReducer,
  useRef,
  useState,
  type ClipboardEvent,
  type DragEvent,
  type RefObject,
} from "react";
import type { Attachment } from "../../model/records";
import {
  answer,
  dismiss as dismissRow,
  emptyQueue,
  enqueue,
  holdFiles,
  next,
  retarget,
  textChanged,
  type UploadAnswer,
  type UploadQueue,
} from "./upload-queue";
import { shiftedPosition, type PageFile, type TextChange, type UploadFile, type UploadRow } from "./uploads";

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

function carriesFiles(event: DragEvent<HTMLElement>): boolean {
  return Array.from(event.dataTransfer?.types ?? []).includes("Files");
}

export function pageFiles(list: FileList | readonly File[] | null | undefined): UploadFile[] {
  return Array.from(list ?? [], (file: PageFile) => ({ kind: "bytes" as const, file }));
}

/**
 * The files a paste carries, in `files` or as clipboard items of kind
 * "file"; a file without a name takes the one a browser gives it, "image"
 * with the extension of its media type.
 */
export function pastedFiles(data: DataTransfer | null | undefined): UploadFile[] {
  if (data == null) return [];
  const listed = pageFiles(data.files);
  if (listed.length > 0) return listed;
  const items = Array.from(data.items ?? [])
    .filter((item) => item.kind === "file")
    .map((item) => item.getAsFile())
    .filter((file): file is File => file !== null)
    .map(named);
  return pageFiles(items);
}

function named(file: File | Blob): File {
  if (file instanceof File && file.name !== "") return file;
  return new File([file], `image.${extensionOf(file.type)}`, { type: file.type });
}

/**
 * The images of a paste that carried neither files nor text. WebKitGTK hands
 * the paste event nothing of an image another program put on the clipboard
 * (a copied screenshot, say): no files, no items. The clipboard itself, read
 * while the paste is the person's own gesture, gives it.
 */
export async function clipboardImages(clipboard: Pick<Clipboard, "read"> | undefined): Promise<UploadFile[]> {
  if (clipboard?.read === undefined) return [];
  try {
    const files: File[] = [];
    for (const item of await clipboard.read()) {
      const type = item.types.find((candidate) => candidate.startsWith("image/"));
      if (type !== undefined) files.push(named(await item.getType(type)));
    }
    return pageFiles(files);
  } catch {
    // Refused or gone: the paste held nothing to take.
    return [];
  }
}

function extensionOf(mediaType: string): string {
  const subtype = /^[a-z]+\/([a-z0-9.+-]+)$/i.exec(mediaType)?.[1]?.toLowerCase() ?? "bin";
  return subtype === "jpeg" ? "jpg" : subtype.replace(/\+.*$/, "");
}

export function useUploadController(props: UploadControllerProps): UploadController {
  const [dragging, setDragging] = useState(false);
  const [, render] = useReducer((count: number) => count + 1, 0);

  const latest = useRef(props);
  latest.current = props;
  const queue = useRef<UploadQueue>(emptyQueue(props.ticketKey));
  // The text as this controller last saw or wrote it; answers edit this, not a stale render's value.
  const text = useRef(props.value);
  const written = useRef<string | undefined>(undefined);
  const selectionAfterWrite = useRef<{ start: number; end: number } | undefined>(undefined);
  const mounted = useRef(true);

  const commit = useCallback((next: UploadQueue) => {
    if (next === queue.current) return;
    queue.current = next;
    if (mounted.current) render();
  }, []);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // A text that changed from outside (typing, a reset, a re-read) retires the rows that are done.
  useEffect(() => {
    if (props.value !== written.current) commit(textChanged(queue.current));
    text.current = props.value;
    written.current = undefined;
  }, [props.value, commit]);

  useLayoutEffect(() => {
    const selection = selectionAfterWrite.current;
    const field = props.field.current;
    selectionAfterWrite.current = undefined;
    if (selection && field && field.ownerDocument.activeElement === field) {
      field.setSelectionRange(selection.start, selection.end);
    }
  });

  useEffect(() => commit(retarget(queue.current, props.ticketKey)), [props.ticketKey, commit]);

  const write = useCallback((value: string, selection: { start: number; end: number } | undefined) => {
    text.current = value;
    written.current = value;
    selectionAfterWrite.current = selection;
    latest.current.onChange(value);
  }, []);

  /** Applies an answer's change, keeping a focused field's selection where it was relative to the text. */
  const applyChange = useCallback(
    (change: TextChange | undefined) => {
      if (!change || !mounted.current) return;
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

  // Sends the queued files one after another; a call while one is on its way returns at once.
  const run = useCallback(async () => {
    for (;;) {
      const step = next(queue.current, text.current);
      commit(step.queue);
      step.changes.forEach(applyChange);
      const job = step.send;
      if (!job) return;
      const { attach } = latest.current;
      let outcome: UploadAnswer | undefined;
      if (attach) {
        try {
          outcome = { attachment: await attach(job.file) };
        } catch (error) {
          outcome = { error };
        }
      }
      const answered = answer(queue.current, job, outcome, text.current);
      commit(answered.queue);
      applyChange(answered.change);
    }
  }, [applyChange, commit]);

  const upload = useCallback(
    (files: readonly UploadFile[]) => {
      if (files.length === 0) return;
      const { hold, field } = latest.current;
      if (hold) {
        const held = holdFiles(queue.current, files);
        commit(held.queue);
        if (held.kept.length > 0) hold(held.kept);
        return;
      }
      const queued = enqueue(queue.current, files);
      const value = text.current;
      const area = field.current;
      const start = area ? Math.min(area.selectionStart, value.length) : value.length;
      const end = area ? Math.min(Math.max(area.selectionEnd, start), value.length) : value.length;
      const caret = start + queued.inserted.length;
      write(value.slice(0, start) + queued.inserted + value.slice(end), { start: caret, end: caret });
      commit(queued.queue);
      void run();
    },
    [commit, run, write],
  );

  const dismiss = useCallback(
    (id: string) => {
      commit(dismissRow(queue.current, id));
      // The pressed button goes with its row: the focus goes back to the field, not to the page, so
      // the form's keys (⌘↵, Escape) still reach it.
      latest.current.field.current?.focus();
    },
    [commit],
  );

  const onPaste = useCallback(
    (event: ClipboardEvent<HTMLElement>) => {
      const files = pastedFiles(event.clipboardData);
      if (files.length > 0) {
        event.preventDefault();
        upload(files);
      } else if ((event.clipboardData?.getData("text/plain") ?? "") === "") {
        void clipboardImages(globalThis.navigator?.clipboard).then((images) => {
          if (images.length > 0) upload(images);
        });
      }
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

  const { rows, summary } = queue.current;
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
