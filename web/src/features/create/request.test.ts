// The request a create form sends and the card shown while it is written.
import { createRequest, emptyDraft, provisionalRow, withProperty, type CreateDraft } from "./request";

const draft = (fields: Partial<CreateDraft> = {}): CreateDraft => ({ ...emptyDraft(), ...fields });

describe("createRequest", () => {
  it.each<{
    name: string;
    draft: CreateDraft;
    checklist?: { text: string; checked?: boolean }[];
    request: object | null;
  }>([
    { name: "a blank title makes none", draft: draft({ title: "  \n " }), request: null },
    {
      name: "trims title and description, with the defaults",
      draft: draft({ title: "  Fix it ", description: "\n why \n" }),
      request: { title: "Fix it", description: "why", status: "todo", priority: "none", labels: [] },
    },
    {
      name: "only the properties given a value, in the file's order",
      draft: draft({ title: "t", properties: { estimate: "m", type: " ", due: "2026-09-28" } }),
      request: {
        title: "t",
        description: "",
        status: "todo",
        priority: "none",
        labels: [],
        properties: { due: "2026-09-28", estimate: "m" },
      },
    },
    {
      name: "the checklist in the order shown, every item with its checked flag",
      draft: draft({ title: "t", status: "in_progress", priority: "p1", labels: ["ui", "bug"] }),
      checklist: [{ text: "b", checked: true }, { text: "a" }],
      request: {
        title: "t",
        description: "",
        status: "in_progress",
        priority: "p1",
        labels: ["ui", "bug"],
        checklist: [
          { text: "b", checked: true },
          { text: "a", checked: false },
        ],
      },
    },
  ])("$name", ({ draft: given, checklist, request }) => {
    expect(createRequest(given, checklist)).toEqual(request);
  });

  it("removes a property set to none", () => {
    const set = withProperty(draft(), "due", "2026-01-01");
    expect(withProperty(set, "due", null).properties).toEqual({});
  });
});

describe("provisionalRow", () => {
  it("shows the request under the provisional key with no id or hash", () => {
    const row = provisionalRow(
      "TW-42",
      {
        title: "t",
        labels: ["ui"],
        properties: { due: "2026-09-28", type: null },
        checklist: [{ text: "a", checked: true }],
      },
      Date.UTC(2026, 2, 2, 10),
    );
    expect(row).toMatchObject({
      key: "TW-42",
      id: "",
      contentHash: "",
      status: "todo",
      priority: "none",
      labels: ["ui"],
      due: "2026-09-28",
      createdAt: "2026-03-02T10:00:00.000Z",
      checkedCount: 1,
      checklistCount: 1,
      relativePath: ".tarnwick/tickets/TW-42/ticket.md",
    });
    expect(row).not.toHaveProperty("type");
  });
});
