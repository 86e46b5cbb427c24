// @vitest-environment jsdom
// The sidebar and the welcome screen in the shell, on the strict fake host:
// opening and creating projects, moving them, starring, the theme's
// optimistic change, removal and where the focus goes.
import { act, cleanup, createEvent, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { connectHost } from "../../host/bridge";
import { writeStore } from "../../store/write-store";
import type { ProjectReference } from "../../model/records";
import { appStore } from "../../store/app-store";
import { openProject } from "../../store/navigation";
import { refuse, type StrictFakeHost } from "../../testing/fake-host";
import { project } from "../../testing/fixtures";
import { indexedRow } from "../../testing/rows";
import { renderShell, shellHost, snapshotOf } from "../../testing/shell";
import { defineLabel, locateProject, renameProject } from "./flows";
import { reloadFromDisk } from "./project-sidebar";
import { createRegion } from "./sidebar-store";

afterEach(() => {
  cleanup();
  createRegion.getState().close();
  connectHost(undefined);
});

const three = (): ProjectReference[] => ["a", "b", "c"].map((id, order) => project(id, { order }));

/** A host whose registry answers the project commands as the program would. */
function registryHost(projects: ProjectReference[]): { host: StrictFakeHost; projects: ProjectReference[] } {
  const script = { projects };
  const host = shellHost(script);
  const replace = (changed: ProjectReference) => {
    script.projects = script.projects.map((known) => (known.id === changed.id ? changed : known));
    return changed;
  };
  const find = (id: unknown) => script.projects.find((known) => known.id === id) as ProjectReference;
  host
    .on("set_project_starred", ({ args }) => replace({ ...find(args.projectId), starred: args.starred as boolean }))
    .on("update_project_theme", ({ args }) => replace({ ...find(args.projectId), theme: args.theme as string }))
    .on("update_project_name", ({ args }) => replace({ ...find(args.projectId), name: args.name as string }))
    .on("move_project_after", ({ args }) => {
      const moved = find(args.projectId);
      const rest = script.projects.filter((known) => known !== moved);
      const at = args.afterProjectId === null ? 0 : rest.findIndex((known) => known.id === args.afterProjectId) + 1;
      rest.splice(at, 0, moved);
      script.projects = rest.map((known, order) => ({ ...known, order }));
      return script.projects;
    })
    .on("remove_project", ({ args }) => {
      script.projects = script.projects.filter((known) => known.id !== args.projectId);
      return null;
    });
  return {
    host,
    get projects() {
      return script.projects;
    },
  };
}

const local = () => within(screen.getByRole("region", { name: "Local" }));
const starredList = () => within(screen.getByRole("region", { name: "Starred" }));
const linkName = (name: string) => new RegExp(`^${name}(?! menu)`);
const link = (name: string) => local().getByRole("button", { name: linkName(name) });
const toast = () => writeStore.getState().toast?.message;

describe("opening and creating", () => {
  it("opens a folder that holds a project without the create form", async () => {
    const { host } = registryHost(three());
    const found = project("d", { name: "Found", order: 3, rootPath: "/home/ada/found" });
    host
      .queueDialog("/home/ada/found")
      .on("folder_holds_project", () => true)
      .on("register_project", () => found);
    await renderShell(host);
    const before = host.calls.length;
    fireEvent.click(screen.getByRole("button", { name: "Open folder" }));
    await waitFor(() => expect(appStore.getState().activeProjectId).toBe("d"));
    await host.idle();
    const commands = host.calls.slice(before).map((call) => call.command);
    // The page's own background calls (the probe, preferences, the daily
    // update check once the page is idle) may fall in between.
    const background = ["report_visible_ui", "write_preferences", "update_status", "check_for_update"];
    const projectCalls = commands.filter((command) => !background.includes(command));
    expect(projectCalls).toEqual(["folder_holds_project", "register_project", "open_project"]);
    expect(screen.queryByRole("form", { name: "New project" })).toBeNull();
  });

  it("opens the create form for a folder without one, then creates there", async () => {
    const { host } = registryHost(three());
    host
      .queueDialog("/home/ada/my-cool_app.web")
      .on("folder_holds_project", () => false)
      .on("create_project", ({ args }) => {
        const request = args.request as Record<string, string>;
        return project("n", { ...request, order: 3 });
      });
    await renderShell(host);
    fireEvent.click(screen.getByRole("button", { name: "Open folder" }));
    const form = await screen.findByRole("form", { name: "New project" });
    expect(within(form).getByLabelText("Name")).toHaveProperty("value", "my-cool_app.web");
    expect(document.activeElement).toBe(within(form).getByLabelText("Name"));
    expect(within(form).getByLabelText("Key")).toHaveProperty("value", "MCAW");
    fireEvent.click(within(form).getByRole("radio", { name: /Plum/ }));
    fireEvent.click(within(form).getByRole("button", { name: "Create project" }));
    await waitFor(() => expect(appStore.getState().activeProjectId).toBe("n"));
    expect(host.callsOf("create_project")[0]!.args.request).toEqual({
      rootPath: "/home/ada/my-cool_app.web",
      name: "my-cool_app.web",
      key: "MCAW",
      theme: "plum",
    });
    expect(screen.queryByRole("form", { name: "New project" })).toBeNull();
  });

  it("keeps a typed key while the name changes, and blocks a bad one", async () => {
    const { host } = registryHost(three());
    await renderShell(host);
    fireEvent.click(screen.getByRole("button", { name: "Create project" }));
    const form = screen.getByRole("form", { name: "New project" });
    const name = within(form).getByLabelText("Name");
    const key = within(form).getByLabelText("Key");
    fireEvent.change(name, { target: { value: "road map" } });
    expect(key).toHaveProperty("value", "RM");
    fireEvent.change(key, { target: { value: "9x" } });
    expect(within(form).getByText("Uppercase letters and digits, starting with a letter, such as TW.")).toBeDefined();
    expect(within(form).getByRole("button", { name: "Choose folder" })).toHaveProperty("disabled", true);
    fireEvent.change(key, { target: { value: "plan" } });
    fireEvent.change(name, { target: { value: "something else" } });
    expect(key).toHaveProperty("value", "PLAN");
    fireEvent.click(within(form).getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("form", { name: "New project" })).toBeNull();
  });

  it("creates from the welcome screen in the folder the dialog gave", async () => {
    const { host } = registryHost([]);
    host
      .queueDialog("/home/ada/notes")
      .on("folder_holds_project", () => false)
      .on("create_project", ({ args }) => project("n", { ...(args.request as object) }));
    await renderShell(host);
    fireEvent.click(screen.getByRole("button", { name: "Create a project" }));
    expect(await screen.findByRole("heading", { name: "New project" })).toBeDefined();
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "  " } });
    fireEvent.click(screen.getByRole("button", { name: "Create project" }));
    await waitFor(() => expect(host.callsOf("create_project")).toHaveLength(1));
    expect(host.callsOf("create_project")[0]!.args.request).toMatchObject({ name: "Untitled Project", key: "TW" });
  });
});

describe("moving projects", () => {
  it("moves the third project up twice with Alt+ArrowUp, and Undo puts it back", async () => {
    const registry = registryHost(three());
    await renderShell(registry.host);
    const row = link("Project c");
    expect(row.getAttribute("aria-keyshortcuts")).toBe("Meta+3 Alt+ArrowUp Alt+ArrowDown");
    fireEvent.keyDown(row, { key: "ArrowUp", altKey: true });
    await registry.host.idle();
    fireEvent.keyDown(link("Project c"), { key: "ArrowUp", altKey: true });
    // The new order shows before the answer.
    expect(appStore.getState().projects.map((known) => known.id)).toEqual(["c", "a", "b"]);
    await registry.host.idle();
    expect(registry.host.callsOf("move_project_after").map((call) => call.args.afterProjectId)).toEqual(["a", null]);
    expect(toast()).toBe("Moved Project c to 1 of 3 · ⌘1");
    expect(registry.projects.map((known) => known.id)).toEqual(["c", "a", "b"]);
    await act(async () => writeStore.getState().toast?.undo?.());
    await registry.host.idle();
    expect(registry.host.callsOf("move_project_after").at(-1)!.args).toEqual({ projectId: "c", afterProjectId: "a" });
    expect(appStore.getState().projects.map((known) => known.id)).toEqual(["a", "c", "b"]);
  });

  it("puts the order back when the move fails", async () => {
    const registry = registryHost(three());
    registry.host.on("move_project_after", () => refuse({ code: "io", message: "disk full", recoverable: true }));
    await renderShell(registry.host);
    fireEvent.keyDown(link("Project b"), { key: "ArrowDown", altKey: true });
    await registry.host.idle();
    expect(appStore.getState().projects.map((known) => known.id)).toEqual(["a", "b", "c"]);
    expect(appStore.getState().error?.message).toBe("disk full");
  });

  it("drops a dragged row below the row under the pointer", async () => {
    const registry = registryHost(three());
    await renderShell(registry.host);
    const rows = () => [...document.querySelectorAll<HTMLElement>("[aria-label='Local'] .project-row")];
    const [first, , third] = rows();
    third!.getBoundingClientRect = () => ({ top: 100, height: 30, bottom: 130 }) as DOMRect;
    // The page's drag events carry the pointer's height, which jsdom's do not.
    const at = (event: Event) => Object.defineProperty(event, "clientY", { value: 120 });
    fireEvent.dragStart(first!);
    fireEvent(third!, at(createEvent.dragOver(third!)));
    expect(third!.className).toContain("drop-below");
    fireEvent(third!, at(createEvent.drop(third!)));
    await registry.host.idle();
    expect(registry.host.callsOf("move_project_after")[0]!.args).toEqual({ projectId: "a", afterProjectId: "c" });
  });

  it("leaves a list of one alone while the other list holds several", async () => {
    const registry = registryHost([project("a", { order: 0 }), project("b", { order: 1, starred: true })]);
    await renderShell(registry.host);
    const only = starredList().getByRole("button", { name: linkName("Project b") });
    expect(only.getAttribute("aria-keyshortcuts")).toBe("Meta+2");
    expect(only.closest("li")!.getAttribute("draggable")).toBe("false");
    fireEvent.keyDown(only, { key: "ArrowUp", altKey: true });
    // Ctrl with Alt is not the move either.
    fireEvent.keyDown(link("Project b"), { key: "ArrowUp", altKey: true, ctrlKey: true });
    await registry.host.idle();
    expect(registry.host.callsOf("move_project_after")).toHaveLength(0);
  });
});

describe("the project menu", () => {
  it("stars a project once the answer comes, and lists it under Starred", async () => {
    const registry = registryHost(three());
    await renderShell(registry.host);
    expect(starredList().getByText("No starred projects")).toBeDefined();
    fireEvent.click(screen.getByRole("button", { name: "Project b menu" }));
    fireEvent.click(screen.getByRole("menuitem", { name: /Star project/ }));
    expect(appStore.getState().projects[1]!.starred).toBe(false);
    await registry.host.idle();
    expect(registry.host.callsOf("set_project_starred")[0]!.args).toEqual({ projectId: "b", starred: true });
    expect(toast()).toBe("Starred Project b");
    expect(starredList().getByRole("button", { name: linkName("Project b") })).toBeDefined();
  });

  it("shows a new theme at once and takes it back when the write fails", async () => {
    const registry = registryHost(three());
    let answer: (() => void) | undefined;
    registry.host.on(
      "update_project_theme",
      () => new Promise((_, reject) => (answer = () => reject(new Error("refused")))),
    );
    await renderShell(registry.host);
    fireEvent.click(screen.getByRole("button", { name: "Project a menu" }));
    fireEvent.click(screen.getByRole("menuitem", { name: /Theme/ }));
    fireEvent.click(screen.getByRole("menuitemradio", { name: /Clay/ }));
    expect(appStore.getState().projects[0]!.theme).toBe("clay");
    await waitFor(() => expect(answer).toBeDefined());
    await act(async () => answer!());
    await registry.host.idle();
    expect(appStore.getState().projects[0]!.theme).toBe("indigo");
  });

  it("removes the open project: the welcome screen shows with the focus on its first button", async () => {
    const registry = registryHost(three());
    await renderShell(registry.host);
    expect(appStore.getState().activeProjectId).toBe("a");
    fireEvent.click(screen.getByRole("button", { name: "Project a menu" }));
    fireEvent.click(screen.getByRole("menuitem", { name: /Remove from app/ }));
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Remove from app" }));
    await registry.host.idle();
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("button", { name: "Create a project" })));
    expect(appStore.getState().projects.map((known) => known.id)).toEqual(["b", "c"]);
  });

  it("removes another project: the focus goes to the first project link", async () => {
    const registry = registryHost(three());
    await renderShell(registry.host);
    fireEvent.click(screen.getByRole("button", { name: "Project c menu" }));
    fireEvent.click(screen.getByRole("menuitem", { name: /Remove from app/ }));
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Remove from app" }));
    await registry.host.idle();
    await waitFor(() => expect(document.activeElement).toBe(document.querySelector(".side-panel .project-link")));
    expect(appStore.getState().activeProjectId).toBe("a");
  });
});

describe("renaming", () => {
  it("sends nothing for the same name with blanks, and opens the project again after a rename", async () => {
    const registry = registryHost(three());
    await renderShell(registry.host);
    expect(await renameProject("a", "  Project a  ")).toBe(false);
    expect(await renameProject("a", "   ")).toBe(false);
    expect(registry.host.callsOf("update_project_name")).toHaveLength(0);
    const opened = registry.host.callsOf("open_project").length;
    expect(await renameProject("a", " Alpha ")).toBe(true);
    await registry.host.idle();
    expect(registry.host.callsOf("update_project_name")[0]!.args).toEqual({ projectId: "a", name: "Alpha" });
    expect(registry.host.callsOf("open_project")).toHaveLength(opened + 1);
    expect(toast()).toBe("Renamed to Alpha");
    await act(async () => writeStore.getState().toast?.undo?.());
    await registry.host.idle();
    expect(toast()).toBe("Renamed back to Project a");
  });
});

describe("the identity", () => {
  it("shows the unreachable project's warning and copies its path", async () => {
    const registry = registryHost([project("a", { reachable: false, rootPath: "/home/ada/code/tw" })]);
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    try {
      const gone = { code: "project_unavailable", message: "Folder not found", recoverable: true } as const;
      registry.host.on("open_project", () => refuse(gone));
      await renderShell(registry.host);
      const identity = document.querySelector(".project-identity") as HTMLElement;
      expect(within(identity).getByText("Unreachable")).toBeDefined();
      const chip = within(identity).getByRole("button", { name: "Copy path — /home/ada/code/tw" });
      expect(chip.textContent).toBe("~/code/tw");
      fireEvent.click(chip);
      await waitFor(() => expect(toast()).toBe("Path copied"));
      expect(writeText).toHaveBeenCalledWith("/home/ada/code/tw");
    } finally {
      Object.defineProperty(navigator, "clipboard", { value: undefined, configurable: true });
    }
  });
});

describe("locating a moved project", () => {
  it("opens the folder dialog in the folder that held it", async () => {
    const registry = registryHost([project("a", { reachable: false, rootPath: "/home/ada/code/tw" })]);
    const gone = { code: "project_unavailable", message: "Folder not found", recoverable: true } as const;
    registry.host.on("open_project", () => refuse(gone)).queueDialog(null);
    await renderShell(registry.host);
    await act(() => locateProject("a"));
    const dialogs = registry.host.log.filter((entry) => entry.command === "plugin:dialog|open");
    expect(dialogs.map((entry) => JSON.parse(entry.body as string))).toEqual([
      {
        options: {
          title: "Locate the Tarnwick project folder",
          directory: true,
          multiple: false,
          defaultPath: "/home/ada/code",
        },
      },
    ]);
  });
});

describe("reloading from disk", () => {
  // The rebuild of a answers only after b was opened: the page stays on b.
  it.each([
    {
      outcome: "the snapshot",
      answer: (resolve: (value: unknown) => void) => resolve(snapshotOf(project("a"), [indexedRow("TW-1")])),
    },
    {
      outcome: "a failure",
      answer: (_: unknown, reject: (error: unknown) => void) =>
        reject({ code: "io", message: "Late failure", recoverable: true }),
    },
  ])("drops $outcome of a project no longer open", async ({ answer }) => {
    const script = { projects: three(), rows: { b: [indexedRow("TW-2", { title: "Of b" })] } };
    const host = shellHost(script);
    await renderShell(host);
    let settle: (() => void) | undefined;
    host.on(
      "rebuild_index",
      () =>
        new Promise((resolve, reject) => {
          settle = () => answer(resolve, (error) => reject({ __appError: error }));
        }),
    );
    const reloading = reloadFromDisk("a");
    await waitFor(() => expect(settle).toBeDefined());
    host.on("rebuild_index", () => snapshotOf(project("b"), script.rows.b));
    await act(() => openProject("b"));
    await act(async () => {
      settle?.();
      await reloading;
    });
    await host.idle();
    expect(appStore.getState().activeProjectId).toBe("b");
    expect(appStore.getState().tickets.map((row) => row.key)).toEqual(["TW-2"]);
    expect(appStore.getState().error).toBeUndefined();
  });
});

describe("a label defined while creating a ticket", () => {
  it("adds the label, or shows the refusal as a danger toast instead of the banner", async () => {
    const registry = registryHost(three());
    registry.host.on("add_project_label", ({ args }) => ({
      ...project("a"),
      labels: { [args.slug as string]: { name: args.name as string, color: args.color as string } },
    }));
    await renderShell(registry.host);
    expect(await defineLabel("a", "ux", "UX", "blue")).toBe(true);
    expect(toast()).toBe("Added the ux label");
    expect(appStore.getState().projects[0]!.labels).toEqual({ ux: { name: "UX", color: "blue" } });
    registry.host.on("add_project_label", () =>
      refuse({ code: "parse_failed", message: "A label named ux exists", recoverable: true }),
    );
    expect(await defineLabel("a", "ux", "UX", "blue")).toBe(false);
    expect(writeStore.getState().toast).toMatchObject({ message: "A label named ux exists", tone: "danger" });
    expect(appStore.getState().error).toBeUndefined();
  });
});
