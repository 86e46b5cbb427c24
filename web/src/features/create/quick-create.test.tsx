// @vitest-environment jsdom
// Quick create as the user works it: typing and creating, Create more, the
// key before the project has loaded, defining a label, and the question when
// the project on screen changed. The files the description takes are the
// shell's pieces' business (app/create-pieces.test.tsx).
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { userEvent } from "@testing-library/user-event";
import { connectHost } from "../../host/bridge";
import type { PendingFile } from "../../host/commands";
import { appStore } from "../../store/app-store";
import { StrictFakeHost } from "../../testing/fake-host";
import { project } from "../../testing/fixtures";
import { indexedRow, propertiesConfig } from "../../testing/rows";
import { resetPageStores } from "../../testing/shell";
import type { CreatePieces } from "./pieces";
import { QuickCreate, type QuickCreateProps } from "./quick-create";
import { emptyDraft, type NewTicket } from "./request";
import { TicketCreation } from "./ticket-creation";

const pieces: CreatePieces = {
  DescriptionEditor: ({ value, onChange }) => (
    <textarea aria-label="Description" value={value} onChange={(event) => onChange(event.target.value)} />
  ),
  HeldUploads: ({ children }) => children({ dragging: false, dropTarget: {}, dropLabel: null, uploadList: null }),
};

afterEach(() => {
  cleanup();
  connectHost(undefined);
});

function setup(overrides: Partial<QuickCreateProps> = {}) {
  const created: { request: NewTicket; keepOpen: boolean; held: PendingFile[] }[] = [];
  const props: QuickCreateProps = {
    projectName: "Tarnwick",
    projectTheme: "indigo",
    provisionalKey: "TW-42",
    labels: { ui: { name: "UI", color: "blue" } },
    properties: propertiesConfig(),
    today: 0,
    pieces,
    initial: emptyDraft({ status: "in_progress" }),
    onCancel: vi.fn(),
    onCreate: (request, options) => created.push({ request, ...options }),
    onOpenFull: vi.fn(),
    ...overrides,
  };
  render(<QuickCreate {...props} />);
  return { props, created, user: userEvent.setup() };
}

describe("quick create", () => {
  it("creates with ⌘↵ from the focused title, with the preset status", async () => {
    const { created, user } = setup();
    expect(screen.getByText("TW-42")).toBeTruthy();
    expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "Title" }));
    expect(screen.getByRole("button", { name: /^Create/ })).toHaveProperty("disabled", true);
    await user.keyboard("  Fix the build ");
    await user.keyboard("{Control>}{Enter}{/Control}");
    expect(created).toEqual([
      {
        request: { title: "Fix the build", description: "", status: "in_progress", priority: "none", labels: [] },
        keepOpen: false,
        held: [],
      },
    ]);
  });

  it("with Create more empties title and description, keeps the rest and focuses the title", async () => {
    const { created, user } = setup();
    await user.click(screen.getByRole("button", { name: "Labels: none" }));
    await user.click(screen.getByRole("menuitemcheckbox", { name: "UI" }));
    await user.keyboard("{Escape}");
    await user.click(screen.getByRole("checkbox", { name: "Create more" }));
    await user.type(screen.getByRole("textbox", { name: "Title" }), "One");
    await user.type(screen.getByRole("textbox", { name: "Description" }), "Why");
    await user.click(screen.getByRole("button", { name: /^Create/ }));
    expect(created[0]?.keepOpen).toBe(true);
    expect(screen.getByRole("textbox", { name: "Title" })).toHaveProperty("value", "");
    expect(screen.getByRole("textbox", { name: "Description" })).toHaveProperty("value", "");
    expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "Title" }));
    await user.keyboard("Two{Enter}");
    expect(created.map((entry) => [entry.request.title, entry.request.status, entry.request.labels])).toEqual([
      ["One", "in_progress", ["ui"]],
      ["Two", "in_progress", ["ui"]],
    ]);
  });

  it("shows opening… and cannot create before the key is known", async () => {
    const { created, user } = setup({ provisionalKey: undefined });
    expect(screen.getByText("opening…")).toBeTruthy();
    await user.keyboard("Title{Enter}");
    expect(created).toEqual([]);
  });

  it("defines a label from the picker: taken names refused, a new one added once", async () => {
    const definer = vi.fn(async () => true);
    const { created, user } = setup({ definer });
    await user.click(screen.getByRole("button", { name: "Labels: none" }));
    await user.click(screen.getByRole("menuitem", { name: "New label" }));
    const name = screen.getByRole("textbox", { name: "New label name" });
    await user.type(name, "ui");
    expect(screen.getByText("ui already exists for UI. Please provide a new Label name.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Add label" })).toHaveProperty("disabled", true);
    await user.clear(name);
    await user.type(name, "Needs Design{Enter}");
    expect(definer).toHaveBeenCalledWith("needs-design", "Needs Design", "cyan");
    expect(name).toHaveProperty("value", "");
    expect(document.activeElement).toBe(name);
    // Escape leaves the form, not the menu or the modal.
    await user.keyboard("{Escape}");
    expect(screen.getByRole("menuitem", { name: "New label" })).toBeTruthy();
    await user.keyboard("{Escape}");
    await user.type(screen.getByRole("textbox", { name: "Title" }), "t{Enter}");
    expect(created[0]?.request.labels).toEqual(["needs-design"]);
  });

  it("keeps the form and its text when the definition is refused", async () => {
    const { user } = setup({ definer: async () => false });
    await user.click(screen.getByRole("button", { name: "Labels: none" }));
    await user.click(screen.getByRole("menuitem", { name: "New label" }));
    await user.type(screen.getByRole("textbox", { name: "New label name" }), "Ops{Enter}");
    expect(screen.getByRole("textbox", { name: "New label name" })).toHaveProperty("value", "Ops");
  });
});

describe("the full editor", () => {
  it("carries the draft from quick create, sends the checklist in order and opens the new ticket", async () => {
    resetPageStores();
    const host = new StrictFakeHost().on("create_ticket", () => ({
      ticket: indexedRow("TW-1c"),
      generation: 2,
      changes: [],
    }));
    connectHost(host);
    const a = project("a", { name: "Alpha" });
    appStore.setState({ projects: [a], activeProjectId: "a", generation: 1, tickets: [] });
    const shell = { close: vi.fn(), focusCard: vi.fn(), openTicket: vi.fn(), openHeld: vi.fn(), reopen: vi.fn() };
    const onMode = vi.fn();
    const props = {
      preset: {},
      project: a,
      definer: async () => true,
      shell,
      panelWidth: undefined,
      onPanelWidth: vi.fn(),
      pieces,
      onClose: vi.fn(),
      onMode,
    };
    const { rerender } = render(<TicketCreation {...props} mode="quick" />);
    const user = userEvent.setup();
    fireEvent.change(screen.getByRole("textbox", { name: "Title" }), { target: { value: "Carried over" } });
    await user.click(screen.getByRole("button", { name: "Open full editor →" }));
    expect(onMode).toHaveBeenCalledWith("full");
    rerender(<TicketCreation {...props} mode="full" />);
    expect(screen.getByRole("complementary", { name: "New ticket TW-1" })).toBeTruthy();
    expect(screen.getByRole("textbox", { name: "Title" })).toHaveProperty("value", "Carried over");
    const add = screen.getByRole("textbox", { name: "Add a checklist item" });
    await user.type(add, "first{Enter}second{Enter}");
    await user.click(screen.getByRole("checkbox", { name: "second" }));
    await user.keyboard("{Control>}{Enter}{/Control}");
    await host.idle();
    expect(host.callsOf("create_ticket")[0]?.args.request).toMatchObject({
      projectId: "a",
      title: "Carried over",
      checklist: [
        { text: "first", checked: false },
        { text: "second", checked: true },
      ],
    });
    expect(shell.openTicket).toHaveBeenCalledWith("TW-1c");
    expect(shell.focusCard).toHaveBeenCalledWith("TW-1");
  });
});

describe("creating after the project on screen changed", () => {
  it("asks before sending anything, and creates in the current project on confirming", async () => {
    resetPageStores();
    const host = new StrictFakeHost().on("create_ticket", () => ({
      ticket: indexedRow("TW-3q"),
      generation: 2,
      changes: [],
    }));
    connectHost(host);
    const a = project("a", { name: "Alpha" });
    const b = project("b", { name: "Beta", rootPath: "/home/ada/beta" });
    appStore.setState({ projects: [a, b], activeProjectId: "a", generation: 1, tickets: [] });
    const shell = { close: vi.fn(), focusCard: vi.fn(), openTicket: vi.fn(), openHeld: vi.fn(), reopen: vi.fn() };
    const props = {
      mode: "quick" as const,
      preset: {},
      definer: async () => true,
      shell,
      panelWidth: undefined,
      onPanelWidth: vi.fn(),
      pieces,
      onClose: vi.fn(),
      onMode: vi.fn(),
    };
    const { rerender } = render(<TicketCreation {...props} project={a} />);
    const user = userEvent.setup();
    await user.type(screen.getByRole("textbox", { name: "Title" }), "Moved");
    act(() => appStore.setState({ activeProjectId: "b", tickets: [indexedRow("TW-2a")] }));
    rerender(<TicketCreation {...props} project={b} />);
    await user.keyboard("{Enter}");
    const dialog = screen.getByRole("dialog", { name: "The active project changed" });
    expect(dialog.textContent).toContain(
      "This ticket was started in Alpha, and Beta is the project on screen now. Create it in Beta?",
    );
    expect(dialog.textContent).toContain("It lands in /home/ada/beta as TW-3, the next key free in this project.");
    expect(host.calls).toEqual([]);
    await user.click(within(dialog).getByRole("button", { name: "Create in Beta" }));
    await host.idle();
    expect(host.callsOf("create_ticket")[0]?.args.request).toMatchObject({ projectId: "b", title: "Moved" });
  });
});
