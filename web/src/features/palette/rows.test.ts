// The palette's rows: the commands and why one is disabled, the property
// commands with their tags, the ticket a typed key names, the pickers' rows
// and the date pickers' typed row, and the filter that never hides the lead.
import type { ProjectReference } from "../../model/records";
import { project } from "../../testing/fixtures";
import { degradedRow, indexedRow, propertiesConfig } from "../../testing/rows";
import {
  dateLeadRow,
  filteredRows,
  NO_TICKET,
  pickerRows,
  rootRows,
  ticketLeadRow,
  UNREACHABLE,
  type PaletteActions,
  type PaletteContext,
} from "./rows";

const actions: PaletteActions = {
  create: () => undefined,
  openTicket: () => undefined,
  openProject: () => undefined,
  toggleStar: () => undefined,
  nextAppearance: () => undefined,
  toggleArchive: () => undefined,
  switchView: () => undefined,
};

// A Monday, at noon local time.
const MONDAY = new Date(2026, 8, 28, 12).getTime();

const withProperties = (): ProjectReference =>
  project("a", {
    properties: propertiesConfig({
      type: { enabled: true, values: { bug: { name: "Bug", color: "red" } } },
      due: { enabled: true, attentionDays: 3 },
      start: { enabled: false },
      estimate: { enabled: true, system: "tshirt", values: ["s", "m", "l"], hoursPerDay: 8, daysPerWeek: 5 },
    }),
  });

function context(fields: Partial<PaletteContext> = {}): PaletteContext {
  return {
    project: project("a"),
    ticket: undefined,
    tickets: [],
    projects: [project("a")],
    appearance: "system",
    ordering: "priority",
    view: "board",
    now: MONDAY,
    ...fields,
  };
}

const byId = <R extends { id: string }>(rows: R[]) => new Map(rows.map((row) => [row.id, row]));

describe("the command list", () => {
  it("disables the ticket commands without a ticket and creation in an unreachable project", () => {
    const rows = byId(rootRows(context({ project: project("a", { reachable: false }) }), actions));
    for (const id of ["status", "priority", "archive"]) {
      expect(rows.get(id)).toMatchObject({ disabled: true, reason: NO_TICKET });
    }
    expect(rows.get("create")).toMatchObject({ disabled: true, reason: UNREACHABLE });
    expect(rows.get("terminal")).toMatchObject({ disabled: true, reason: "Terminals arrive in Phase 2" });
    expect(rows.get("search")?.disabled).toBeUndefined();
  });

  it("names the other view, the appearance, the star and the archived state", () => {
    const ticket = indexedRow("TW-1", { archivedAt: "2026-09-01T00:00:00.000Z" });
    const shown = context({ view: "list", appearance: "dark", project: project("a", { starred: true }), ticket });
    const rows = byId(rootRows(shown, actions));
    expect(rows.get("view")?.label).toBe("Switch to board view");
    expect(rows.get("appearance")?.label).toBe("Toggle appearance (dark)");
    expect(rows.get("star")?.label).toBe("Unstar project");
    expect(rows.get("archive")?.label).toBe("Unarchive ticket");
    expect(rows.get("archive")?.disabled).toBeUndefined();
  });

  it("lists the enabled properties only, in their order, tagged with the ticket's values", () => {
    const ticket = indexedRow("TW-1", { type: "bug", estimate: "m", due: "2026-10-02" });
    const rows = rootRows(context({ project: withProperties(), ticket }), actions);
    const properties = rows.filter((row) => row.id.startsWith("property-"));
    expect(properties.map((row) => [row.label, row.tag])).toEqual([
      ["Set type…", "Bug"],
      ["Set estimate…", "M"],
      ["Set due date…", "2 Oct"],
    ]);
  });

  it.each([
    { field: { type: "feature" }, tag: "feature" },
    { field: { due: "2027-01-05" }, tag: "5 Jan 2027" },
    { field: { due: "someday" }, tag: "someday" },
    { field: { estimate: "xl" }, tag: "xl" },
  ])("tags $field as $tag", ({ field, tag }) => {
    const rows = rootRows(context({ project: withProperties(), ticket: indexedRow("TW-1", field) }), actions);
    expect(rows.some((row) => row.tag === tag)).toBe(true);
  });
});

describe("a typed ticket key", () => {
  const tickets = [indexedRow("TW-1"), indexedRow("TW-12k", { title: "Twelve" }), degradedRow("TW-30b")];

  it.each([
    ["12", "TW-12k"],
    ["tw-12K", "TW-12k"],
    ["TW-12k", "TW-12k"],
    ["1", "TW-1"],
    ["30", "TW-30b"],
    ["012", undefined],
    ["TW-12j", undefined],
    ["XX-12", undefined],
    ["twelve", undefined],
  ])("%j leads with %s", (query, key) => {
    expect(ticketLeadRow(query, context({ tickets }), () => undefined)?.mono).toBe(key);
  });

  it("stays at the top while the filter hides every command", () => {
    const lead = ticketLeadRow("12", context({ tickets }), () => undefined);
    const shown = filteredRows(rootRows(context({ tickets }), actions), "12", lead);
    expect(shown.map((row) => row.id)).toEqual(["ticket-TW-12k"]);
    expect(shown[0]!.label).toBe("Twelve");
  });
});

describe("pickers", () => {
  it("offers the quick dates from a Monday, a full week to next Monday, and Clear with a value", () => {
    const ticket = indexedRow("TW-1", { due: "2026-10-05" });
    const rows = pickerRows("due", context({ project: withProperties(), ticket }));
    expect(rows.map((row) => [row.label, row.tag, row.value, row.current ?? false])).toEqual([
      ["Today", "28 Sep", "2026-09-28", false],
      ["Tomorrow", "29 Sep", "2026-09-29", false],
      ["Next Monday", "5 Oct", "2026-10-05", true],
      ["In a week", "5 Oct", "2026-10-05", true],
      ["Clear", undefined, null, false],
    ]);
    expect(pickerRows("due", context({ project: withProperties(), ticket: indexedRow("TW-1") })).at(-1)?.label).toBe(
      "In a week",
    );
  });

  it("reads a typed date, or says why not unless a row already matches", () => {
    const rows = pickerRows("due", context());
    expect(dateLeadRow("", rows, undefined, MONDAY)).toBeUndefined();
    expect(dateLeadRow("2026-10-01", rows, "2026-10-01", MONDAY)).toMatchObject({
      label: "Thu 1 Oct 2026",
      value: "2026-10-01",
      current: true,
    });
    expect(dateLeadRow("31 Feb 2027", rows, undefined, MONDAY)).toMatchObject({ disabled: true, label: "31 Feb 2027" });
    expect(dateLeadRow("31 Feb 2027", rows, undefined, MONDAY)?.reason).toBeTruthy();
    expect(dateLeadRow("tom", rows, undefined, MONDAY)).toBeUndefined();
  });

  it("shows the type values without None, the estimate scale as shown, and unreachable projects", () => {
    const shown = context({
      project: withProperties(),
      projects: [withProperties(), project("b", { reachable: false })],
    });
    expect(pickerRows("type", shown).map((row) => row.label)).toEqual(["Bug"]);
    expect(pickerRows("estimate", shown).map((row) => row.label)).toEqual(["S", "M", "L"]);
    expect(pickerRows("project", shown).map((row) => row.tag)).toEqual([undefined, "unreachable"]);
    expect(pickerRows("ordering", shown).map((row) => [row.label, row.current])).toEqual([
      ["Priority", true],
      ["Due", false],
      ["Manual", false],
    ]);
  });
});
