import { indexedRow, degradedRow, propertiesConfig } from "../testing/rows";
import { dueWindow } from "./due-window";
import type { IndexedRow } from "./records";

const NOW = new Date(2026, 5, 15, 12).getTime(); // 15 Jun 2026, noon
const DUE_ON = propertiesConfig({ due: { enabled: true, attentionDays: 3 } });

const row = (fields: Partial<IndexedRow>) => indexedRow("TW-1", fields);

describe("due window", () => {
  it.each([
    { due: "2026-06-14", fields: {}, rung: "overdue", text: "1d overdue" },
    { due: "2026-06-05", fields: {}, rung: "overdue", text: "10d overdue" },
    { due: "2026-06-15", fields: {}, rung: "today", text: "Today" },
    { due: "2026-06-16", fields: {}, rung: "approaching", text: "in 1d" },
    { due: "2026-06-18", fields: {}, rung: "approaching", text: "in 3d" },
    { due: "2026-06-19", fields: {}, rung: "beyond", text: "19 Jun" },
    { due: "2027-01-15", fields: {}, rung: "beyond", text: "15 Jan 2027" },
    { due: "2026-06-14", fields: { archivedAt: "2026-06-01T00:00:00Z" }, rung: "beyond", text: "14 Jun" },
    { due: "2026-06-14", fields: { status: "done" }, rung: "beyond", text: "14 Jun" },
    { due: "2026-06-15", fields: { status: "canceled" }, rung: "beyond", text: "15 Jun" },
    { due: "2026-06-14", fields: { status: "in_review" }, rung: "overdue", text: "1d overdue" },
  ] as const)("due $due with $fields is $rung: $text", ({ due, fields, rung, text }) => {
    expect(dueWindow(row({ due, ...fields }), DUE_ON, NOW)).toEqual({ rung, text });
  });

  it("counts calendar days across a change of the clock", () => {
    const lateSaturday = new Date(2026, 8, 5, 23, 30).getTime();
    expect(dueWindow(row({ due: "2026-09-07" }), DUE_ON, lateSaturday)?.text).toBe("in 2d");
    const beforeBerlinSpring = new Date(2026, 2, 28, 23, 30).getTime();
    expect(dueWindow(row({ due: "2026-03-29" }), DUE_ON, beforeBerlinSpring)?.text).toBe("in 1d");
    const afterAutumnNight = new Date(2026, 9, 25, 0, 30).getTime();
    expect(dueWindow(row({ due: "2026-10-24" }), DUE_ON, afterAutumnNight)?.text).toBe("1d overdue");
  });

  it("uses the project's attention window", () => {
    const wide = propertiesConfig({ due: { enabled: true, attentionDays: 0 } });
    expect(dueWindow(row({ due: "2026-06-16" }), wide, NOW)?.rung).toBe("beyond");
  });

  it.each([
    { name: "without a due date", target: row({}), properties: DUE_ON },
    { name: "whose due date does not read", target: row({ due: "2026-6-16" }), properties: DUE_ON },
    { name: "in a project without due dates", target: row({ due: "2026-06-14" }), properties: propertiesConfig() },
    { name: "that is unreadable", target: degradedRow("TW-2"), properties: DUE_ON },
  ])("has none for a ticket $name", ({ target, properties }) => {
    expect(dueWindow(target, properties, NOW)).toBeNull();
  });
});
