// The row of formatting buttons over a Markdown field (the description
// editor's and the comment composer's). One tab stop: the arrow keys move it
// along the row and wrap at its ends. Each button edits the field's text and
// selection, then gives the field the focus with the new selection.
import { useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode, type RefObject } from "react";
import { applyFormat, type FormatAction } from "./formatting";
import { AttachGlyph, LinkGlyph } from "./glyphs";

export interface FormattingToolbarProps {
  /** The text area the buttons format. */
  readonly field: RefObject<HTMLTextAreaElement | null>;
  /** The field's text. */
  readonly value: string;
  /** Called with the formatted text. */
  readonly onChange: (value: string) => void;
  /** Every button is disabled (the editor shows its preview). */
  readonly disabled?: boolean;
  /** Shows "Attach files" after a separator, which calls this. */
  readonly onAttachFiles?: () => void;
  /** The toolbar's class; `editor-toolbar` when not given. */
  readonly className?: string;
}

const BUTTONS: readonly { action: FormatAction; label: string; glyph: ReactNode }[] = [
  { action: "bold", label: "Bold", glyph: <b>B</b> },
  { action: "italic", label: "Italic", glyph: <i>I</i> },
  { action: "code", label: "Code", glyph: <code>{"</>"}</code> },
  { action: "bullets", label: "Bulleted list", glyph: "•≡" },
  { action: "tasks", label: "Task list", glyph: "☑" },
  { action: "link", label: "Link", glyph: <LinkGlyph /> },
];

export function FormattingToolbar(props: FormattingToolbarProps) {
  const { field, value, onChange, disabled = false, onAttachFiles, className = "editor-toolbar" } = props;
  const [stop, setStop] = useState(0);
  const buttons = useRef<(HTMLButtonElement | null)[]>([]);
  const selectAfter = useRef<{ start: number; end: number } | undefined>(undefined);
  const count = BUTTONS.length + (onAttachFiles ? 1 : 0);

  // The new selection can only be set once the field holds the new text.
  useLayoutEffect(() => {
    const selection = selectAfter.current;
    const area = field.current;
    if (!selection || !area) return;
    selectAfter.current = undefined;
    area.focus();
    area.setSelectionRange(selection.start, selection.end);
  });

  const format = (action: FormatAction) => {
    const area = field.current;
    const start = area ? area.selectionStart : value.length;
    const end = area ? area.selectionEnd : value.length;
    const next = applyFormat(action, { value, start, end });
    selectAfter.current = { start: next.start, end: next.end };
    onChange(next.value);
    if (next.value === value && area) {
      area.focus();
      area.setSelectionRange(next.start, next.end);
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== "ArrowRight" && event.key !== "ArrowLeft") return;
    event.preventDefault();
    const next = (stop + (event.key === "ArrowRight" ? 1 : count - 1)) % count;
    setStop(next);
    buttons.current[next]?.focus();
  };

  const tabIndex = (index: number) => (index === Math.min(stop, count - 1) ? 0 : -1);
  return (
    <div className={className} role="toolbar" aria-label="Formatting" onKeyDown={onKeyDown}>
      {BUTTONS.map((button, index) => (
        <button
          key={button.action}
          ref={(element) => {
            buttons.current[index] = element;
          }}
          type="button"
          className="ghost small toolbar-button"
          aria-label={button.label}
          title={button.label}
          disabled={disabled}
          tabIndex={tabIndex(index)}
          onFocus={() => setStop(index)}
          onMouseDown={(event) => event.preventDefault()}
          onClick={() => format(button.action)}
        >
          <span aria-hidden="true">{button.glyph}</span>
        </button>
      ))}
      {onAttachFiles ? (
        <>
          <span className="toolbar-separator" role="separator" aria-orientation="vertical" />
          <button
            ref={(element) => {
              buttons.current[BUTTONS.length] = element;
            }}
            type="button"
            className="ghost small toolbar-button"
            aria-label="Attach files"
            title="Attach files - Paste or Drag & Drop into the field"
            disabled={disabled}
            tabIndex={tabIndex(BUTTONS.length)}
            onFocus={() => setStop(BUTTONS.length)}
            onClick={onAttachFiles}
          >
            <AttachGlyph />
          </button>
        </>
      ) : null}
    </div>
  );
}
