// A menu of actions, choices and submenus. The rows are buttons with one
// roving tab stop; the arrow keys move it, ArrowRight opens a submenu beside
// its row and ArrowLeft or Escape closes that submenu again, giving the focus
// back to its row. Only the top-level menu closes on a press outside (the
// whole tree of open menus counts as inside) and gives the focus back when it
// goes away.

import {
  createContext,
  useCallback,
  useContext,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type ReactNode,
} from "react";
import { createPortal } from "react-dom";
import { focusAsPressed, useLastPressWasKey } from "./key-focus";
import { hasChordModifier } from "./keys";
import { placeSubmenu, submenuSide, type Box } from "./placement";
import { insideAny, useFocusReturn, useOutsidePress, usePlacement, windowSize, type Placement } from "./popover";

interface RowFields {
  id: string;
  label: string;
  glyph?: ReactNode;
  hint?: ReactNode;
}

export type MenuItem =
  /** Runs, then closes the whole menu. */
  | (RowFields & { kind: "action"; danger?: boolean; run: () => void })
  /** Runs and leaves closing to `run`; shows a check when checked. */
  | (RowFields & { kind: "choice"; checked: boolean; run: () => void })
  | (RowFields & { kind: "submenu"; items: readonly MenuItem[] })
  | { kind: "rule"; id: string }
  | { kind: "group"; id: string; label: string };

type RowItem = Extract<MenuItem, { kind: "action" | "choice" | "submenu" }>;

function isRow(item: MenuItem): item is RowItem {
  return item.kind === "action" || item.kind === "choice" || item.kind === "submenu";
}

export interface MenuPopoverProps {
  label: string;
  items: readonly MenuItem[];
  placement: Placement;
  onClose: () => void;
  /** Where the focus goes when the menu closes; the anchor when not given. */
  returnFocus?: HTMLElement | null;
}

interface MenuTree {
  register: (element: HTMLElement) => () => void;
  closeAll: () => void;
}

const MenuTreeContext = createContext<MenuTree | null>(null);

/**
 * A menu driven by keys lights its focused row itself: the desktop's web view
 * does not match :focus-visible on a row focused by script once a pointer was
 * used.
 */
export const KEYS_CLASS = "menu-keys";

export function MenuPopover({ label, items, placement, onClose, returnFocus }: MenuPopoverProps) {
  const elements = useRef(new Set<HTMLElement>());
  const anchor = placement.kind === "anchor" ? placement.anchor : null;
  useOutsidePress(true, (target) => insideAny(target, [...elements.current, anchor]), onClose);
  useFocusReturn(returnFocus ?? anchor);

  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;
  const tree = useMemo<MenuTree>(
    () => ({
      register: (element) => {
        elements.current.add(element);
        return () => elements.current.delete(element);
      },
      closeAll: () => onCloseRef.current(),
    }),
    [],
  );

  return (
    <MenuTreeContext.Provider value={tree}>
      <MenuList label={label} items={items} position={{ kind: "top", placement }} onCloseSelf={onClose} />
    </MenuTreeContext.Provider>
  );
}

type ListPosition = { kind: "top"; placement: Placement } | { kind: "nested"; parent: Box; row: Box };

interface MenuListProps {
  label: string;
  items: readonly MenuItem[];
  position: ListPosition;
  onCloseSelf: () => void;
}

interface OpenSubmenu {
  item: Extract<MenuItem, { kind: "submenu" }>;
  parent: Box;
  row: Box;
}

function MenuList({ label, items, position, onCloseSelf }: MenuListProps) {
  const tree = useContext(MenuTreeContext) as MenuTree;
  const menuRef = useRef<HTMLDivElement>(null);
  const rowRefs = useRef(new Map<string, HTMLButtonElement>());
  const rows = useMemo(() => items.filter(isRow), [items]);
  const [active, setActive] = useState(0);
  const [submenu, setSubmenu] = useState<OpenSubmenu | null>(null);
  const nested = position.kind === "nested";

  usePlacement(menuRef, position.kind === "top" ? position.placement : null);
  const parentBox = nested ? position.parent : null;
  const rowBox = nested ? position.row : null;
  useLayoutEffect(() => {
    const element = menuRef.current;
    if (element === null || parentBox === null || rowBox === null) return;
    const box = element.getBoundingClientRect();
    const placed = placeSubmenu(parentBox, rowBox, { width: box.width, height: box.height }, windowSize());
    element.style.left = `${placed.left}px`;
    element.style.top = `${placed.top}px`;
  }, [parentBox, rowBox]);

  useLayoutEffect(() => {
    const element = menuRef.current;
    if (element === null) return;
    return tree.register(element);
  }, [tree]);

  const focusRow = useCallback(
    (index: number) => {
      const row = rows[index];
      if (row === undefined) return;
      setActive(index);
      focusAsPressed(rowRefs.current.get(row.id));
    },
    [rows],
  );

  // The first row takes the focus when the menu opens.
  useLayoutEffect(() => {
    focusRow(0);
    // Only on opening: later the focus follows the keys.
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  const openSubmenu = (item: Extract<MenuItem, { kind: "submenu" }>) => {
    const menu = menuRef.current;
    const row = rowRefs.current.get(item.id);
    if (menu === null || row === undefined) return;
    setSubmenu({ item, parent: menu.getBoundingClientRect(), row: row.getBoundingClientRect() });
  };

  const closeSubmenu = () => {
    const open = submenu;
    setSubmenu(null);
    if (open !== null) focusAsPressed(rowRefs.current.get(open.item.id));
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (hasChordModifier(event) || submenu !== null || rows.length === 0) return;
    const current = rows[active];
    switch (event.key) {
      case "ArrowDown":
        focusRow((active + 1) % rows.length);
        break;
      case "ArrowUp":
        focusRow((active - 1 + rows.length) % rows.length);
        break;
      case "ArrowRight":
        if (current?.kind !== "submenu") return;
        openSubmenu(current);
        break;
      case "ArrowLeft":
        if (!nested) return;
        onCloseSelf();
        break;
      case "Escape":
        onCloseSelf();
        break;
      default:
        return;
    }
    event.preventDefault();
    event.stopPropagation();
  };

  const activate = (item: RowItem) => {
    if (item.kind === "submenu") {
      if (submenu?.item.id === item.id) closeSubmenu();
      else openSubmenu(item);
      return;
    }
    item.run();
    if (item.kind === "action") tree.closeAll();
  };

  const side = parentBox === null ? null : submenuSide(parentBox, window.innerWidth);
  const keys = useLastPressWasKey();
  const className = [
    "menu-popover",
    nested ? "menu-sub" : "menu-hinted",
    side === "left" ? "menu-sub-left" : "",
    keys ? KEYS_CLASS : "",
  ]
    .filter(Boolean)
    .join(" ");

  // A menu right-aligned under its anchor is at least as wide as the placement
  // says, and wider when its rows need it.
  const top = position.kind === "top" ? position.placement : null;
  const width = top?.kind === "anchor" ? top.width : undefined;
  const menu = (
    <div
      ref={menuRef}
      className={className}
      role="menu"
      aria-label={label}
      style={width === undefined ? undefined : { minWidth: width }}
      onKeyDown={onKeyDown}
    >
      {items.map((item) => {
        if (item.kind === "rule") return <div key={item.id} className="menu-rule" role="separator" />;
        if (item.kind === "group") {
          return (
            <div key={item.id} className="menu-caption" role="presentation">
              {item.label}
            </div>
          );
        }
        const index = rows.indexOf(item);
        const checked = item.kind === "choice" && item.checked;
        return (
          <button
            key={item.id}
            ref={(element) => {
              if (element === null) rowRefs.current.delete(item.id);
              else rowRefs.current.set(item.id, element);
            }}
            type="button"
            className={item.kind === "action" && item.danger === true ? "menu-row danger" : "menu-row"}
            role={item.kind === "choice" ? "menuitemradio" : "menuitem"}
            aria-checked={item.kind === "choice" ? item.checked : undefined}
            aria-haspopup={item.kind === "submenu" ? "menu" : undefined}
            aria-expanded={item.kind === "submenu" ? submenu?.item.id === item.id : undefined}
            tabIndex={index === active ? 0 : -1}
            onFocus={() => setActive(index)}
            onClick={() => activate(item)}
          >
            {item.glyph !== undefined && (
              <span className="menu-glyph" aria-hidden="true">
                {item.glyph}
              </span>
            )}
            <span className="menu-label">{item.label}</span>
            {item.hint !== undefined && <span className="menu-hint">{item.hint}</span>}
            {item.kind === "submenu" && (
              <span className="menu-chevron" aria-hidden="true">
                ›
              </span>
            )}
            {checked && (
              <span className="menu-check" aria-hidden="true">
                ✓
              </span>
            )}
          </button>
        );
      })}
    </div>
  );

  return (
    <>
      {createPortal(menu, document.body)}
      {submenu !== null && (
        <MenuList
          label={submenu.item.label}
          items={submenu.item.items}
          position={{ kind: "nested", parent: submenu.parent, row: submenu.row }}
          onCloseSelf={closeSubmenu}
        />
      )}
    </>
  );
}
