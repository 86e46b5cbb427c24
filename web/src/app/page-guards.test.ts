// @vitest-environment jsdom
import { installPageGuards } from "./page-guards";

describe("the page's guards", () => {
  let remove: () => void;
  beforeEach(() => {
    remove = installPageGuards();
  });
  afterEach(() => remove());

  function drag(type: string, target: Element) {
    const event = new Event(type, { bubbles: true, cancelable: true }) as DragEvent;
    Object.defineProperty(event, "dataTransfer", { value: { dropEffect: "copy" } });
    target.dispatchEvent(event);
    return event;
  }

  it("refuses a drag and drop no drop zone took, and leaves one that did alone", () => {
    const plain = document.body.appendChild(document.createElement("div"));
    const zone = document.body.appendChild(document.createElement("div"));
    zone.addEventListener("dragover", (event) => event.preventDefault());
    const refused = drag("dragover", plain);
    expect(refused.defaultPrevented).toBe(true);
    expect(refused.dataTransfer?.dropEffect).toBe("none");
    expect(drag("drop", plain).defaultPrevented).toBe(true);
    expect(drag("dragover", zone).dataTransfer?.dropEffect).toBe("copy");
  });

  it("keeps a form's submit from loading the page again", () => {
    const form = document.body.appendChild(document.createElement("form"));
    const submit = new Event("submit", { bubbles: true, cancelable: true });
    form.dispatchEvent(submit);
    expect(submit.defaultPrevented).toBe(true);
  });
});
