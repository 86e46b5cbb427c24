// A button that shows the current option and opens an option menu of the
// others. The caller may own the open state (a panel opens its status select
// from a key).

import { useState } from "react";
import { OptionMenu, type MenuOption } from "./option-menu";

export interface MenuSelectProps {
  label: string;
  value: string;
  options: readonly MenuOption[];
  onChange: (id: string) => void;
  open?: boolean;
  onOpenChange?: (open: boolean) => void;
  /** Right-align the menu to the button as if it were this wide. */
  width?: number;
  className?: string;
  disabled?: boolean;
}

export function MenuSelect(props: MenuSelectProps) {
  const { label, value, options, onChange, width, className, disabled } = props;
  const [button, setButton] = useState<HTMLButtonElement | null>(null);
  const [ownOpen, setOwnOpen] = useState(false);
  const open = props.open ?? ownOpen;
  const setOpen = (next: boolean) => {
    if (props.open === undefined) setOwnOpen(next);
    props.onOpenChange?.(next);
  };
  const current = options.find((option) => option.id === value);
  const shown = current?.label ?? value;

  return (
    <>
      <button
        ref={setButton}
        type="button"
        className={className === undefined ? "menu-trigger" : `menu-trigger ${className}`}
        aria-label={`${label}: ${shown}`}
        aria-haspopup="menu"
        aria-expanded={open}
        disabled={disabled}
        onClick={() => setOpen(!open)}
      >
        {current?.glyph !== undefined && (
          <span className="menu-trigger-glyph" aria-hidden="true">
            {current.glyph}
          </span>
        )}
        <span className="menu-trigger-label">{shown}</span>
        <span className="menu-chevron" aria-hidden="true">
          ▾
        </span>
      </button>
      {open && button !== null && (
        <OptionMenu
          label={label}
          options={options}
          selected={[value]}
          onPick={onChange}
          onClose={() => setOpen(false)}
          anchor={button}
          width={width}
        />
      )}
    </>
  );
}
