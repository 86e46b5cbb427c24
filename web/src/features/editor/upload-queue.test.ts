import { describe, expect, it } from "vitest";
import type { AppError, Attachment } from "../../model/records";
import {
  answer,
  dismiss,
  emptyQueue,
  enqueue,
  holdFiles,
  next,
  retarget,
  textChanged,
  type UploadQueue,
} from "./upload-queue";
import { ATTACHMENT_LIMIT, type UploadFile } from "./uploads";

// A file named "*.big" is over the limit; "*.png" is an image.
function file(name: string): UploadFile {
  const size = name.endsWith(".big") ? ATTACHMENT_LIMIT + 1 : 10;
  return { kind: "bytes", file: { name, size, type: "", arrayBuffer: async () => new ArrayBuffer(0) } };
}

function stored(name: string): Attachment {
  return {
    id: `att_${name}`,
    file: `attachments/${name}`,
    name,
    mediaType: name.endsWith(".png") ? "image/png" : "text/plain",
    size: 10,
    addedAt: "2026-01-01T00:00:00.000Z",
    addedBy: { type: "human", id: "local" },
  };
}

const refusal = (code: AppError["code"], message = "refused"): AppError => ({ code, message, recoverable: true });

type Step =
  /** Files pasted at the end of the text, one placeholder a line. */
  | { paste: string[] }
  /** The answer for the file on its way. */
  | { attached: true }
  | { refused: AppError }
  /** The answer for the file on its way, arriving after the ticket changed. */
  | { ticket: string }
  /** The text replaced from outside. */
  | { typed: string }
  | { dismiss: string };

interface Timeline {
  name: string;
  steps: Step[];
  sent: string[];
  text: string;
  rows: string[];
  summary?: string;
}

/** Runs the steps as the hook does: after every paste and answer the next file is sent. */
function play(steps: Step[]) {
  let queue: UploadQueue = emptyQueue("TW-1");
  let text = "";
  const sent: string[] = [];
  const onWay: { job: NonNullable<UploadQueue["sending"]> }[] = [];
  const pump = () => {
    const step = next(queue, text);
    queue = step.queue;
    for (const change of step.changes) text = change.value;
    if (step.send) {
      if (onWay.length > 0) throw new Error("a file was sent while another was on its way");
      sent.push(step.send.file.kind === "bytes" ? step.send.file.file.name : step.send.file.chosen.name);
      onWay.push({ job: step.send });
    }
  };
  const settle = (outcome: Parameters<typeof answer>[2]) => {
    const way = onWay.shift();
    if (!way) throw new Error("no file is on its way");
    const answered = answer(queue, way.job, outcome, text);
    queue = answered.queue;
    if (answered.change) text = answered.change.value;
    pump();
  };
  for (const step of steps) {
    if ("paste" in step) {
      const queued = enqueue(queue, step.paste.map(file));
      queue = queued.queue;
      text = text === "" ? queued.inserted : `${text}\n${queued.inserted}`;
      pump();
    } else if ("attached" in step) {
      const way = onWay[0];
      if (!way) throw new Error("no file is on its way");
      const name = way.job.file.kind === "bytes" ? way.job.file.file.name : "";
      settle({ attachment: stored(name) });
    } else if ("refused" in step) {
      settle({ error: step.refused });
    } else if ("ticket" in step) {
      queue = retarget(queue, step.ticket);
    } else if ("typed" in step) {
      text = step.typed;
      queue = textChanged(queue);
    } else {
      const row = queue.rows.find((candidate) => candidate.name === step.dismiss);
      if (row) queue = dismiss(queue, row.id);
    }
  }
  return {
    sent,
    text,
    rows: queue.rows.map((row) => `${row.name} ${row.state}${row.message ? `: ${row.message}` : ""}`),
    summary: queue.summary,
  };
}

const timelines: Timeline[] = [
  {
    name: "one image: its placeholder becomes an image link, and a single file has no summary",
    steps: [{ paste: ["a.png"] }, { attached: true }],
    sent: ["a.png"],
    text: "![a.png](./attachments/a.png)",
    rows: ["a.png done"],
  },
  {
    name: "a batch goes up one file at a time, in order; a refused file's line goes and the batch is summed up",
    steps: [
      { paste: ["a.png", "b.txt", "c.txt"] },
      { attached: true },
      { refused: refusal("io", "disk full") },
      { attached: true },
    ],
    sent: ["a.png", "b.txt", "c.txt"],
    text: "![a.png](./attachments/a.png)\n[c.txt](./attachments/c.txt)",
    rows: ["a.png done", "b.txt refused: disk full", "c.txt done"],
    summary: "2 of 3 files attached. 1 could not be.",
  },
  {
    name: "a file over the limit is refused without being sent, and the next one goes",
    steps: [{ paste: ["a.big", "b.txt"] }, { attached: true }],
    sent: ["b.txt"],
    text: "[b.txt](./attachments/b.txt)",
    rows: ["a.big refused: a.big is 10.0 MB. Attachments can be up to 10 MB.", "b.txt done"],
    summary: "1 of 2 files attached. 1 could not be.",
  },
  {
    name: "a batch pasted while a file is on its way waits its turn; the first batch sums itself up when it ends",
    steps: [
      { paste: ["a.txt", "b.txt"] },
      { paste: ["c.txt"] },
      { refused: refusal("io") },
      { attached: true },
      { attached: true },
    ],
    sent: ["a.txt", "b.txt", "c.txt"],
    text: "[b.txt](./attachments/b.txt)\n[c.txt](./attachments/c.txt)",
    rows: ["a.txt refused: refused", "b.txt done", "c.txt done"],
    summary: "1 of 2 files attached. 1 could not be.",
  },
  {
    name: "a conflict names the ticket the file was for",
    steps: [{ paste: ["a.txt"] }, { refused: refusal("conflict") }],
    sent: ["a.txt"],
    text: "",
    rows: ["a.txt refused: TW-1 changed on disk before a.txt could be added."],
  },
  {
    name: "another ticket: the queued files are forgotten and the late answer changes nothing; its own files follow",
    steps: [
      { paste: ["a.txt", "b.txt"] },
      { ticket: "TW-2" },
      { paste: ["c.txt"] },
      { attached: true },
      { attached: true },
    ],
    sent: ["a.txt", "c.txt"],
    text: "[Attaching a.txt…]()\n[Attaching b.txt…]()\n[c.txt](./attachments/c.txt)",
    rows: ["c.txt done"],
  },
  {
    name: "a text changed from outside retires the done rows and keeps the refused and pending ones",
    steps: [
      { paste: ["a.txt", "b.txt", "c.txt"] },
      { attached: true },
      { refused: refusal("io") },
      { typed: "typed over" },
    ],
    sent: ["a.txt", "b.txt", "c.txt"],
    text: "typed over",
    rows: ["b.txt refused: refused", "c.txt pending"],
  },
  {
    name: "an answer whose placeholder was typed away changes the row, not the text",
    steps: [{ paste: ["a.txt"] }, { typed: "gone" }, { attached: true }],
    sent: ["a.txt"],
    text: "gone",
    rows: ["a.txt done"],
  },
  {
    name: "a dismissed row goes; a new paste retires the done rows and the last summary",
    steps: [
      { paste: ["a.txt", "b.txt"] },
      { attached: true },
      { refused: refusal("io") },
      { dismiss: "b.txt" },
      { paste: ["c.txt"] },
    ],
    sent: ["a.txt", "b.txt", "c.txt"],
    text: "[a.txt](./attachments/a.txt)\n[Attaching c.txt…]()",
    rows: ["c.txt pending"],
  },
];

describe("the upload queue", () => {
  it.each(timelines)("$name", ({ steps, sent, text, rows, summary }) => {
    const played = play(steps);
    expect(played.sent).toEqual(sent);
    expect(played.text).toBe(text);
    expect(played.rows).toEqual(rows);
    expect(played.summary).toBe(summary ?? "");
  });

  it("without a ticket, keeps the files within the limit to hold and refuses the others", () => {
    const held = holdFiles(emptyQueue(""), [file("a.txt"), file("b.big"), file("c.png")]);
    expect(held.kept.map((kept) => (kept.kind === "bytes" ? kept.file.name : ""))).toEqual(["a.txt", "c.png"]);
    expect(held.queue.rows.map((row) => `${row.name} ${row.state}`)).toEqual(["b.big refused"]);
    expect(held.queue.waiting).toEqual([]);
  });
});
