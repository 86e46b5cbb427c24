// @vitest-environment jsdom
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { RowActions } from "./row-actions";
import { RowEditForm } from "./row-edit-form";

/** A checklist row that swaps its text for the edit form, as a panel does. */
function Row({ onCommit, onCancel }: { onCommit: (draft: string) => void; onCancel: () => void }) {
  const [editing, setEditing] = useState(true);
  return (
    <div>
      {editing ? (
        <RowEditForm
          text="Write the notes"
          onCommit={(draft) => {
            onCommit(draft);
            setEditing(false);
          }}
          onCancel={() => {
            onCancel();
            setEditing(false);
          }}
        />
      ) : (
        <RowActions text="Write the notes" onEdit={() => setEditing(true)} onRemove={() => {}} />
      )}
      <button>Elsewhere</button>
    </div>
  );
}

function setup() {
  const onCommit = vi.fn();
  const onCancel = vi.fn();
  render(<Row onCommit={onCommit} onCancel={onCancel} />);
  return {
    user: userEvent.setup(),
    onCommit,
    onCancel,
    field: screen.getByRole("textbox", { name: "Edit Write the notes" }),
  };
}

describe("RowEditForm", () => {
  it("starts focused on the text and keeps the draft on Enter, once", async () => {
    const { user, onCommit, onCancel, field } = setup();
    expect(document.activeElement).toBe(field);
    await user.keyboard("{End} down{Enter}");
    expect(onCommit).toHaveBeenCalledExactlyOnceWith("Write the notes down");
    expect(onCancel).not.toHaveBeenCalled();
  });

  it("keeps the draft when the field loses the focus", async () => {
    const { user, onCommit } = setup();
    await user.keyboard("{End}!");
    await user.click(screen.getByRole("button", { name: "Elsewhere" }));
    expect(onCommit).toHaveBeenCalledExactlyOnceWith("Write the notes!");
  });

  it("drops the draft on Escape, which goes no further, and the blur after it keeps nothing", async () => {
    const onCommit = vi.fn();
    const onCancel = vi.fn();
    const beneath: string[] = [];
    render(
      <div onKeyDown={(event) => beneath.push(event.key)}>
        <RowEditForm text="Ship it" onCommit={onCommit} onCancel={onCancel} />
        <button>Elsewhere</button>
      </div>,
    );
    const user = userEvent.setup();
    await user.keyboard("x{Escape}");
    expect(beneath).toEqual(["x"]);
    await user.click(screen.getByRole("button", { name: "Elsewhere" }));
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(onCommit).not.toHaveBeenCalled();
  });

  it("gives the row edit and remove buttons named after its text", async () => {
    const { user } = setup();
    await user.keyboard("{Enter}");
    const edit = screen.getByRole("button", { name: "Edit Write the notes" });
    expect([edit.className, edit.title]).toEqual(["ghost small row-edit", "Edit Write the notes"]);
    const remove = screen.getByRole("button", { name: "Remove Write the notes" });
    expect([remove.className, remove.textContent]).toEqual(["ghost small row-remove", "✕"]);
  });
});
