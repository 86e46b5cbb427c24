// The ticket's checklist in the panel: toggling, renaming, removing and
// moving items (by dragging or Alt+Arrow), and the add field whose texts
// wait in the panel's queue. Items an outside change just checked carry the
// mark's accent while it lasts.

import { useLayoutEffect, useRef, useState, type DragEvent, type FormEvent, type KeyboardEvent } from "react";
import { ChecklistGrip } from "../../components/checklist-grip";
import { RowActions } from "../../components/row-actions";
import { RowEditForm, type RefusalNote } from "../../components/row-edit-form";
import type { ChecklistItem } from "../../model/records";

export type IdItem = ChecklistItem & { id: string };

export const NO_ID_TITLE = "Appended without an id. Saving any change adopts it.";

export interface PanelChecklistProps {
  items: readonly ChecklistItem[];
  /** The checked states shown before the write answers. */
  checks: Readonly<Record<string, boolean>>;
  newlyChecked: readonly string[];
  /** The glyph of the outside change, while its mark lasts. */
  markGlyph?: string;
  accent?: string;
  addText: string;
  onAddText: (text: string) => void;
  onAdd: (text: string) => void;
  onToggle: (item: IdItem, checked: boolean) => void;
  /** Gives why the rename was not sent, when it was not: the editor then stays open with the text. */
  onRename: (item: IdItem, text: string) => RefusalNote | undefined;
  onRemove: (item: IdItem) => void;
  /** Moves the item to follow `after` (null: the top). */
  onMove: (item: IdItem, after: string | null, order: string[]) => void;
}

const hasId = (item: ChecklistItem): item is IdItem => item.id !== undefined;

type Control = "check" | "edit" | "remove";
const CONTROL_SELECTORS: Record<Control, string> = {
  check: "input[type=checkbox]",
  edit: ".row-edit",
  remove: ".row-remove",
};

export function PanelChecklist(props: PanelChecklistProps) {
  const { items, checks, newlyChecked, markGlyph } = props;
  const [editing, setEditing] = useState<string | null>(null);
  const [drag, setDrag] = useState<{ from: string; over?: string; below?: boolean } | null>(null);
  const listRef = useRef<HTMLUListElement>(null);
  const addRef = useRef<HTMLInputElement>(null);
  const pendingFocus = useRef<{ id: string; control: Control } | null>(null);
  const draggable = items.length >= 2 && items.every(hasId);
  const checked = (item: ChecklistItem) =>
    item.id !== undefined && item.id in checks ? checks[item.id] : item.checked;

  useLayoutEffect(() => {
    const pending = pendingFocus.current;
    if (pending === null) return;
    pendingFocus.current = null;
    const rows = listRef.current?.querySelectorAll<HTMLElement>("[data-item-id]") ?? [];
    const row = [...rows].find((element) => element.dataset.itemId === pending.id);
    row?.querySelector<HTMLElement>(CONTROL_SELECTORS[pending.control])?.focus();
  });

  const moveTo = (item: IdItem, target: number, control?: Control) => {
    const ids = items.map((other) => other.id as string);
    const from = ids.indexOf(item.id);
    if (target < 0 || target >= ids.length || target === from) return;
    const order = ids.filter((id) => id !== item.id);
    order.splice(target, 0, item.id);
    if (control !== undefined) pendingFocus.current = { id: item.id, control };
    props.onMove(item, target === 0 ? null : (order[target - 1] ?? null), order);
  };

  const onRowKey = (event: KeyboardEvent, item: ChecklistItem, index: number) => {
    if (!event.altKey || (event.key !== "ArrowUp" && event.key !== "ArrowDown") || !draggable || !hasId(item)) return;
    const active = document.activeElement;
    const control = (Object.keys(CONTROL_SELECTORS) as Control[]).find((name) =>
      active?.matches(CONTROL_SELECTORS[name]),
    );
    if (control === undefined) return;
    event.preventDefault();
    moveTo(item, event.key === "ArrowUp" ? index - 1 : index + 1, control);
  };

  const onDragOver = (event: DragEvent<HTMLLIElement>, item: ChecklistItem) => {
    if (drag === null || item.id === undefined) return;
    event.preventDefault();
    const box = event.currentTarget.getBoundingClientRect();
    const below = event.clientY > box.top + box.height / 2;
    if (drag.over !== item.id || drag.below !== below) setDrag({ ...drag, over: item.id, below });
  };

  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    if (drag?.over === undefined) return setDrag(null);
    const item = items.find((other) => other.id === drag.from);
    const overIndex = items.findIndex((other) => other.id === drag.over);
    const fromIndex = items.findIndex((other) => other.id === drag.from);
    setDrag(null);
    if (item === undefined || !hasId(item)) return;
    let target = drag.below === true ? overIndex + 1 : overIndex;
    if (target > fromIndex) target -= 1;
    moveTo(item, target);
  };

  const add = (event: FormEvent) => {
    event.preventDefault();
    const text = props.addText.trim();
    if (text === "") return;
    props.onAddText("");
    props.onAdd(text);
  };

  // Which row shows the drop line: the row the item lands above, or the last row for a drop after it.
  const dropMark = (index: number): string | undefined => {
    if (drag?.over === undefined) return undefined;
    const overIndex = items.findIndex((other) => other.id === drag.over);
    const landsAbove = drag.below === true ? overIndex + 1 : overIndex;
    if (landsAbove === index) return "drop-above";
    if (landsAbove === items.length && index === items.length - 1) return "drop-below";
    return undefined;
  };

  return (
    <div className="checklist">
      <ul ref={listRef} className="checklist-rows">
        {items.map((item, index) => {
          const on = checked(item) === true;
          const fresh = item.id !== undefined && newlyChecked.includes(item.id);
          const classes = ["checklist-row"];
          if (on) classes.push("checked");
          if (draggable) classes.push("draggable");
          if (drag?.from === item.id) classes.push("dragging");
          const mark = dropMark(index);
          if (mark !== undefined) classes.push(mark);
          if (fresh) classes.push("newly-checked", ...(props.accent === undefined ? [] : [props.accent]));
          return (
            <li
              key={item.id ?? `line-${index}`}
              className={classes.join(" ")}
              data-item-id={item.id}
              onKeyDown={(event) => onRowKey(event, item, index)}
              onDragOver={(event) => onDragOver(event, item)}
              onDrop={onDrop}
            >
              {draggable && (
                <ChecklistGrip onStart={() => setDrag({ from: item.id as string })} onEnd={() => setDrag(null)} />
              )}
              <input
                type="checkbox"
                aria-label={item.text}
                checked={on}
                disabled={!hasId(item)}
                title={hasId(item) ? undefined : NO_ID_TITLE}
                onChange={() => hasId(item) && props.onToggle(item, !on)}
              />
              {editing !== null && editing === item.id && hasId(item) ? (
                <RowEditForm
                  text={item.text}
                  onCommit={(draft, how) => {
                    const text = draft.trim();
                    if (text !== "" && text !== item.text) {
                      const unsent = props.onRename(item, text);
                      if (unsent !== undefined) return unsent;
                    }
                    setEditing(null);
                    // Enter hands the focus to the row's edit button; a click
                    // elsewhere that ended the rename keeps it where it went.
                    if (how === "enter") pendingFocus.current = { id: item.id, control: "edit" };
                    return undefined;
                  }}
                  onCancel={() => {
                    setEditing(null);
                    pendingFocus.current = { id: item.id, control: "edit" };
                  }}
                />
              ) : (
                <>
                  <span className="checklist-text">{item.text}</span>
                  {fresh && markGlyph !== undefined && <span className="acknowledged-note">{markGlyph} just now</span>}
                  {hasId(item) && (
                    <RowActions
                      text={item.text}
                      onEdit={() => setEditing(item.id)}
                      onRemove={() => {
                        props.onRemove(item);
                        addRef.current?.focus();
                      }}
                    />
                  )}
                </>
              )}
            </li>
          );
        })}
      </ul>
      <form className="checklist-add" onSubmit={add}>
        <input type="checkbox" disabled aria-hidden="true" tabIndex={-1} />
        <input
          ref={addRef}
          className="input compact checklist-add-field"
          aria-label="Add a checklist item"
          placeholder="Add a checklist item"
          value={props.addText}
          onChange={(event) => props.onAddText(event.target.value)}
        />
      </form>
    </div>
  );
}
