// @vitest-environment jsdom
import { clearLastTypedField, installUndoShortcut } from "./undo-shortcut";
import { createWriteStore } from "./write-store";

type Step = "type" | "replace value" | "focus elsewhere" | "commit";

const FIELDS: Record<string, string> = {
  "comment box": "<textarea></textarea>",
  "title input": '<input type="text">',
  "description editor": '<div contenteditable="true"><p>text</p></div>',
  "check box": '<input type="checkbox">',
  select: "<select><option>a</option><option>b</option></select>",
  "number input": '<input type="number">',
};

describe("⌘Z", () => {
  let stop: () => void;
  afterEach(() => {
    stop();
    document.body.innerHTML = "";
  });

  it.each([
    ["comment box", ["type"], "ctrl", false],
    ["comment box", ["type"], "meta", false],
    ["title input", ["type"], "meta", false],
    ["description editor", ["type"], "meta", false],
    ["title input", ["type", "replace value"], "meta", true],
    ["comment box", ["type", "focus elsewhere"], "meta", true],
    ["comment box", ["type", "commit"], "meta", true],
    ["check box", ["type"], "meta", true],
    ["select", ["type"], "meta", true],
    ["number input", ["type"], "meta", true],
    ["comment box", [], "meta", true],
  ] as [string, Step[], "meta" | "ctrl", boolean][])(
    "in the %s after %j with %s: undoes the write %s",
    (name, steps, modifier, undoes) => {
      const writes = createWriteStore();
      stop = installUndoShortcut(document, writes);
      document.body.innerHTML = `${FIELDS[name]}<button>elsewhere</button>`;
      const field = document.body.firstElementChild as HTMLElement;
      const target = (field.querySelector("p") ?? field) as HTMLElement;
      let undone = 0;
      writes.getState().raise({ message: "TW-1 moved to done", tone: "default", undo: () => undone++ });

      field.focus();
      for (const step of steps) {
        if (step === "type") {
          if ("value" in field && field instanceof HTMLInputElement && field.type === "text") field.value = "abc";
          if (field instanceof HTMLTextAreaElement) field.value = "abc";
          field.dispatchEvent(new Event("input", { bubbles: true }));
        } else if (step === "replace value") {
          (field as HTMLInputElement).value = "committed";
        } else if (step === "focus elsewhere") {
          document.querySelector("button")!.focus();
        } else {
          clearLastTypedField();
        }
      }
      const key = new KeyboardEvent("keydown", {
        key: steps.length % 2 ? "Z" : "z",
        metaKey: modifier === "meta",
        ctrlKey: modifier === "ctrl",
        bubbles: true,
        cancelable: true,
      });
      target.dispatchEvent(key);
      expect(undone).toBe(undoes ? 1 : 0);
      expect(key.defaultPrevented).toBe(undoes);
      expect(writes.getState().toast === undefined).toBe(undoes);
    },
  );

  it("does nothing without an Undo on screen, or for a plain z", () => {
    const writes = createWriteStore();
    stop = installUndoShortcut(document, writes);
    let retried = 0;
    writes.getState().raise({ message: "failed", tone: "danger", retry: () => retried++ });
    const chord = new KeyboardEvent("keydown", { key: "z", metaKey: true, bubbles: true, cancelable: true });
    document.body.dispatchEvent(chord);
    writes.getState().raise({ message: "moved", tone: "default", undo: () => retried++ });
    const plain = new KeyboardEvent("keydown", { key: "z", bubbles: true, cancelable: true });
    document.body.dispatchEvent(plain);
    expect([retried, chord.defaultPrevented, plain.defaultPrevented]).toEqual([0, false, false]);
  });
});
