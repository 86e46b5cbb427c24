// The description editor: a plain text area for Markdown with a formatting
// toolbar, a preview of the rendered text (full mode, in the ticket panel),
// and uploads of pasted, dropped and chosen files. The write-only mode of the
// creation forms has neither tabs, preview nor footer, and holds its files
// until the ticket exists.
import { useEffect, useId, useRef, useState, type KeyboardEvent } from "react";
import { MarkdownView, type AttachmentScope } from "../../components/markdown";
import type { Attachment, ChosenFile } from "../../model/records";
import { FormattingToolbar } from "./formatting-toolbar";
import { DropLabel, UploadList } from "./upload-list";
import type { UploadFile } from "./uploads";
import { useUploadController } from "./use-upload-controller";
import { chordText } from "../../model/chords";

/** Where the editor's files go. */
export type EditorUploads = {
  /** The ticket the files are for (the provisional key while creating). */
  readonly ticketKey: string;
  /** Asks the native dialog for files; shows "Attach files" when given. Reports its own failures. */
  readonly chooseFiles?: () => Promise<ChosenFile[]>;
} & (
  | {
      /** Uploads one file to the ticket and gives the stored attachment. */
      readonly attach: (file: UploadFile) => Promise<Attachment>;
      readonly hold?: undefined;
    }
  | {
      /** Keeps the files until the ticket exists. */
      readonly hold: (files: UploadFile[]) => void;
      readonly attach?: undefined;
    }
);

interface EditorBase {
  /** The Markdown being edited. */
  readonly value: string;
  readonly onChange: (value: string) => void;
  /** Where pasted, dropped and chosen files go; without it files are not taken. */
  readonly uploads?: EditorUploads;
}

export type DescriptionEditorProps = EditorBase &
  (
    | {
        readonly mode: "full";
        /** The ticket's files, for the preview. */
        readonly scope: AttachmentScope;
        /** The caller allows saving (Save also waits for uploads). */
        readonly canSave: boolean;
        readonly onCancel: () => void;
        readonly onSave: () => void;
      }
    | {
        readonly mode: "writeOnly";
        /** The text area's placeholder. */
        readonly placeholder?: string;
      }
  );

type Tab = "write" | "preview";
const TABS: readonly { id: Tab; label: string }[] = [
  { id: "write", label: "Write" },
  { id: "preview", label: "Preview" },
];

export function DescriptionEditor(props: DescriptionEditorProps) {
  const { value, onChange, uploads } = props;
  const full = props.mode === "full";
  const [tab, setTab] = useState<Tab>("write");
  const field = useRef<HTMLTextAreaElement>(null);
  const tabButtons = useRef<(HTMLButtonElement | null)[]>([]);
  const id = useId();

  const controller = useUploadController({
    ticketKey: uploads?.ticketKey ?? "",
    field,
    value,
    onChange,
    onBeforeDrop: () => setTab("write"),
    ...(uploads?.attach ? { attach: uploads.attach } : { hold: uploads?.hold ?? (() => {}) }),
  });

  // The full editor opens ready to type, the caret after the text.
  useEffect(() => {
    if (!full) return;
    const area = field.current;
    if (!area) return;
    area.focus();
    area.setSelectionRange(area.value.length, area.value.length);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- only when the editor opens
  }, []);

  const canSave = full && props.canSave && !controller.pending;

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (!full) return;
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      props.onCancel();
    } else if (event.key === "Enter" && (event.metaKey || event.ctrlKey)) {
      event.preventDefault();
      event.stopPropagation();
      if (canSave) props.onSave();
    }
  };

  const chooseFiles = uploads?.chooseFiles;
  const attachFiles = chooseFiles
    ? () => {
        chooseFiles().then(
          (chosen) => controller.upload(chosen.map((file) => ({ kind: "chosen" as const, chosen: file }))),
          () => {},
        );
      }
    : undefined;

  const onTabKey = (event: KeyboardEvent<HTMLButtonElement>) => {
    const index = TABS.findIndex((entry) => entry.id === tab);
    const target =
      event.key === "ArrowRight" || event.key === "ArrowLeft"
        ? 1 - index
        : event.key === "Home"
          ? 0
          : event.key === "End"
            ? TABS.length - 1
            : undefined;
    if (target === undefined) return;
    event.preventDefault();
    setTab(TABS[target]!.id);
    tabButtons.current[target]?.focus();
  };

  const classes = ["description-editor"];
  if (controller.dragging) classes.push("drop-active");
  const previewing = full && tab === "preview";
  const dropTarget = uploads ? controller.dropTarget : {};
  return (
    <div className={classes.join(" ")} onKeyDown={onKeyDown} {...dropTarget}>
      {full ? (
        <div className="editor-tabs" role="tablist" aria-label="Description view">
          {TABS.map((entry, index) => (
            <button
              key={entry.id}
              ref={(element) => {
                tabButtons.current[index] = element;
              }}
              type="button"
              role="tab"
              id={`${id}-${entry.id}`}
              aria-selected={tab === entry.id}
              aria-controls={`${id}-${entry.id}-panel`}
              tabIndex={tab === entry.id ? 0 : -1}
              className={tab === entry.id ? "editor-tab active" : "editor-tab"}
              onClick={() => setTab(entry.id)}
              onKeyDown={onTabKey}
            >
              {entry.label}
            </button>
          ))}
        </div>
      ) : null}
      <FormattingToolbar
        field={field}
        value={value}
        onChange={onChange}
        disabled={previewing}
        onAttachFiles={attachFiles}
      />
      <div
        id={`${id}-write-panel`}
        className="editor-write"
        hidden={previewing}
        {...(full ? { role: "tabpanel", "aria-labelledby": `${id}-write` } : {})}
      >
        <textarea
          ref={field}
          className="editor-field"
          rows={8}
          aria-label="Description"
          placeholder={props.mode === "writeOnly" ? props.placeholder : undefined}
          value={value}
          onChange={(event) => onChange(event.target.value)}
          onPaste={uploads ? controller.onPaste : undefined}
        />
      </div>
      {previewing ? (
        <div id={`${id}-preview-panel`} role="tabpanel" aria-labelledby={`${id}-preview`} className="editor-preview">
          {value.trim() === "" ? (
            <p className="editor-empty">Nothing to preview yet.</p>
          ) : (
            <MarkdownView
              source={value}
              scope={props.scope}
              headingOffset={3}
              className="markdown description-preview"
            />
          )}
        </div>
      ) : null}
      {uploads ? (
        <>
          <UploadList rows={controller.rows} summary={controller.summary} onDismiss={controller.dismiss} />
          <DropLabel ticketKey={uploads.ticketKey} visible={controller.dragging} />
        </>
      ) : null}
      {full ? (
        <div className="editor-footer">
          <code>writes to ticket.md on save</code>
          <span className="editor-footer-actions">
            <button type="button" className="ghost small" onClick={props.onCancel}>
              Cancel <kbd className="kbd-chip">Esc</kbd>
            </button>
            <button type="button" className="primary small" disabled={!canSave} onClick={props.onSave}>
              Save <kbd className="kbd-chip">{chordText("↵")}</kbd>
            </button>
          </span>
        </div>
      ) : null}
    </div>
  );
}
