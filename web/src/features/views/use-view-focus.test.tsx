// @vitest-environment jsdom
// A card the view focuses by script asks for the keyboard's ring when a key
// came last, and leaves the engine's own rule alone after a pointer.
import { act, fireEvent, render } from "@testing-library/react";
import { useRef } from "react";
import { useViewFocus } from "./use-view-focus";

function Cards() {
  const root = useRef<HTMLDivElement>(null);
  const { focusKey } = useViewFocus(root, undefined);
  return (
    <div ref={root}>
      <button type="button" data-ticket-key="AB-1" onClick={() => focusKey("AB-2")}>
        AB-1
      </button>
      <button type="button" data-ticket-key="AB-2">
        AB-2
      </button>
    </div>
  );
}

it.each([
  { after: "a key", press: () => fireEvent.keyDown(document.body, { key: "j" }), visible: true },
  { after: "a pointer", press: () => fireEvent.pointerDown(document.body), visible: undefined },
])("focuses the card with focusVisible $visible after $after", ({ press, visible }) => {
  const { getByText } = render(<Cards />);
  const focus = vi.spyOn(HTMLElement.prototype, "focus");
  try {
    press();
    act(() => {
      fireEvent.click(getByText("AB-1"));
    });
    expect(document.activeElement?.getAttribute("data-ticket-key")).toBe("AB-2");
    const options = focus.mock.calls.at(-1)?.[0] as { focusVisible?: boolean } | undefined;
    expect(options?.focusVisible).toBe(visible);
  } finally {
    focus.mockRestore();
  }
});
