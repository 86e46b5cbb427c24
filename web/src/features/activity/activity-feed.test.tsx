// @vitest-environment jsdom
import { fireEvent, render, screen } from "@testing-library/react";
import { scope } from "../../components/markdown/test-fixtures";
import type { ActivityEvent } from "../../model/records";
import { ActivityFeed, type ActivityFeedProps } from "./activity-feed";

const NOW = Date.parse("2026-01-01T12:00:00.000Z");

function event(id: string, overrides: Partial<ActivityEvent> = {}): ActivityEvent {
  return {
    id,
    kind: "comment",
    occurredAt: "2026-01-01T11:00:00.000Z",
    actor: { type: "human", id: "local" },
    changes: [],
    body: `Body of ${id}`,
    ...overrides,
  };
}

function feed(overrides: Partial<ActivityFeedProps>) {
  const props = { events: [], now: NOW, labels: {}, checklist: [], scope: scope(), commentsAsLines: false };
  return render(<ActivityFeed {...props} {...overrides} />);
}

const entries = () => [...document.querySelectorAll<HTMLElement>(".timeline > li")];

test("entries are listed by time then id, with their kinds, classes, headings and meta", () => {
  feed({
    markedEventId: "b",
    events: [
      event("c", {
        kind: "update",
        occurredAt: "2026-01-01T11:30:00.000Z",
        changes: [{ field: "priority", to: "p2" }],
      }),
      event("b", { actor: { type: "agent", name: "Builder" }, body: "# Plan\n**Done** it" }),
      event("a", { actor: { type: "unknown" }, kind: "external_change", occurredAt: "2026-01-01T09:00:00.000Z" }),
      event("d", { kind: "triage", actor: { type: "agent", id: "bot-7" }, body: "" }),
    ],
  });
  expect(entries().map((entry) => [entry.dataset.event, entry.className])).toEqual([
    ["a", "timeline-entry change unattributed"],
    ["b", "timeline-entry message agent reference-target"],
    ["d", "timeline-entry message agent"],
    ["c", "timeline-entry change"],
  ]);
  const [a, b, d, c] = entries();
  expect(a!.querySelector(".entry-changes")!.textContent).toBe("⚠file changed on disk — actor unknown");
  expect(a!.querySelector("li.warn")).not.toBeNull();
  expect(a!.querySelector(".change-meta")!.textContent).toBe("3h · via file edit");
  expect(b!.querySelector(".entry-heading")!.textContent).toBe("❯BuilderAGENT1h · via file edit");
  expect(b!.querySelector(".actor-tile")!.className).toBe("actor-tile agent");
  // The heading line is left out; the rest is Markdown.
  expect(b!.querySelector(".entry-body")!.textContent).toBe("Done it");
  expect(b!.querySelector(".entry-body strong")!.textContent).toBe("Done");
  expect(d!.querySelector(".entry-meta")!.textContent).toBe("1h · via file edit · recorded as “triage”");
  expect(d!.querySelector(".entry-body")).toBeNull();
  expect(c!.querySelector(".entry-changes")!.textContent).toBe("P2You set priority to P2");
  // Nobody's but the user's own comment has buttons, and only with both actions.
  expect(screen.queryByRole("button", { name: "Edit your comment" })).toBeNull();
});

test("comments as lines: one line each, no body and no buttons", () => {
  feed({
    commentsAsLines: true,
    events: [event("a")],
    postingComment: "Sending",
    onEditComment: () => {},
    onDeleteComment: () => {},
  });
  const [a, posting] = entries();
  expect(a!.className).toBe("timeline-entry change");
  expect(a!.textContent).toBe("❝You commented1h");
  expect(screen.queryByRole("button")).toBeNull();
  expect(posting!.className).toBe("timeline-entry change pending");
  expect(posting!.textContent).toBe("❝You commentedjust now · posting");
});

test("the posting comment as a message shows its body after the last event", () => {
  feed({ events: [event("a")], postingComment: "On **its** way" });
  const posting = entries()[1]!;
  expect(posting.className).toBe("timeline-entry message pending");
  expect(posting.querySelector(".actor-tile")!.className).toBe("actor-tile human-1");
  expect(posting.textContent).toBe("•Youjust now · postingOn its way");
});

test("the user's own comment is edited in a form sized to its text, or deleted", () => {
  const onEditComment = vi.fn();
  const onDeleteComment = vi.fn();
  const mine = event("a", { body: "Line one" });
  feed({ events: [mine], onEditComment, onDeleteComment });

  // Looked up by label: role queries are slow, and this test renders the form many times.
  const button = (label: string) => document.querySelector<HTMLButtonElement>(`button[aria-label="${label}"]`)!;
  fireEvent.click(button("Delete your comment"));
  expect(onDeleteComment).toHaveBeenCalledWith(mine);

  const open = () => {
    fireEvent.click(button("Edit your comment"));
    return document.querySelector<HTMLTextAreaElement>("textarea.comment-edit-field")!;
  };
  let field = open();
  expect(document.activeElement).toBe(field);
  expect(field.rows).toBe(3);
  for (const [text, rows] of [
    ["a\nb\nc", 4],
    ["x\n".repeat(20), 12],
  ] as const) {
    fireEvent.change(field, { target: { value: text } });
    expect(field.rows).toBe(rows);
  }
  const outer = vi.fn();
  document.addEventListener("keydown", outer);
  fireEvent.keyDown(field, { key: "Escape" });
  document.removeEventListener("keydown", outer);
  expect(outer).not.toHaveBeenCalled();
  expect(document.querySelector("textarea")).toBeNull();

  // Unchanged or blank text closes the form without a write.
  for (const text of ["  Line one ", "   "]) {
    field = open();
    fireEvent.change(field, { target: { value: text } });
    fireEvent.click(field.form!.querySelector("button[type=submit]")!);
  }
  expect(onEditComment).not.toHaveBeenCalled();

  field = open();
  fireEvent.change(field, { target: { value: " Line two \n" } });
  fireEvent.keyDown(field, { key: "Enter", ctrlKey: true });
  expect(onEditComment).toHaveBeenCalledWith(mine, "Line two");
  expect(document.querySelector("textarea")).toBeNull();
});

test("a newly marked event is scrolled to the centre, smoothly", () => {
  const scrolled: [string | undefined, unknown][] = [];
  Element.prototype.scrollIntoView = function (this: HTMLElement, options?: unknown) {
    scrolled.push([this.dataset.event, options]);
  };
  const events = [event("a"), event("b", { occurredAt: "2026-01-01T11:30:00.000Z" })];
  const { rerender } = feed({ events });
  expect(scrolled).toEqual([]);
  const props = { events, now: NOW, labels: {}, checklist: [], scope: scope(), commentsAsLines: false };
  rerender(<ActivityFeed {...props} markedEventId="b" />);
  expect(scrolled).toEqual([["b", { block: "center", behavior: "smooth" }]]);
  delete (Element.prototype as { scrollIntoView?: unknown }).scrollIntoView;
});
