// Picking a ticket's labels: the chosen ones as chips, then a button that
// opens a menu of every label to toggle. With a definer the menu ends in a
// form for a new label, whose key line says the slug the name will get or
// why it cannot be added.

import { useId, useRef, useState, type KeyboardEvent } from "react";
import {
  FALLBACK_LABEL_COLOR,
  LABEL_COLORS,
  labelOptions,
  labelShown,
  nextLabelColor,
  type LabelDefinitions,
} from "../model/labels";
import { newLabelLine, newLabelName } from "../model/new-label-name";
import { LabelChip } from "./badges";
import { focusAsPressed } from "./key-focus";
import { ownSubmit } from "./forms";
import { OptionMenu } from "./option-menu";

/** Defines a label in the project; resolves whether it was added. */
export type LabelDefiner = (slug: string, name: string, color: string) => Promise<boolean>;

export interface LabelPickerProps {
  selected: readonly string[];
  definitions: LabelDefinitions;
  /** The new list, and the label that was toggled. */
  onToggle: (labels: string[], slug: string) => void;
  definer?: LabelDefiner;
}

export function LabelPicker({ selected, definitions, onToggle, definer }: LabelPickerProps) {
  const [button, setButton] = useState<HTMLButtonElement | null>(null);
  const [openedWith, setOpenedWith] = useState<readonly string[] | null>(null);
  // The latest list, for a definition that answers after another toggle.
  const selectedRef = useRef(selected);
  selectedRef.current = selected;
  const shown = selected.map((slug) => labelShown(slug, definitions));
  const names = shown.length === 0 ? "none" : shown.map((label) => label.name).join(", ");
  const open = openedWith !== null;
  const options =
    openedWith === null
      ? []
      : labelOptions([...openedWith, ...selected], definitions).map((label) => ({
          id: label.slug,
          label: label.name,
          glyph: <span className={`label-dot label-${label.color}`} />,
        }));

  const toggle = (slug: string) => {
    const current = selectedRef.current;
    const next = current.includes(slug) ? current.filter((other) => other !== slug) : [...current, slug];
    onToggle(next, slug);
  };

  const defined = (slug: string) => {
    const current = selectedRef.current;
    if (!current.includes(slug)) onToggle([...current, slug], slug);
  };

  return (
    <div className="meta-labels">
      {shown.map((label) => (
        <LabelChip key={label.slug} label={label} />
      ))}
      <button
        ref={setButton}
        type="button"
        className="label-chip addable"
        aria-label={`Labels: ${names}`}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpenedWith(open ? null : selected)}
      >
        <span aria-hidden="true">+</span> add
      </button>
      {open && button !== null && (
        <OptionMenu
          label="Labels"
          options={options}
          selected={selected}
          multiple
          wide={definer !== undefined}
          onPick={toggle}
          onClose={() => setOpenedWith(null)}
          anchor={button}
          footer={
            definer === undefined ? undefined : (
              <LabelDefineForm
                definitions={definitions}
                definer={definer}
                startOpen={options.length === 0}
                onDefined={defined}
              />
            )
          }
        />
      )}
    </div>
  );
}

export interface LabelDefineFormProps {
  definitions: LabelDefinitions;
  definer: LabelDefiner;
  /** The form shows at once instead of behind its "New label" row. */
  startOpen: boolean;
  onDefined: (slug: string) => void;
}

export function LabelDefineForm({ definitions, definer, startOpen, onDefined }: LabelDefineFormProps) {
  const [open, setOpen] = useState(startOpen);
  const [name, setName] = useState("");
  const [color, setColor] = useState<string>(() => nextLabelColor(definitions));
  const [busy, setBusy] = useState(false);
  const nameRef = useRef<HTMLInputElement>(null);
  const rowRef = useRef<HTMLButtonElement>(null);
  const keyId = useId();
  const state = newLabelName(name, definitions);
  const line = newLabelLine(state);

  const reset = () => {
    setName("");
    setColor(nextLabelColor(definitions));
  };

  const submit = async () => {
    if (state.state !== "ok" || busy) return;
    setBusy(true);
    const added = await definer(state.slug, name.trim(), color);
    setBusy(false);
    if (!added) return;
    onDefined(state.slug);
    setName("");
    setColor(nextLabelColor({ ...definitions, [state.slug]: { name: name.trim(), color } }));
    nameRef.current?.focus();
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== "Escape") return;
    event.preventDefault();
    event.stopPropagation();
    setOpen(false);
    reset();
    requestAnimationFrame(() => focusAsPressed(rowRef.current));
  };

  if (!open) {
    return (
      <button
        ref={rowRef}
        type="button"
        className="menu-row menu-define-row"
        // A row of the option menu, which owns items, not buttons.
        role="menuitem"
        onClick={() => {
          setOpen(true);
          requestAnimationFrame(() => nameRef.current?.focus());
        }}
      >
        <span className="menu-glyph" aria-hidden="true">
          +
        </span>
        <span className="menu-label">New label</span>
      </button>
    );
  }

  return (
    <form className="menu-define" onSubmit={ownSubmit(() => void submit())} onKeyDown={onKeyDown}>
      <div className="menu-define-top">
        <input
          ref={nameRef}
          className="input compact"
          aria-label="New label name"
          aria-describedby={keyId}
          placeholder="Label name"
          autoComplete="off"
          value={name}
          onChange={(event) => setName(event.target.value)}
        />
        <LabelColorField label="New label color" value={color} onChange={setColor} />
      </div>
      <div id={keyId} className="derived-key" aria-live="polite">
        <span className={`derived-key-line ${line.tone}`}>{line.text}</span>
        {line.note !== undefined && <span className="derived-key-note">{line.note}</span>}
      </div>
      <button type="submit" className="secondary small menu-define-commit" disabled={state.state !== "ok" || busy}>
        Add label
      </button>
    </form>
  );
}

export interface LabelColorFieldProps {
  label: string;
  value: string;
  onChange: (color: string) => void;
}

/** A colour trigger opening the eight swatches; a value outside them is shown first and can only be left. */
export function LabelColorField({ label, value, onChange }: LabelColorFieldProps) {
  const [open, setOpen] = useState(false);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const swatchRefs = useRef<(HTMLButtonElement | null)[]>([]);
  const known = (LABEL_COLORS as readonly string[]).includes(value);
  const colors: string[] = known ? [...LABEL_COLORS] : [value, ...LABEL_COLORS];

  const close = () => {
    setOpen(false);
    focusAsPressed(triggerRef.current);
  };

  const onMenuKey = (event: KeyboardEvent) => {
    const at = swatchRefs.current.findIndex((swatch) => swatch === document.activeElement);
    const move = (step: number) => {
      const next = (Math.max(0, at) + step + colors.length) % colors.length;
      focusAsPressed(swatchRefs.current[next]);
    };
    switch (event.key) {
      case "ArrowRight":
      case "ArrowDown":
        move(1);
        break;
      case "ArrowLeft":
      case "ArrowUp":
        move(-1);
        break;
      case "Escape":
        close();
        break;
      default:
        return;
    }
    event.preventDefault();
    event.stopPropagation();
  };

  return (
    <span className="label-color-field">
      <button
        ref={triggerRef}
        type="button"
        className="label-color-trigger"
        aria-label={`${label}: ${value}`}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => {
          setOpen(!open);
          if (!open)
            requestAnimationFrame(() => focusAsPressed(swatchRefs.current[Math.max(0, colors.indexOf(value))]));
        }}
      >
        <span className={`label-dot label-${known ? value : FALLBACK_LABEL_COLOR}`} aria-hidden="true" />
        <span className="menu-chevron" aria-hidden="true">
          ▾
        </span>
      </button>
      {open && (
        <span className="label-color-menu" role="menu" aria-label={label} onKeyDown={onMenuKey}>
          {colors.map((color, index) => {
            const selectable = (LABEL_COLORS as readonly string[]).includes(color);
            return (
              <button
                key={color}
                ref={(element) => {
                  swatchRefs.current[index] = element;
                }}
                type="button"
                role="menuitemradio"
                aria-checked={color === value}
                aria-label={color}
                tabIndex={color === value ? 0 : -1}
                className={color === value ? "label-color-swatch selected" : "label-color-swatch"}
                onClick={() => {
                  if (selectable) onChange(color);
                  close();
                }}
              >
                <span className={`label-dot label-${selectable ? color : FALLBACK_LABEL_COLOR}`} aria-hidden="true" />
              </button>
            );
          })}
        </span>
      )}
    </span>
  );
}
