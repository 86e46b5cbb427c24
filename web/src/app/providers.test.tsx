// @vitest-environment jsdom
import { render, screen } from "@testing-library/react";
import { useContext } from "react";
import { useClearLastTypedField } from "../components/last-typed-field";
import { AttachmentBaseContext, DEFAULT_ATTACHMENT_BASE } from "../components/markdown";
import { connectHost } from "../host/bridge";
import { installUndoShortcut, lastTyped } from "../store/undo-shortcut";
import { StrictFakeHost } from "../testing/fake-host";
import { ClientProviders } from "./providers";

function Probe() {
  const base = useContext(AttachmentBaseContext);
  const clear = useClearLastTypedField();
  return (
    <button type="button" onClick={clear}>
      {base}
    </button>
  );
}

afterEach(() => connectHost(undefined));

describe("ClientProviders", () => {
  it("give the page the host's attachment base, and the default without a host", () => {
    connectHost(new StrictFakeHost({ attachmentBase: "http://tarnwick-attachment.localhost/" }));
    const { unmount } = render(
      <ClientProviders>
        <Probe />
      </ClientProviders>,
    );
    expect(screen.getByRole("button").textContent).toBe("http://tarnwick-attachment.localhost/");
    unmount();
    connectHost(undefined);
    render(
      <ClientProviders>
        <Probe />
      </ClientProviders>,
    );
    expect(screen.getByRole("button").textContent).toBe(DEFAULT_ATTACHMENT_BASE);
  });

  it("let a committing field forget the field last typed into", () => {
    const stop = installUndoShortcut();
    render(
      <ClientProviders>
        <textarea />
        <Probe />
      </ClientProviders>,
    );
    screen.getByRole("textbox").dispatchEvent(new Event("input", { bubbles: true }));
    expect(lastTyped()).toBeDefined();
    screen.getByRole("button").click();
    expect(lastTyped()).toBeUndefined();
    stop();
  });
});
