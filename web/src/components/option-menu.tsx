// A menu of options to pick from, one or several, opened under its anchor.
// The focus stops are the options and the footer's first control; the arrow
// keys (and j/k) move among them. Keys typed into a field of the footer stay
// with the field.

import { useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { focusAsPressed, useLastPressWasKey } from "./key-focus";
import { hasChordModifier, isTypingTarget } from "./keys";
import { KEYS_CLASS } from "./menu-popover";
import { insideAny, useFocusReturn, useOutsidePress, usePlacement } from "./popover";

export interface MenuOption {
  id: string;
  label: string;
  glyph?: ReactNode;
}

export interface OptionMenuProps {
  label: string;
  options: readonly MenuOption[];
  selected: readonly string[];
  /** Several may be chosen: a pick toggles and the menu stays open. */
  multiple?: boolean;
  onPick: (id: string) => void;
  onClose: () => void;
  anchor: HTMLElement;
  /** Right-align the menu to the anchor as if it were this wide. */
  width?: number;
  wide?: boolean;
  footnote?: ReactNode;
  footer?: ReactNode;
  /** Where the focus goes when the menu closes; the anchor when not given. */
  returnFocus?: HTMLElement | null;
}

const FOCUSABLE =
  'button:not(:disabled), input:not(:disabled), textarea:not(:disabled), select:not(:disabled), [tabindex]:not([tabindex="-1"])';

export function OptionMenu(props: OptionMenuProps) {
  const { label, options, selected, multiple = false, onPick, onClose, anchor, width, wide, footnote, footer } = props;
  const menuRef = useRef<HTMLDivElement>(null);
  const footerRef = useRef<HTMLDivElement>(null);
  const optionRefs = useRef<(HTMLButtonElement | null)[]>([]);
  const firstSelected = options.findIndex((option) => selected.includes(option.id));
  const [active, setActive] = useState(Math.max(0, firstSelected));
  const keys = useLastPressWasKey();

  usePlacement(menuRef, { kind: "anchor", anchor, width });
  useOutsidePress(true, (target) => insideAny(target, [menuRef.current, anchor]), onClose);
  useFocusReturn(props.returnFocus ?? anchor);

  const footerStop = (): HTMLElement | null => footerRef.current?.querySelector<HTMLElement>(FOCUSABLE) ?? null;

  /** Stops in order: the options, then the footer's first control. */
  const stops = (): HTMLElement[] => {
    const list = optionRefs.current.slice(0, options.length).filter((item): item is HTMLButtonElement => item !== null);
    const stop = footerStop();
    return stop === null ? list : [...list, stop];
  };

  useLayoutEffect(() => {
    const first = options.length > 0 ? optionRefs.current[Math.max(0, firstSelected)] : footerStop();
    focusAsPressed(first);
    // Only on opening.
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (hasChordModifier(event) || isTypingTarget(event.target)) return;
    const list = stops();
    if (list.length === 0) return;
    const at = list.findIndex((stop) => stop === document.activeElement || stop.contains(document.activeElement));
    const move = (step: number) => {
      const next = list[(at + step + list.length) % list.length];
      focusAsPressed(next);
    };
    switch (event.key) {
      case "ArrowDown":
      case "j":
        move(at < 0 ? 0 : 1);
        break;
      case "ArrowUp":
      case "k":
        move(at < 0 ? 0 : -1);
        break;
      case "Escape":
        onClose();
        break;
      default:
        return;
    }
    event.preventDefault();
    event.stopPropagation();
  };

  const pick = (id: string) => {
    onPick(id);
    if (!multiple) onClose();
  };

  const menu = (
    <div
      ref={menuRef}
      className={["menu-popover", wide === true ? "menu-wide" : "", keys ? KEYS_CLASS : ""].filter(Boolean).join(" ")}
      role="menu"
      aria-label={label}
      onKeyDown={onKeyDown}
    >
      {options.map((option, index) => {
        const checked = selected.includes(option.id);
        return (
          <button
            key={option.id}
            ref={(element) => {
              optionRefs.current[index] = element;
            }}
            type="button"
            className="menu-row"
            role={multiple ? "menuitemcheckbox" : "menuitemradio"}
            aria-checked={checked}
            tabIndex={index === active ? 0 : -1}
            onFocus={() => setActive(index)}
            onClick={() => pick(option.id)}
          >
            {option.glyph !== undefined && (
              <span className="menu-glyph" aria-hidden="true">
                {option.glyph}
              </span>
            )}
            <span className="menu-label">{option.label}</span>
            {checked && (
              <span className="menu-check" aria-hidden="true">
                ✓
              </span>
            )}
          </button>
        );
      })}
      {footnote !== undefined && <div className="menu-footnote">{footnote}</div>}
      {footer !== undefined && (
        <>
          {options.length > 0 && <div className="menu-rule" role="separator" />}
          <div ref={footerRef} className="menu-footer">
            {footer}
          </div>
        </>
      )}
    </div>
  );

  return createPortal(menu, document.body);
}
