// @vitest-environment jsdom
// The page-wide keys over the open layers, and the palette in the shell on
// the strict fake host: a typed key, pickers and Escape, the wrap of the
// arrows, a write from a picker, and the search through the back end.
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { connectHost } from "../../host/bridge";
import { HELD_CHANGE_TEXT } from "../../store/run-write";
import { writeStore } from "../../store/write-store";
import type { AppError, PropertiesConfig, TicketRow } from "../../model/records";
import { appStore } from "../../store/app-store";
import { shellStore } from "../../store/shell-store";
import { refuse } from "../../testing/fake-host";
import { project } from "../../testing/fixtures";
import { indexedRow, propertiesConfig } from "../../testing/rows";
import { renderShell, shellHost } from "../../testing/shell";

afterEach(() => {
  cleanup();
  connectHost(undefined);
});

const ROWS: TicketRow[] = [indexedRow("TW-1", { title: "First" }), indexedRow("TW-12k", { title: "Twelve" })];

async function shell(options: { projects?: number; rows?: TicketRow[]; properties?: PropertiesConfig } = {}) {
  const projects = ["a", "b", "c"]
    .slice(0, options.projects ?? 3)
    .map((id, order) => project(id, { order, ...(options.properties ? { properties: options.properties } : {}) }));
  const host = shellHost({ projects, rows: { a: options.rows ?? ROWS, b: ROWS } });
  await renderShell(host);
  return host;
}

const press = (key: string, init: KeyboardEventInit = {}, target: Element = document.body) =>
  fireEvent.keyDown(target, { key, ...init });
const palette = () => screen.queryByRole("dialog", { name: "Command palette" });
const input = () => screen.getByRole("combobox", { name: "Command palette input" });
const activeOption = () =>
  screen.getAllByRole("option").find((option) => option.getAttribute("aria-selected") === "true");

describe("the page-wide keys", () => {
  type Layer = "none" | "palette" | "creation" | "menu" | "settings";
  const open = (layer: Layer) => {
    const state = shellStore.getState();
    if (layer === "palette") act(() => state.setPalette(true));
    if (layer === "creation") act(() => state.setCreation("quick"));
    if (layer === "menu") act(() => state.setProjectSettingsMenuOpen(true));
    if (layer === "settings") act(() => state.setSettingsSection("labels"));
  };
  const outcome = () => {
    const state = shellStore.getState();
    return {
      palette: state.paletteOpen,
      creation: state.creation,
      settings: state.settingsSection,
      active: appStore.getState().activeProjectId,
    };
  };

  // From project a with no layer: what each press changes, with each layer open first.
  interface Case {
    keys: [string, KeyboardEventInit];
    layer: Layer;
    field?: boolean;
    expect: Partial<ReturnType<typeof outcome>>;
  }
  const table: Case[] = [
    { keys: ["k", { ctrlKey: true }], layer: "none", expect: { palette: true } },
    { keys: ["K", { metaKey: true }], layer: "none", field: true, expect: { palette: true } },
    { keys: ["k", { ctrlKey: true }], layer: "menu", expect: { palette: false } },
    { keys: ["c", {}], layer: "none", expect: { creation: "quick" } },
    { keys: ["c", {}], layer: "none", field: true, expect: { creation: "none" } },
    { keys: ["c", {}], layer: "settings", expect: { creation: "none" } },
    { keys: ["c", { altKey: true }], layer: "none", expect: { creation: "none" } },
    { keys: [",", { ctrlKey: true }], layer: "none", expect: { settings: "general" } },
    { keys: [",", { ctrlKey: true }], layer: "settings", expect: { settings: "labels" } },
    { keys: [",", { ctrlKey: true }], layer: "creation", expect: { settings: undefined } },
    { keys: [",", { ctrlKey: true }], layer: "palette", expect: { settings: undefined } },
    { keys: ["2", { ctrlKey: true, code: "Digit2" }], layer: "none", field: true, expect: { active: "b" } },
    { keys: ["2", { ctrlKey: true, code: "Digit2" }], layer: "palette", expect: { active: "a" } },
    { keys: ["2", { ctrlKey: true, code: "Digit2" }], layer: "settings", expect: { active: "a" } },
    { keys: ["4", { ctrlKey: true, code: "Digit4" }], layer: "none", expect: { active: "a" } },
  ];

  it.each(table)("$keys with $layer open (in a field: $field)", async ({ keys, layer, field, expect: expected }) => {
    await shell();
    open(layer);
    const target = field ? screen.getByRole("textbox", { name: "Filter tickets" }) : document.body;
    if (field) target.focus();
    press(keys[0], keys[1], target);
    expect(outcome()).toMatchObject(expected);
  });

  it("focuses the filter with ⌘F, and Escape empties a filter when nothing else is open", async () => {
    await shell();
    press("f", { ctrlKey: true });
    const filter = screen.getByRole("textbox", { name: "Filter tickets" });
    expect(document.activeElement).toBe(filter);
    fireEvent.change(filter, { target: { value: "first" } });
    act(() => (document.activeElement as HTMLElement).blur());
    press("Escape");
    expect((filter as HTMLInputElement).value).toBe("");
    expect(document.activeElement).toBe(filter);
  });

  it("without an active project: ⌘K does nothing and ⌘1 opens the first project", async () => {
    await shell();
    act(() => appStore.getState().setActiveProjectId(undefined));
    press("k", { ctrlKey: true });
    expect(shellStore.getState().paletteOpen).toBe(false);
    press("1", { ctrlKey: true, code: "Digit1" });
    expect(appStore.getState().activeProjectId).toBe("a");
  });
});

describe("the palette", () => {
  it("opens TW-12k from the digits 12 and Enter, without giving the focus back", async () => {
    await shell();
    press("k", { ctrlKey: true });
    expect(document.activeElement).toBe(input());
    fireEvent.change(input(), { target: { value: "12" } });
    expect(activeOption()?.textContent).toContain("TW-12k");
    fireEvent.keyDown(input(), { key: "Enter" });
    expect(palette()).toBeNull();
    expect(shellStore.getState().selectedKey).toBe("TW-12k");
  });

  it("goes back from a picker with Escape, closes with a second, and gives the focus back", async () => {
    await shell();
    const filter = screen.getByRole("textbox", { name: "Filter tickets" });
    filter.focus();
    press("k", { ctrlKey: true }, filter);
    fireEvent.change(input(), { target: { value: "theme" } });
    fireEvent.keyDown(input(), { key: "Enter" });
    expect(screen.getByRole("listbox", { name: "theme options" })).toBeDefined();
    expect(input()).toHaveProperty("value", "");
    fireEvent.keyDown(input(), { key: "Escape" });
    expect(screen.getByRole("listbox", { name: "Commands" })).toBeDefined();
    // ⌘K inside neither closes nor reopens.
    fireEvent.keyDown(input(), { key: "k", ctrlKey: true });
    expect(palette()).not.toBeNull();
    fireEvent.keyDown(input(), { key: "Escape" });
    expect(palette()).toBeNull();
    await waitFor(() => expect(document.activeElement).toBe(filter));
  });

  it("wraps the arrows and skips disabled rows on Enter", async () => {
    await shell();
    press("k", { ctrlKey: true });
    fireEvent.keyDown(input(), { key: "ArrowUp" });
    expect(activeOption()?.textContent).toContain("New terminal");
    fireEvent.keyDown(input(), { key: "Enter" });
    expect(palette()).not.toBeNull();
    fireEvent.keyDown(input(), { key: "ArrowDown" });
    expect(activeOption()?.textContent).toContain("Create ticket");
  });

  it("changes the focused ticket's status from the picker, with Undo", async () => {
    const host = await shell();
    host.on("edit_ticket", ({ args }) => {
      const request = args.request as { ticketKey: string; edit: { status: string } };
      const ticket = { ...ROWS[0]!, status: request.edit.status, contentHash: "b".repeat(64) };
      return { ticket, generation: 2, changes: [] };
    });
    const card = document.querySelector<HTMLElement>("[data-ticket-key='TW-1']")!;
    card.focus();
    press("k", { ctrlKey: true }, card);
    fireEvent.click(screen.getByRole("option", { name: /Change status/ }));
    fireEvent.click(screen.getByRole("option", { name: /In Progress/ }));
    expect(palette()).toBeNull();
    await host.idle();
    const request = host.callsOf("edit_ticket")[0]!.args.request as Record<string, unknown>;
    expect(request).toMatchObject({ ticketKey: "TW-1", edit: { status: "in_progress" } });
    expect(writeStore.getState().toast?.message).toBe("TW-1 → In Progress");
    await act(async () => writeStore.getState().toast?.undo?.());
    await host.idle();
    expect(host.callsOf("edit_ticket")[1]!.args.request).toMatchObject({
      expectedHash: "b".repeat(64),
      edit: { status: "todo" },
    });
    expect(writeStore.getState().toast?.message).toBe("TW-1 status restored");
  });

  // Every write of the palette goes the views' way: a refusal over a changed
  // file offers "Open ticket", which opens the panel with the edit held.
  it.each([
    { command: /Change status/, option: /Done/, edit: { status: "done" } },
    { command: /Set priority/, option: /Urgent/, edit: { priority: "urgent" } },
    { command: /Set type/, option: /Bug/, edit: { type: "bug" } },
    { command: /Archive ticket/, option: undefined, edit: { archived: true } },
  ])("holds the refused edit of $command for the ticket's panel", async ({ command, option, edit }) => {
    const conflict: AppError = {
      code: "conflict",
      message: "TW-1 changed on disk. Your version was not written over it.",
      recoverable: true,
      context: { ticketKey: "TW-1" },
    };
    const types = { enabled: true, values: { bug: { name: "Bug", color: "red" } } };
    const host = await shell({ properties: propertiesConfig({ type: types }) });
    host.on("edit_ticket", () => refuse(conflict));
    host.on("read_ticket", () => refuse({ code: "io", message: "Not read in this test", recoverable: true }));
    const card = document.querySelector<HTMLElement>("[data-ticket-key='TW-1']")!;
    card.focus();
    press("k", { ctrlKey: true }, card);
    fireEvent.click(screen.getByRole("option", { name: command }));
    if (option !== undefined) fireEvent.click(screen.getByRole("option", { name: option }));
    await host.idle();
    const toast = writeStore.getState().toast;
    expect(toast?.message).toContain(HELD_CHANGE_TEXT);
    act(() => toast?.review?.());
    expect(shellStore.getState().selectedKey).toBe("TW-1");
    expect(shellStore.getState().heldConflict).toEqual({ ticketKey: "TW-1", error: conflict, edit });
  });

  it("searches the index: the empty query at once, one request after the pause, and the limit note", async () => {
    const host = await shell();
    const many = Array.from({ length: 150 }, (_, index) => indexedRow(`TW-${index + 1}`, { title: `alpha ${index}` }));
    host.on("search_tickets", ({ args }) => ({
      tickets: args.query === "" ? [] : many.slice(0, 100),
      elapsedMs: 1,
    }));
    press("k", { ctrlKey: true });
    fireEvent.click(screen.getByRole("option", { name: /Search tickets/ }));
    await host.idle();
    expect(host.callsOf("search_tickets").map((call) => call.args.query)).toEqual([""]);
    expect(await screen.findByText("This project has no tickets to find yet.")).toBeDefined();
    for (const typed of ["a", "al", "alp", "alpha"]) fireEvent.change(input(), { target: { value: typed } });
    await waitFor(() => expect(host.callsOf("search_tickets")).toHaveLength(2));
    expect(host.callsOf("search_tickets")[1]!.args).toEqual({ projectId: "a", query: "alpha" });
    await waitFor(() => expect(within(screen.getByRole("listbox")).getAllByRole("option")).toHaveLength(100));
    expect(screen.getByText("Showing the first 100 matches. Narrow the query to see the rest.")).toBeDefined();
    // A hundred rows drawn in jsdom take a while on a busy machine.
  }, 20_000);

  it("ends the wait when a search fails: the failure shows in place of Searching…, and in the store", async () => {
    const host = await shell();
    const failure: AppError = { code: "io", message: "The index could not be read.", recoverable: true };
    host.on("search_tickets", () => refuse(failure));
    press("k", { ctrlKey: true });
    fireEvent.click(screen.getByRole("option", { name: /Search tickets/ }));
    await host.idle();
    await waitFor(() => expect(screen.queryByText("Searching…")).toBeNull());
    expect(screen.getByText("The index could not be read.")).toBeDefined();
    expect(appStore.getState().error).toEqual(failure);
    expect(palette()).not.toBeNull();
  });

  it("shows No matches with a way to clear the query", async () => {
    await shell();
    press("k", { ctrlKey: true });
    fireEvent.change(input(), { target: { value: "zzz" } });
    expect(screen.getByText("No matches")).toBeDefined();
    fireEvent.click(screen.getByRole("button", { name: "Clear query" }));
    expect(input()).toHaveProperty("value", "");
    expect(screen.getAllByRole("option").length).toBeGreaterThan(5);
  });
});
