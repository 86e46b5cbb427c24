// @vitest-environment jsdom
// The draft checklist: adding, moving by key with the focus kept on the same
// control, renaming and removing.
import { cleanup, render, screen } from "@testing-library/react";
import { userEvent } from "@testing-library/user-event";
import { useState } from "react";
import { DraftChecklist, dropIndex, moveItem, newDraftItem, type DraftItem } from "./draft-checklist";

afterEach(cleanup);

function Harness({ initial }: { initial: string[] }) {
  const [items, setItems] = useState<DraftItem[]>(() => initial.map(newDraftItem));
  return <DraftChecklist items={items} onChange={setItems} />;
}

const texts = () => [...document.querySelectorAll(".checklist-text")].map((element) => element.textContent);

describe("the draft checklist", () => {
  it("moves the focused item with Alt+Arrow and keeps the focus on the same kind of control", async () => {
    render(<Harness initial={["a", "b", "c"]} />);
    const user = userEvent.setup();
    screen.getByRole("button", { name: "Remove a" }).focus();
    await user.keyboard("{Alt>}{ArrowDown}{/Alt}");
    expect(texts()).toEqual(["b", "a", "c"]);
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Remove a" }));
    screen.getByRole("checkbox", { name: "c" }).focus();
    await user.keyboard("{Alt>}{ArrowUp}{/Alt}{Alt>}{ArrowUp}{/Alt}{Alt>}{ArrowUp}{/Alt}");
    expect(texts()).toEqual(["c", "b", "a"]);
    expect(document.activeElement).toBe(screen.getByRole("checkbox", { name: "c" }));
  });

  it("adds trimmed items, keeps the old text for a blank rename, leaves the focus where a click ended a rename, and focuses the add field after a removal", async () => {
    render(<Harness initial={[]} />);
    const user = userEvent.setup();
    const add = screen.getByRole("textbox", { name: "Add a checklist item" });
    await user.type(add, "  first  {Enter}   {Enter}second{Enter}");
    expect(texts()).toEqual(["first", "second"]);
    expect(document.querySelectorAll(".checklist-grip")).toHaveLength(2);

    await user.click(screen.getByRole("button", { name: "Edit first" }));
    await user.keyboard("{Control>}a{/Control}{Backspace}{Enter}");
    expect(texts()).toEqual(["first", "second"]);
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Edit first" }));

    // Ended by a click on another field, the rename leaves the focus there.
    await user.click(screen.getByRole("button", { name: "Edit first" }));
    await user.keyboard("{Control>}a{/Control}once");
    await user.click(add);
    expect(texts()).toEqual(["once", "second"]);
    expect(document.activeElement).toBe(add);
    await user.click(screen.getByRole("button", { name: "Edit once" }));
    await user.keyboard("{Control>}a{/Control}first{Enter}");

    await user.click(screen.getByRole("button", { name: "Remove first" }));
    expect(texts()).toEqual(["second"]);
    expect(document.activeElement).toBe(add);
    expect(document.querySelectorAll(".checklist-grip")).toHaveLength(0);
  });
});

describe("dropping a dragged item", () => {
  it.each([
    { from: 0, over: 2, below: false, to: 1, order: "bac" },
    { from: 0, over: 2, below: true, to: 2, order: "bca" },
    { from: 2, over: 0, below: false, to: 0, order: "cab" },
    { from: 2, over: 0, below: true, to: 1, order: "acb" },
    { from: 1, over: 1, below: true, to: 1, order: "abc" },
  ])("from $from onto $over (below: $below)", ({ from, over, below, to, order }) => {
    expect(dropIndex(from, over, below)).toBe(to);
    expect(moveItem(["a", "b", "c"], from, to).join("")).toBe(order);
  });
});
