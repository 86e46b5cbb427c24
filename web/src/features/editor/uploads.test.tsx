// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { useRef, useState } from "react";
import { attachPending } from "../../host/commands";
import { connectHost } from "../../host/bridge";
import type { AppError, Attachment } from "../../model/records";
import { StrictFakeHost, refuse } from "../../testing/fake-host";
import { UploadList } from "./upload-list";
import { removePlaceholder } from "./uploads";
import type { PageFile, UploadFile } from "./uploads";
import { useUploadController, type UploadControllerProps } from "./use-upload-controller";

function pageFile(name: string, size = 10, type = ""): PageFile {
  return { name, size, type, arrayBuffer: async () => new Uint8Array(size).buffer };
}

function stored(name: string, mediaType = "image/png"): Attachment {
  return {
    id: `att_${name}`,
    file: `attachments/${name}`,
    name,
    mediaType,
    size: 10,
    addedAt: "2026-01-01T00:00:00.000Z",
    addedBy: { type: "human", id: "local" },
  };
}

/** Answers the page can settle one at a time, in any order. */
function deferredAttach() {
  const waiting: { file: UploadFile; resolve: (a: Attachment) => void; reject: (e: AppError) => void }[] = [];
  const attach = vi.fn(
    (file: UploadFile) => new Promise<Attachment>((resolve, reject) => waiting.push({ file, resolve, reject })),
  );
  return { attach, waiting };
}

type Mode = Pick<UploadControllerProps, "attach" | "hold"> & { ticketKey?: string };

let controller: ReturnType<typeof useUploadController>;

function Field({ mode, initial = "", onText }: { mode: Mode; initial?: string; onText?: (v: string) => void }) {
  const [value, setValue] = useState(initial);
  const field = useRef<HTMLTextAreaElement>(null);
  controller = useUploadController({
    ticketKey: mode.ticketKey ?? "TW-7",
    field,
    value,
    onChange: (next) => {
      onText?.(next);
      setValue(next);
    },
    ...(mode.attach ? { attach: mode.attach } : { hold: mode.hold! }),
  });
  return (
    <div>
      <textarea
        ref={field}
        aria-label="Text"
        value={value}
        onChange={(e) => setValue(e.target.value)}
        onPaste={controller.onPaste}
      />
      <UploadList rows={controller.rows} summary={controller.summary} onDismiss={controller.dismiss} />
    </div>
  );
}

const area = () => screen.getByLabelText<HTMLTextAreaElement>("Text");
const settle = () => act(async () => {});
const statusText = () => document.querySelector(".attach-status")!.textContent;

function paste(...files: PageFile[]) {
  fireEvent.paste(area(), { clipboardData: { files } });
}

test("an image pasted as a clipboard item, as WebKitGTK hands it, is taken, named as a browser names it", async () => {
  const { attach, waiting } = deferredAttach();
  render(<Field mode={{ attach }} />);
  const image = new File([new Uint8Array(10)], "", { type: "image/png" });
  const items = [
    { kind: "string", getAsFile: () => null },
    { kind: "file", getAsFile: () => image },
  ];
  fireEvent.paste(area(), { clipboardData: { files: [], items } });
  expect(area().value).toBe("![Attaching image.png…]()");
  await settle();
  expect(attach).toHaveBeenCalledTimes(1);
  const sent = waiting[0]!.file;
  expect(sent.kind === "bytes" && [sent.file.name, sent.file.type, sent.file.size]).toEqual([
    "image.png",
    "image/png",
    10,
  ]);
});

test("a paste that carries nothing, as WebKitGTK hands a copied screenshot, takes the clipboard's image", async () => {
  const { attach, waiting } = deferredAttach();
  render(<Field mode={{ attach }} />);
  const png = new Blob([new Uint8Array(12)], { type: "image/png" });
  const read = vi.fn(async () => [{ types: ["text/html", "image/png"], getType: async () => png }]);
  Object.defineProperty(navigator, "clipboard", { value: { read }, configurable: true });
  try {
    fireEvent.paste(area(), { clipboardData: { files: [], items: [], getData: () => "" } });
    await settle();
    expect(area().value).toBe("![Attaching image.png…]()");
    const sent = waiting[0]!.file;
    expect(sent.kind === "bytes" && [sent.file.name, sent.file.size]).toEqual(["image.png", 12]);
    // Text on the clipboard is the paste's own: the clipboard is not read for it.
    fireEvent.paste(area(), { clipboardData: { files: [], items: [], getData: () => "words" } });
    await settle();
    expect([read.mock.calls.length, attach.mock.calls.length]).toEqual([1, 1]);
  } finally {
    Reflect.deleteProperty(navigator, "clipboard");
  }
});

test("two pasted images: two placeholder lines; a refused one's line goes, the other turns into a link", async () => {
  const { attach, waiting } = deferredAttach();
  render(<Field mode={{ attach }} initial={"Intro\n"} />);
  area().setSelectionRange(6, 6);
  paste(pageFile("one.png", 2048, "image/png"), pageFile("two.png", 10, "image/png"));
  expect(area().value).toBe("Intro\n![Attaching one.png…]()\n![Attaching two.png…]()");
  expect(statusText()).toBe("Attaching one.png · 2 KB…Attaching two.png · 10 B…");
  expect(controller.pending).toBe(true);

  await settle();
  expect(attach).toHaveBeenCalledTimes(1); // one after another
  await act(async () => waiting[0]!.resolve(stored("one.png")));
  await act(async () =>
    waiting[1]!.reject({ code: "unsupported_media_type", message: "two.png is not an image.", recoverable: true }),
  );
  expect(area().value).toBe("Intro\n![one.png](./attachments/one.png)");
  expect(statusText()).toContain("Attached one.png");
  expect(statusText()).toContain("two.png is not an image. Tarnwick checks what a file contains, not just its name.");
  expect(controller.summary).toBe("1 of 2 files attached. 1 could not be.");
  expect(controller.pending).toBe(false);

  fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
  expect(statusText()).toBe("✓Attached one.png");
  expect(document.activeElement).toBe(area());
  fireEvent.change(area(), { target: { value: "typed" } });
  expect(document.querySelector<HTMLElement>(".attach-status")!.hidden).toBe(true);
});

test.each<[string, PageFile, AppError | undefined, string]>([
  [
    "a file over the limit never reaches the host",
    pageFile("big.mov", 10_000_001),
    undefined,
    "big.mov is 10.0 MB. Attachments can be up to 10 MB. Trim or compress it, or put it somewhere else and link to it.",
  ],
  [
    "a conflict names the ticket",
    pageFile("a.txt"),
    { code: "conflict", message: "changed", recoverable: true },
    "TW-7 changed on disk before a.txt could be added. " +
      "The file stays on disk. You can re-attach it from References later.",
  ],
  [
    "any other error shows its message alone",
    pageFile("a.txt"),
    { code: "io", message: "Disk full", recoverable: true },
    "Disk full",
  ],
])("refused: %s", async (_, file, error, shown) => {
  const attach = vi.fn(async () => {
    throw error;
  });
  render(<Field mode={{ attach }} initial="x" />);
  paste(file);
  await settle();
  expect(attach).toHaveBeenCalledTimes(error ? 1 : 0);
  expect(area().value).toBe("x");
  expect(statusText()).toBe(`${shown}✕`);
});

test.each([
  ["the line feed after it", "a\nP\nb", "a\nb"],
  ["else the one before it", "a\nP", "a"],
  ["only its first occurrence", "P\nP", "P"],
  ["nothing when it is gone", "a", undefined],
])("removing a placeholder takes %s", (_, text, left) => {
  expect(removePlaceholder(text, "P")?.value).toBe(left);
});

test("names are escaped in link text, and the stored file names the link", async () => {
  const attach = vi.fn(async () => stored("a_b_.txt", "text/plain"));
  render(<Field mode={{ attach }} />);
  paste(pageFile("a[b]\\.txt"));
  expect(area().value).toBe("[Attaching a\\[b\\]\\\\.txt…]()");
  await settle();
  expect(area().value).toBe("[a\\[b\\]\\\\.txt](./attachments/a_b_.txt)");
});

test("a focused field keeps its selection across a replacement", async () => {
  const { attach, waiting } = deferredAttach();
  render(<Field mode={{ attach }} initial="ab" />);
  area().focus();
  area().setSelectionRange(1, 1);
  paste(pageFile("f.txt"));
  const placeholder = "[Attaching f.txt…]()";
  expect(area().value).toBe(`a${placeholder}b`);
  // The caret after the text, the selection's start inside the placeholder.
  area().setSelectionRange(5, placeholder.length + 2);
  await settle();
  await act(async () => waiting[0]!.resolve(stored("f.txt", "text/plain")));
  const link = "[f.txt](./attachments/f.txt)";
  expect(area().value).toBe(`a${link}b`);
  expect([area().selectionStart, area().selectionEnd]).toEqual([1, link.length + 2]);
});

test("batches share one queue", async () => {
  const { attach, waiting } = deferredAttach();
  render(<Field mode={{ attach }} />);
  paste(pageFile("1.txt"));
  paste(pageFile("2.txt"), pageFile("3.txt"));
  await settle();
  expect(attach).toHaveBeenCalledTimes(1);
  await act(async () => waiting[0]!.resolve(stored("1.txt", "text/plain")));
  expect(attach).toHaveBeenCalledTimes(2);
  // The first batch's row stays while the second is going up.
  expect(statusText()).toContain("Attached 1.txt");
  expect(statusText()).toContain("Attaching 3.txt");
});

test("a new ticket key skips what is queued and ignores the answer for the old ticket", async () => {
  const { attach, waiting } = deferredAttach();
  const onText = vi.fn();
  const { rerender } = render(<Field mode={{ attach }} onText={onText} />);
  paste(pageFile("1.txt"), pageFile("2.txt"));
  await settle();
  rerender(<Field mode={{ attach, ticketKey: "TW-8" }} onText={onText} />);
  onText.mockClear();
  await act(async () => waiting[0]!.resolve(stored("1.txt", "text/plain")));
  expect(attach).toHaveBeenCalledTimes(1);
  expect(onText).not.toHaveBeenCalled();
  expect(statusText()).toBe("");
});

test("an answer after the field closed changes no text", async () => {
  const { attach, waiting } = deferredAttach();
  const onText = vi.fn();
  const { unmount } = render(<Field mode={{ attach }} onText={onText} />);
  paste(pageFile("1.txt"));
  await settle();
  unmount();
  onText.mockClear();
  await act(async () => waiting[0]!.resolve(stored("1.txt", "text/plain")));
  expect(onText).not.toHaveBeenCalled();
});

test("hold mode keeps the files within the limit and refuses the others, inserting nothing", () => {
  const hold = vi.fn();
  render(<Field mode={{ hold }} initial="x" />);
  const small = pageFile("a.png", 5, "image/png");
  paste(small, pageFile("b.zip", 20_000_000));
  expect(hold).toHaveBeenCalledWith([{ kind: "bytes", file: small }]);
  expect(area().value).toBe("x");
  expect(statusText()).toContain("b.zip is 20.0 MB. Attachments can be up to 10 MB.");
});

describe("through the host", () => {
  let host: StrictFakeHost;
  beforeEach(() => {
    host = new StrictFakeHost();
    connectHost(host);
  });
  afterEach(() => connectHost(undefined));

  test("a pasted file goes up as attach_bytes, the link names the stored file; a refusal drops its line", async () => {
    host.on("attach_bytes", (call) => {
      if (call.attach!.fileName === "bad.bin") {
        const message = "bad.bin is not a file Tarnwick attaches";
        refuse({ code: "unsupported_media_type", message, recoverable: true });
      }
      return { attachment: stored("shot-1.png"), written: { ticket: {}, generation: 2, changes: [] } };
    });
    const attach = async (file: UploadFile) => (await attachPending("p-1", "TW-7", "h".repeat(64), file)).attachment;
    render(<Field mode={{ attach }} />);
    paste(pageFile("shot.png", 3, "image/png"), pageFile("bad.bin", 4));
    for (let i = 0; i < 10; i++) await act(() => host.idle());
    expect(host.callsOf("attach_bytes").map((call) => [call.attach!.fileName, call.bytes!.length])).toEqual([
      ["shot.png", 3],
      ["bad.bin", 4],
    ]);
    expect(area().value).toBe("![shot.png](./attachments/shot-1.png)");
    expect(statusText()).toContain("bad.bin is not a file Tarnwick attaches");
  });
});
