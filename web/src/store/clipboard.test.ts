// @vitest-environment jsdom
import { copyToClipboard } from "./clipboard";
import { createWriteStore } from "./write-store";

describe("copyToClipboard", () => {
  const fallback = (works: boolean) => {
    const copied: string[] = [];
    const execCommand = vi.fn((command: string) => {
      const area = document.querySelector("textarea");
      copied.push(`${command}:${area?.value}:${document.activeElement === area}`);
      return works;
    });
    Object.defineProperty(document, "execCommand", { value: execCommand, configurable: true });
    return copied;
  };

  it.each([
    {
      name: "the clipboard takes it",
      api: "works",
      fallbackWorks: false,
      toast: ["TW-7 copied", "default"],
      viaArea: false,
    },
    {
      name: "no clipboard: the copy command",
      api: "missing",
      fallbackWorks: true,
      toast: ["TW-7 copied", "default"],
      viaArea: true,
    },
    {
      name: "a refusing clipboard: the copy command",
      api: "refuses",
      fallbackWorks: true,
      toast: ["TW-7 copied", "default"],
      viaArea: true,
    },
    {
      name: "both refuse",
      api: "refuses",
      fallbackWorks: false,
      toast: ["Could not copy TW-7", "danger"],
      viaArea: true,
    },
  ])("$name", async ({ api, fallbackWorks, toast, viaArea }) => {
    const writes = createWriteStore();
    const copied = fallback(fallbackWorks);
    const clipboard =
      api === "missing"
        ? undefined
        : {
            writeText:
              api === "works" ? async () => {} : () => Promise.reject(new DOMException("denied", "NotAllowedError")),
          };
    const button = document.body.appendChild(document.createElement("button"));
    button.focus();

    const ok = await copyToClipboard("TW-7", "TW-7 copied", "Could not copy TW-7", writes, { clipboard, document });
    expect(ok).toBe(toast[1] === "default");
    expect([writes.getState().toast?.message, writes.getState().toast?.tone]).toEqual(toast);
    expect(copied).toEqual(viaArea ? ["copy:TW-7:true"] : []);
    expect(document.querySelector("textarea")).toBeNull();
    expect(document.activeElement).toBe(button);
    button.remove();
  });
});
