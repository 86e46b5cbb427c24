import { degradedRow, indexedRow } from "../testing/rows";
import { absoluteTicketPath, checklistFraction, isArchived } from "./rows";

describe("rows", () => {
  it("calls only an indexed row with an archive time archived", () => {
    expect(isArchived(indexedRow("TW-1", { archivedAt: "2026-03-05T00:00:00Z" }))).toBe(true);
    expect(isArchived(indexedRow("TW-1"))).toBe(false);
    expect(isArchived(degradedRow("TW-2"))).toBe(false);
  });

  it("writes the checklist fraction only for a ticket with a checklist", () => {
    expect(checklistFraction(indexedRow("TW-1", { checkedCount: 2, checklistCount: 5 }))).toBe("2/5");
    expect(checklistFraction(indexedRow("TW-1", { checkedCount: 0, checklistCount: 3 }))).toBe("0/3");
    expect(checklistFraction(indexedRow("TW-1"))).toBe("");
    expect(checklistFraction(degradedRow("TW-2"))).toBe("");
  });

  it.each([
    ["/home/ada/code", ".tarnwick/tickets/TW-1/ticket.md", "/home/ada/code/.tarnwick/tickets/TW-1/ticket.md"],
    ["/home/ada/code//", ".tarnwick/tickets/TW-1/ticket.md", "/home/ada/code/.tarnwick/tickets/TW-1/ticket.md"],
    ["/", ".tarnwick/tickets/TW-1/ticket.md", "/.tarnwick/tickets/TW-1/ticket.md"],
    ["/home/ada/code", "/elsewhere/ticket.md", "/elsewhere/ticket.md"],
  ])("puts %j and %j together as %j", (root, relative, absolute) => {
    expect(absoluteTicketPath(root, relative)).toBe(absolute);
  });
});
