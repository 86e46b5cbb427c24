// The checklist of a ticket not yet written: items to add, check, rename,
// remove and put in order, all kept in the draft until the create.
// Alt+ArrowUp and Alt+ArrowDown move the focused item by one and keep the
// focus on the same control in its new row.

import { useLayoutEffect, useRef, useState, type DragEvent, type FormEvent, type KeyboardEvent } from "react";
import { ChecklistGrip } from "../../components/checklist-grip";
import { RowActions } from "../../components/row-actions";
import { RowEditForm } from "../../components/row-edit-form";
import type { NewChecklistItem } from "../../model/records";

export interface DraftItem extends NewChecklistItem {
  /** Stable within the draft, for React and the focus. */
  uid: number;
  checked: boolean;
}

type Control = "check" | "edit" | "remove";

/** The list with the item at `from` moved to `to`. */
export function moveItem<T>(items: readonly T[], from: number, to: number): T[] {
  if (from === to || from < 0 || from >= items.length || to < 0 || to >= items.length) return [...items];
  const next = [...items];
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved as T);
  return next;
}

/** The index an item dragged from `from` lands at when dropped above or below the row at `over`. */
export function dropIndex(from: number, over: number, below: boolean): number {
  const target = below ? over + 1 : over;
  return target > from ? target - 1 : target;
}

const CONTROL_SELECTORS: Record<Control, string> = {
  check: "input[type=checkbox]",
  edit: ".row-edit",
  remove: ".row-remove",
};

function controlOf(element: Element | null): Control | undefined {
  if (element === null) return undefined;
  return (Object.keys(CONTROL_SELECTORS) as Control[]).find((control) => element.matches(CONTROL_SELECTORS[control]));
}

export interface DraftChecklistProps {
  items: readonly DraftItem[];
  onChange: (items: DraftItem[]) => void;
}

let nextUid = 1;

export function newDraftItem(text: string): DraftItem {
  return { uid: nextUid++, text, checked: false };
}

export function DraftChecklist({ items, onChange }: DraftChecklistProps) {
  const [editing, setEditing] = useState<number | null>(null);
  const [adding, setAdding] = useState("");
  const [dragFrom, setDragFrom] = useState<number | null>(null);
  const listRef = useRef<HTMLUListElement>(null);
  const addRef = useRef<HTMLInputElement>(null);
  const pendingFocus = useRef<{ uid: number; control: Control } | null>(null);

  useLayoutEffect(() => {
    const pending = pendingFocus.current;
    if (pending === null) return;
    pendingFocus.current = null;
    const index = items.findIndex((item) => item.uid === pending.uid);
    const selector = `[data-row-index="${index}"] ${CONTROL_SELECTORS[pending.control]}`;
    listRef.current?.querySelector<HTMLElement>(selector)?.focus();
  });

  const move = (from: number, to: number, control?: Control) => {
    const item = items[from];
    if (item === undefined || to < 0 || to >= items.length) return;
    if (control !== undefined) pendingFocus.current = { uid: item.uid, control };
    onChange(moveItem(items, from, to));
  };

  const onRowKey = (event: KeyboardEvent, index: number) => {
    if (!event.altKey || (event.key !== "ArrowUp" && event.key !== "ArrowDown")) return;
    const control = controlOf(document.activeElement);
    if (control === undefined) return;
    event.preventDefault();
    move(index, event.key === "ArrowUp" ? index - 1 : index + 1, control);
  };

  const onDrop = (event: DragEvent<HTMLLIElement>, over: number) => {
    event.preventDefault();
    if (dragFrom === null) return;
    const box = event.currentTarget.getBoundingClientRect();
    const below = event.clientY > box.top + box.height / 2;
    move(dragFrom, dropIndex(dragFrom, over, below));
    setDragFrom(null);
  };

  const add = (event: FormEvent) => {
    event.preventDefault();
    const text = adding.trim();
    if (text === "") return;
    onChange([...items, newDraftItem(text)]);
    setAdding("");
  };

  const draggable = items.length >= 2;

  return (
    <div className="checklist">
      <ul ref={listRef} className="checklist-rows">
        {items.map((item, index) => (
          <li
            key={item.uid}
            className="checklist-row draft"
            data-row-index={index}
            onKeyDown={(event) => onRowKey(event, index)}
            onDragOver={(event) => dragFrom !== null && event.preventDefault()}
            onDrop={(event) => onDrop(event, index)}
          >
            {draggable && <ChecklistGrip onStart={() => setDragFrom(index)} onEnd={() => setDragFrom(null)} />}
            <input
              type="checkbox"
              aria-label={item.text}
              checked={item.checked}
              onChange={() =>
                onChange(items.map((other) => (other === item ? { ...item, checked: !item.checked } : other)))
              }
            />
            {editing === item.uid ? (
              <RowEditForm
                text={item.text}
                onCommit={(draft, how) => {
                  const text = draft.trim();
                  setEditing(null);
                  // A click elsewhere that ended the rename keeps the focus where it went.
                  if (how === "enter") pendingFocus.current = { uid: item.uid, control: "edit" };
                  onChange(items.map((other) => (other === item && text !== "" ? { ...item, text } : other)));
                }}
                onCancel={() => {
                  setEditing(null);
                  pendingFocus.current = { uid: item.uid, control: "edit" };
                  onChange([...items]);
                }}
              />
            ) : (
              <>
                <span className="checklist-text">{item.text}</span>
                <RowActions
                  text={item.text}
                  onEdit={() => setEditing(item.uid)}
                  onRemove={() => {
                    onChange(items.filter((other) => other !== item));
                    addRef.current?.focus();
                  }}
                />
              </>
            )}
          </li>
        ))}
      </ul>
      <form className="checklist-add" onSubmit={add}>
        <input
          ref={addRef}
          className="input compact"
          aria-label="Add a checklist item"
          placeholder="Add a checklist item"
          value={adding}
          onChange={(event) => setAdding(event.target.value)}
        />
      </form>
    </div>
  );
}
