// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { scope } from "../../components/markdown/test-fixtures";
import type { Attachment } from "../../model/records";
import { DescriptionEditor, type DescriptionEditorProps } from "./description-editor";

type FullOverrides = Partial<Extract<DescriptionEditorProps, { mode: "full" }>>;

function Full({ initial = "", ...overrides }: FullOverrides & { initial?: string }) {
  const [value, setValue] = useState(initial);
  return (
    <DescriptionEditor
      mode="full"
      value={value}
      onChange={setValue}
      scope={scope()}
      canSave
      onCancel={() => {}}
      onSave={() => {}}
      {...overrides}
    />
  );
}

const field = () => screen.getByRole<HTMLTextAreaElement>("textbox", { name: "Description" });
const tab = (name: string) => screen.getByRole("tab", { name });

test("opens focused with the caret at the end; the tabs switch by click and by keys", async () => {
  const user = userEvent.setup({ delay: null });
  render(<Full initial="# Title" />);
  expect(document.activeElement).toBe(field());
  expect(field().selectionStart).toBe(7);
  expect(field().rows).toBe(8);
  expect(screen.getByRole("tablist", { name: "Description view" })).toBeTruthy();
  expect(tab("Write").className).toBe("editor-tab active");

  await user.click(tab("Preview"));
  expect(tab("Preview").className).toBe("editor-tab active");
  expect(document.querySelector(".description-preview h4")?.textContent).toBe("Title");
  for (const button of screen.getAllByRole("button").filter((b) => b.closest(".editor-toolbar"))) {
    expect((button as HTMLButtonElement).disabled).toBe(true);
  }
  for (const [key, selected] of [
    ["{ArrowLeft}", "Write"],
    ["{ArrowRight}", "Preview"],
    ["{Home}", "Write"],
    ["{End}", "Preview"],
  ] as const) {
    await user.keyboard(key);
    expect(tab(selected).getAttribute("aria-selected")).toBe("true");
    expect(document.activeElement).toBe(tab(selected));
  }
});

test("a blank text previews as the empty note", async () => {
  render(<Full initial={"  \n"} />);
  fireEvent.click(tab("Preview"));
  expect(document.querySelector(".editor-empty")?.textContent).toBe("Nothing to preview yet.");
});

test("the toolbar formats the selection, keeps one tab stop and wraps with the arrows", async () => {
  const user = userEvent.setup({ delay: null });
  render(<Full initial="make it bold" />);
  field().setSelectionRange(8, 12);
  await user.click(screen.getByRole("button", { name: "Bold" }));
  expect(field().value).toBe("make it **bold**");
  expect([field().selectionStart, field().selectionEnd, document.activeElement]).toEqual([10, 14, field()]);

  const buttons = screen.getAllByRole("button").filter((b) => b.closest(".editor-toolbar"));
  expect(buttons.map((b) => b.tabIndex)).toEqual([0, -1, -1, -1, -1, -1]);
  buttons[0]!.focus();
  await user.keyboard("{ArrowLeft}");
  expect(document.activeElement).toBe(screen.getByRole("button", { name: "Link" }));
  await user.keyboard("{ArrowRight}");
  expect(document.activeElement).toBe(buttons[0]);
});

test.each([
  ["Escape", { key: "Escape" }, "cancel"],
  ["⌘↵", { key: "Enter", metaKey: true }, "save"],
  ["Ctrl+Enter", { key: "Enter", ctrlKey: true }, "save"],
])("%s", (_, key, outcome) => {
  const onCancel = vi.fn();
  const onSave = vi.fn();
  const outer = vi.fn();
  render(
    <div onKeyDown={outer}>
      <Full onCancel={onCancel} onSave={onSave} />
    </div>,
  );
  fireEvent.keyDown(field(), key);
  expect([onCancel.mock.calls.length, onSave.mock.calls.length]).toEqual(outcome === "cancel" ? [1, 0] : [0, 1]);
  expect(outer).not.toHaveBeenCalled();
});

test("Save waits for the caller and for uploads; a drop switches to Write; the label shows during a drag", async () => {
  let answer: (attachment: Attachment) => void = () => {};
  const attach = vi.fn(() => new Promise<Attachment>((resolve) => (answer = resolve)));
  const onSave = vi.fn();
  const { rerender } = render(<Full canSave={false} onSave={onSave} />);
  const save = () => screen.getByRole<HTMLButtonElement>("button", { name: "Save Ctrl+↵" });
  expect(save().disabled).toBe(true);
  rerender(<Full onSave={onSave} uploads={{ ticketKey: "TW-7", attach }} />);
  expect(save().disabled).toBe(false);

  fireEvent.click(tab("Preview"));
  const editor = document.querySelector(".description-editor")!;
  const files = [{ name: "a.txt", size: 3, type: "text/plain" }];
  const dataTransfer = { types: ["Files"], files, dropEffect: "" };
  fireEvent.dragOver(editor, { dataTransfer });
  expect(editor.className).toBe("description-editor drop-active");
  expect(document.querySelector(".drop-label")?.textContent).toBe(
    "Drop to attach to TW-7Images, text and video, up to 10 MB each",
  );
  expect(dataTransfer.dropEffect).toBe("copy");
  fireEvent.drop(editor, { dataTransfer });
  expect(tab("Write").getAttribute("aria-selected")).toBe("true");
  expect(document.querySelector(".drop-label")).toBeNull();
  expect(field().value).toBe("[Attaching a.txt…]()");
  expect(save().disabled).toBe(true);
  fireEvent.keyDown(field(), { key: "Enter", metaKey: true });
  expect(onSave).not.toHaveBeenCalled();

  await act(async () => {});
  const attachment: Attachment = {
    id: "a",
    file: "attachments/a.txt",
    name: "a.txt",
    mediaType: "text/plain",
    size: 3,
    addedAt: "",
    addedBy: { type: "human" },
  };
  await act(async () => answer(attachment));
  expect(field().value).toBe("[a.txt](./attachments/a.txt)");
  expect(save().disabled).toBe(false);
});

test("write-only mode has no tabs, preview or footer, and holds its files", () => {
  const hold = vi.fn();
  function WriteOnly() {
    const [value, setValue] = useState("");
    return (
      <DescriptionEditor
        mode="writeOnly"
        value={value}
        onChange={setValue}
        placeholder="What should happen?"
        uploads={{ ticketKey: "TW-9", hold, chooseFiles: async () => [{ token: "t", name: "c.pdf", size: 1 }] }}
      />
    );
  }
  render(<WriteOnly />);
  expect(screen.queryByRole("tablist")).toBeNull();
  expect(document.querySelector(".editor-footer")).toBeNull();
  expect(field().placeholder).toBe("What should happen?");
  expect(document.activeElement).not.toBe(field());
  fireEvent.paste(field(), { clipboardData: { files: [{ name: "a.png", size: 1, type: "image/png" }] } });
  expect(hold).toHaveBeenCalledTimes(1);
  expect(field().value).toBe("");
  expect(screen.getByRole("button", { name: "Attach files" }).title).toBe(
    "Attach files - Paste or Drag & Drop into the field",
  );
});
