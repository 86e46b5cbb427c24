// @vitest-environment jsdom
// Uploads from a text field to the real command layer, from Node: the
// upload controller of the description and the composer over a text area,
// sending through the ticket panel's own controller (the hash last read, a
// read after each file). What is checked is what lands: the stored bytes,
// the ticket's attachment records, and the link that takes the
// placeholder's place — or, for a refused file, the placeholder gone with
// its line.
import { act, cleanup, render, waitFor } from "@testing-library/react";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { createElement, useRef, useState } from "react";
import { connectHost } from "../../src/host/bridge";
import { readTicket } from "../../src/host/commands";
import { useUploadController, type UploadController } from "../../src/features/editor";
import { PanelController } from "../../src/features/panel/panel-controller";
import { INITIAL_PANEL, panelReducer, type PanelState } from "../../src/features/panel/panel-state";
import type { PageFile } from "../../src/features/editor/uploads";
import { cli, showTicket } from "./cli";
import { createNodeHost, type NodeHost } from "./node-host";
import { PIXEL_PNG_BASE64, ticketFolder } from "./panel-steps";
import { TestHost, type SeededProject } from "./test-host";

interface Detail {
  ticket: { attachments: Array<{ name: string; file: string; mediaType: string; size: number }> };
  orphanAttachments: string[];
}

let host: TestHost;
let nodeHost: NodeHost;
let seeded: SeededProject;

beforeAll(async () => {
  host = await TestHost.start();
  nodeHost = await createNodeHost(host);
  connectHost(nodeHost);
  seeded = await host.seed({ name: "Uploads", key: "UP", tickets: 2 });
});
afterAll(async () => {
  connectHost(undefined);
  await nodeHost?.close();
  await host?.stop();
});
afterEach(() => cleanup());

function pageFile(name: string, type: string, bytes: Uint8Array): PageFile {
  return { name, type, size: bytes.length, arrayBuffer: async () => bytes.slice().buffer };
}

/** A text area with the upload controller, attaching through a panel controller opened on the ticket. */
async function mountField(key: string, initial: string) {
  let state: PanelState = INITIAL_PANEL;
  const panel = new PanelController({
    projectId: seeded.project.id,
    ticketKey: key,
    dispatch: (action) => {
      state = panelReducer(state, action);
    },
    state: () => state,
    onWrite: () => {},
    onError: (error) => {
      throw new Error(error.message);
    },
  });
  await panel.open();
  const seen: { controller?: UploadController; value: string } = { value: initial };
  function Field() {
    const field = useRef<HTMLTextAreaElement>(null);
    const [value, setValue] = useState(initial);
    seen.value = value;
    seen.controller = useUploadController({
      ticketKey: key,
      field,
      value,
      onChange: setValue,
      attach: (file) => panel.upload(file),
    });
    return createElement("textarea", {
      ref: field,
      value,
      onChange: (event: { target: { value: string } }) => setValue(event.target.value),
    });
  }
  const { container } = render(createElement(Field));
  const area = container.querySelector("textarea")!;
  return { seen, area, panel };
}

const show = (key: string) => showTicket<Detail>(seeded.project.rootPath, key);

describe("uploads from a text field", () => {
  it("stores each file of a batch and puts its link where its placeholder stood", async () => {
    const key = seeded.keys[0]!;
    const { seen, area } = await mountField(key, "Start\n\nEnd");
    area.focus();
    area.setSelectionRange(6, 6);
    const pixel = Uint8Array.from(Buffer.from(PIXEL_PNG_BASE64, "base64"));
    const notes = new TextEncoder().encode("line one\nline two\n");
    act(() =>
      seen.controller!.upload([
        { kind: "bytes", file: pageFile("shot.png", "image/png", pixel) },
        { kind: "bytes", file: pageFile("notes [v2].txt", "text/plain", notes) },
      ]),
    );
    expect(seen.value).toBe("Start\n![Attaching shot.png…]()\n[Attaching notes \\[v2\\].txt…]()\nEnd");
    await waitFor(() => expect(seen.controller!.pending).toBe(false), { timeout: 10000 });

    const { ticket } = await show(key);
    expect(ticket.attachments.map(({ name, mediaType, size }) => [name, mediaType, size])).toEqual([
      ["shot.png", "image/png", pixel.length],
      ["notes [v2].txt", "text/plain", notes.length],
    ]);
    const [image, text] = ticket.attachments;
    expect(seen.value).toBe(`Start\n![shot.png](./${image!.file})\n[notes \\[v2\\].txt](./${text!.file})\nEnd`);
    const folder = ticketFolder(seeded.project.rootPath, key);
    expect(readFileSync(join(folder, image!.file))).toEqual(Buffer.from(pixel));
    expect(readFileSync(join(folder, text!.file), "utf8")).toBe("line one\nline two\n");
    expect(seen.controller!.rows.map((row) => row.state)).toEqual(["done", "done"]);
    expect(seen.controller!.summary).toBe("2 of 2 files attached. 0 could not be.");
    // The caret stayed after the inserted text as the links replaced the placeholders.
    expect(area.selectionStart).toBe(seen.value.length - "\nEnd".length);
  });

  it("takes out the placeholder and its line of a file refused for a change on disk, and attaches nothing", async () => {
    const key = seeded.keys[1]!;
    const { seen, area } = await mountField(key, "Intro\n");
    area.setSelectionRange(6, 6);
    // An agent writes the file after the panel read it: the hash the upload names is stale.
    await cli(seeded.project.rootPath, ["ticket", "edit", key, "--status", "in_review"], { agentId: "runner" });
    const before = (await readTicket(seeded.project.id, key)).contentHash;
    act(() =>
      seen.controller!.upload([
        { kind: "bytes", file: pageFile("late.txt", "text/plain", new TextEncoder().encode("late\n")) },
      ]),
    );
    expect(seen.value).toBe("Intro\n[Attaching late.txt…]()");
    await waitFor(() => expect(seen.controller!.pending).toBe(false), { timeout: 10000 });

    expect(seen.value).toBe("Intro");
    expect(seen.controller!.rows).toEqual([
      expect.objectContaining({
        state: "refused",
        message: `${key} changed on disk before late.txt could be added.`,
        hint: "The file stays on disk. You can re-attach it from References later.",
      }),
    ]);
    expect((await show(key)).ticket.attachments).toEqual([]);
    expect((await readTicket(seeded.project.id, key)).contentHash).toBe(before);
  });

  it("refuses a file whose content is not what its name says, with the hint for it", async () => {
    const key = seeded.keys[0]!;
    const { seen } = await mountField(key, "");
    const before = (await show(key)).ticket.attachments.length;
    // An executable's first bytes under an image's name.
    const elf = Uint8Array.from([0x7f, 0x45, 0x4c, 0x46, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0]);
    act(() => seen.controller!.upload([{ kind: "bytes", file: pageFile("photo.png", "image/png", elf) }]));
    await waitFor(() => expect(seen.controller!.pending).toBe(false), { timeout: 10000 });
    expect(seen.value).toBe("");
    expect(seen.controller!.rows).toEqual([
      expect.objectContaining({ state: "refused", hint: "Tarnwick checks what a file contains, not just its name." }),
    ]);
    expect((await show(key)).ticket.attachments.length).toBe(before);
  });
});
