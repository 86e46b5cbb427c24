// The table of timelines of the panel's reads and writes: each row a run of
// events, each event with the calls it gives. Its first rows are the cases
// earlier rounds mended in the controller. The file is read (hash h1) and no
// banner shows unless a step says otherwise; a write answered leaves the hash
// its step names.
import type { TicketEdit } from "../../model/records";
import {
  INITIAL_SEQUENCE,
  answered,
  asked,
  bannerWent,
  closed,
  conflictHandedOver,
  itemsAdded,
  keepAsked,
  opened,
  pageWrote,
  readAnswered,
  type Answer,
  type Call,
  type PanelSequence,
  type Shown,
  type Step,
} from "./panel-sequence";

const FILE: Shown = { holding: false, read: true, hash: "h1" };
const BANNER: Shown = { ...FILE, holding: true };
const UNREAD: Shown = { holding: false, read: false };
/** The file as read with another hash. */
const at = (hash: string): Shown => ({ ...FILE, hash });

const check: TicketEdit = { checklist: [{ itemId: "a", checked: true }] };
const rename: TicketEdit = { editChecklistItem: { itemId: "b", text: "two, reworded" } };
const title: TicketEdit = { title: "Mine" };

type Event = (sequence: PanelSequence) => Step | PanelSequence;

const open: Event = (s) => opened(s);
const close: Event = (s) => closed(s);
const edit =
  (change: TicketEdit, shown = FILE, resolvesConflict = false): Event =>
  (s) =>
    asked(s, { kind: "edit", edit: change, resolvesConflict }, shown);
const upload =
  (shown = FILE): Event =>
  (s) =>
    asked(s, { kind: "upload" }, shown);
const command =
  (shown = FILE): Event =>
  (s) =>
    asked(s, { kind: "command" }, shown);
const items =
  (shown = FILE, ...texts: string[]): Event =>
  (s) =>
    itemsAdded(s, texts, shown);
const answer =
  (id: number, how: Answer, shown = FILE, left?: string): Event =>
  (s) =>
    answered(s, id, how, shown, left);
/** The toast's Undo of the panel's write `of`, which left `over`. */
const undo =
  (of: number, over: string, shown = FILE): Event =>
  (s) =>
    asked(s, { kind: "undo", of, over }, shown);
const readIn =
  (id: number, shown = FILE): Event =>
  (s) =>
    readAnswered(s, id, shown);
const wroteElsewhere =
  (hash: string): Event =>
  (s) =>
    pageWrote(s, hash, FILE);
const keep =
  (shown = BANNER): Event =>
  (s) =>
    keepAsked(s, shown);
const handedOver: Event = (s) =>
  conflictHandedOver(s, { code: "conflict", message: "TW-1a changed on disk.", recoverable: true }, check);

/** A call in short: "read#3 local+title", "start#2 edit", "start#4 items:x,y", "settle#2 yes", "hold#3". */
function shortly(call: Call): string {
  switch (call.call) {
    case "read":
      return `read#${call.id} ${call.reason}${call.sent === undefined ? "" : `+${Object.keys(call.sent).join("+")}`}`;
    case "start": {
      const { work } = call;
      if (work.kind === "edit" && work.items !== undefined) return `start#${work.id} items:${work.items.join(",")}`;
      if (work.kind === "undo") return `start#${work.id} undo over ${work.over}`;
      return `start#${work.id} ${work.kind}${work.kind === "edit" && work.resolvesConflict ? " over the banner" : ""}`;
    }
    case "settle":
      return `settle#${call.id} ${call.written ? "yes" : "no"}`;
    case "refuse":
    case "keep":
      return `${call.call}#${call.id}`;
    case "hold":
      return `hold#${call.id} ${Object.keys(call.edit).join("+")}`;
    case "handOver":
      return "handOver";
  }
}

type Timeline = [Event, string][];

const TIMELINES: { name: string; timeline: Timeline }[] = [
  {
    name: "typed text made while a write is out waits for it and for the read after it, then goes over the hash that read gave",
    timeline: [
      [open, "read#1 open"],
      [readIn(1), ""],
      [edit(check), "start#2 edit"],
      [edit(rename), ""],
      [answer(2, "written"), "read#4 local+checklist"],
      [readIn(4), "settle#2 yes, start#3 edit"],
    ],
  },
  {
    name: "the read after the panel's own write names its edit, so a text typed while it was out stays",
    timeline: [
      [edit(title), "start#1 edit"],
      [answer(1, "written"), "read#2 local+title"],
      [readIn(2), "settle#1 yes"],
    ],
  },
  {
    name: "typed text that waited for a write the banner then refused is held by the banner",
    timeline: [
      [edit(check), "start#1 edit"],
      [edit(rename), ""],
      [answer(1, "refused", BANNER), "settle#1 no, read#3 external, hold#2 editChecklistItem"],
    ],
  },
  {
    name: "checklist texts refused with the file go back to the queue, and go once the banner goes, not with Keep mine",
    timeline: [
      [items(FILE, "once"), "start#1 items:once"],
      [answer(1, "refused", BANNER), "settle#1 no, read#2 external"],
      [readIn(2, BANNER), ""],
      [keep(), "keep#3"],
      [(s) => bannerWent(s, FILE), "start#4 items:once"],
    ],
  },
  {
    name: "an edit right after a write of the page's elsewhere waits for the read that follows it",
    timeline: [
      [wroteElsewhere("h2"), "read#1 written"],
      [edit(check), ""],
      [readIn(1), "start#2 edit"],
    ],
  },
  {
    name: "an edit right after an Undo waits for the read of the file it left",
    timeline: [
      [edit(check), "start#1 edit"],
      [answer(1, "written", FILE, "h2"), "read#2 local+checklist"],
      [readIn(2, at("h2")), "settle#1 yes"],
      [undo(1, "h2", at("h2")), "start#3 undo over h2"],
      [answer(3, "written", at("h2"), "h3"), "settle#3 yes, read#4 local"],
      [wroteElsewhere("h3"), ""],
      [edit(check, at("h2")), ""],
      [readIn(4, at("h3")), "start#5 edit"],
    ],
  },
  {
    name: "an Undo asked while a write is out waits for it and the read after it, goes over the hash that write left, and typed text asked after it goes next",
    timeline: [
      [edit(check), "start#1 edit"],
      [answer(1, "written", FILE, "h2"), "read#2 local+checklist"],
      [readIn(2, at("h2")), "settle#1 yes"],
      [edit({ checklist: [{ itemId: "b", checked: true }] }, at("h2")), "start#3 edit"],
      [undo(1, "h2", at("h2")), ""],
      [edit(title, at("h2")), ""],
      [answer(3, "written", at("h2"), "h3"), "read#6 local+checklist"],
      [readIn(6, at("h3")), "settle#3 yes, start#4 undo over h3"],
      [answer(4, "written", at("h3"), "h4"), "settle#4 yes, read#7 local"],
      [readIn(7, at("h4")), "start#5 edit"],
    ],
  },
  {
    name: "an Undo of a write that took the file back to bytes it had goes over those bytes, not on to the write that first left them",
    timeline: [
      [edit({ comment: "posted" }), "start#1 edit"],
      [answer(1, "written", FILE, "h2"), "read#2 local+comment"],
      [readIn(2, at("h2")), "settle#1 yes"],
      [edit({ removeComment: "c1" }, at("h2")), "start#3 edit"],
      [answer(3, "written", at("h2"), "h1"), "read#4 local+removeComment"],
      [readIn(4), "settle#3 yes"],
      [undo(3, "h1"), "start#5 undo over h1"],
    ],
  },
  {
    name: "an Undo waits for the read after a write of the page's elsewhere, and goes whatever the banner",
    timeline: [
      [edit(check), "start#1 edit"],
      [answer(1, "written", FILE, "h2"), "read#2 local+checklist"],
      [readIn(2, at("h2")), "settle#1 yes"],
      [wroteElsewhere("h3"), "read#3 written"],
      [undo(1, "h2", at("h2")), ""],
      [readIn(3, { ...BANNER, hash: "h3" }), "start#4 undo over h2"],
    ],
  },
  {
    name: "an Undo waits for an upload out",
    timeline: [
      [upload(), "start#1 upload"],
      [undo(9, "h0"), ""],
      [answer(1, "written", FILE, "h2"), "read#3 attached"],
      [readIn(3, at("h2")), "settle#1 yes, start#2 undo over h0"],
    ],
  },
  {
    name: "checklist texts queued behind a write while typed text waits for it too: both go, the typed text first",
    timeline: [
      [edit(check), "start#1 edit"],
      [items(FILE, "x"), ""],
      [edit(rename), ""],
      [answer(1, "written"), "read#3 local+checklist"],
      [readIn(3), "settle#1 yes, start#2 edit"],
      [answer(2, "written"), "read#4 local+editChecklistItem"],
      [readIn(4), "settle#2 yes, start#5 items:x"],
    ],
  },
  {
    name: "a toggle made while another write is out is dropped",
    timeline: [
      [edit(check), "start#1 edit"],
      [edit({ checklist: [{ itemId: "b", checked: true }] }), "settle#2 no"],
    ],
  },
  {
    name: "checklist texts added while a write is out go out together after it",
    timeline: [
      [edit(check), "start#1 edit"],
      [items(FILE, "x"), ""],
      [items(FILE, "y", "z"), ""],
      [answer(1, "written"), "read#2 local+checklist"],
      [readIn(2), "settle#1 yes, start#3 items:x,y,z"],
    ],
  },
  {
    name: "an edit waits for an upload out, and goes over the hash it left",
    timeline: [
      [upload(), "start#1 upload"],
      [edit(check), ""],
      [answer(1, "written"), "read#3 attached"],
      [readIn(3), "settle#1 yes, start#2 edit"],
    ],
  },
  {
    name: "an upload waits for the turn; failed, it gives the turn back",
    timeline: [
      [edit(check), "start#1 edit"],
      [upload(), ""],
      [answer(1, "failed"), "settle#1 no, start#2 upload"],
      [answer(2, "failed"), "settle#2 no"],
    ],
  },
  {
    name: "an edit asked while the banner shows is refused at once; Keep mine's edit goes",
    timeline: [
      [edit(check, BANNER), "refuse#1"],
      [edit(title, BANNER, true), "start#2 edit over the banner"],
    ],
  },
  {
    name: "Keep mine waits for the read the conflict started, so it goes over the newest hash",
    timeline: [
      [edit(check), "start#1 edit"],
      [answer(1, "refused", BANNER), "settle#1 no, read#2 external"],
      [keep(), ""],
      [readIn(2, BANNER), "keep#3"],
      [edit(check, BANNER, true), "start#4 edit over the banner"],
    ],
  },
  {
    name: "Keep mine without a banner, or with a write out, does nothing",
    timeline: [
      [keep(FILE), "settle#1 no"],
      [edit(check), "start#2 edit"],
      [keep(), "settle#3 no"],
    ],
  },
  {
    name: "a refused Undo is read again, and Keep mine waits for that read",
    timeline: [
      [undo(9, "h0"), "start#1 undo over h0"],
      [answer(1, "refused", BANNER), "settle#1 no, read#2 external"],
      [keep(), ""],
      [readIn(2, BANNER), "keep#3"],
    ],
  },
  {
    name: "a conflict handed over waits for the first read, which would clear it",
    timeline: [
      [open, "read#1 open"],
      [handedOver, ""],
      [readIn(1), "handOver, read#2 external"],
      [keep(), ""],
      [readIn(2, BANNER), "keep#3"],
    ],
  },
  {
    name: "a conflict handed over to a panel that has gone is dropped",
    timeline: [
      [open, "read#1 open"],
      [handedOver, ""],
      [close, ""],
      [readIn(1), ""],
    ],
  },
  {
    name: "a write of the page's elsewhere is read once per new hash, not for the hash last read, nor while a panel write is out",
    timeline: [
      [wroteElsewhere("h2"), "read#1 written"],
      [wroteElsewhere("h2"), ""],
      [wroteElsewhere("h1"), ""],
      [readIn(1), ""],
      [edit(check), "start#2 edit"],
      [wroteElsewhere("h9"), ""],
    ],
  },
  {
    name: "a command waits for the turn and, refused with the file, reads it again within its turn",
    timeline: [
      [edit(check), "start#1 edit"],
      [command(), ""],
      [answer(1, "written"), "read#3 local+checklist"],
      [readIn(3), "settle#1 yes, start#2 command"],
      [answer(2, "refused"), "read#4 external"],
      [readIn(4), "settle#2 no"],
    ],
  },
  {
    name: "a command asked while the banner shows does nothing",
    timeline: [[command(BANNER), "settle#1 no"]],
  },
  {
    name: "nothing is sent before the file is read; queued texts wait for it",
    timeline: [
      [open, "read#1 open"],
      [edit(check, UNREAD), "settle#2 no"],
      [upload(UNREAD), "settle#3 no"],
      [items(UNREAD, "x"), ""],
      [readIn(1), "start#4 items:x"],
    ],
  },
];

describe("the panel's reads and writes, in order", () => {
  it.each(TIMELINES)("$name", ({ timeline }) => {
    let sequence = INITIAL_SEQUENCE;
    timeline.forEach(([event, expected], index) => {
      const step = event(sequence);
      const calls = "calls" in step ? step.calls : [];
      sequence = "calls" in step ? step.sequence : step;
      expect(calls.map(shortly).join(", "), `step ${index + 1}`).toBe(expected);
    });
  });
});
