// @vitest-environment jsdom
// The shell against the strict fake host: which project start-up opens, a
// folder that cannot be reached and comes back, failures, the filter and its
// writes, the refresh when the window comes back, and what the page reports.
import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { connectHost } from "../host/bridge";
import { writeStore } from "../store/write-store";
import type { ProjectReference, TicketRow } from "../model/records";
import { appStore } from "../store/app-store";
import { openProject } from "../store/navigation";
import { refuse, type StrictFakeHost } from "../testing/fake-host";
import { changed, project, removed } from "../testing/fixtures";
import { degradedRow, indexedRow } from "../testing/rows";
import { renderShell, shellHost, type ShellScript } from "../testing/shell";
import { installPageGuards } from "./page-guards";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  connectHost(undefined);
});

const rows = (id: string): TicketRow[] => [
  indexedRow("TW-1", { title: `${id} first` }),
  indexedRow("TW-2", { title: "" }),
  indexedRow("TW-3", { title: `${id} third` }),
];

function projects(reachable: readonly string[]): ProjectReference[] {
  return ["a", "b", "c"].map((id, order) => project(id, { order, reachable: reachable.includes(id) }));
}

/** Resolves with the first report of what the page shows. */
async function firstProbe(host: StrictFakeHost): Promise<Record<string, unknown>> {
  await waitFor(() => expect(host.callsOf("report_visible_ui")).not.toHaveLength(0));
  return host.callsOf("report_visible_ui")[0]!.args.probe as Record<string, unknown>;
}

describe("start-up", () => {
  // Three projects; the stored id names a reachable one (the last, so that it
  // is not also the first reachable), the unreachable "c", or nothing known.
  const table: { reachable: string[]; stored: string; opens?: string; shows?: string }[] = [
    { reachable: [], stored: "c", shows: "a" },
    { reachable: [], stored: "zz", shows: "a" },
    { reachable: ["b"], stored: "b", opens: "b" },
    { reachable: ["b"], stored: "c", opens: "b" },
    { reachable: ["b"], stored: "zz", opens: "b" },
    { reachable: ["a", "b"], stored: "b", opens: "b" },
    { reachable: ["a", "b"], stored: "c", opens: "a" },
    { reachable: ["a", "b"], stored: "zz", opens: "a" },
  ];

  it.each(table)("with $reachable reachable and $stored stored", async ({ reachable, stored, opens, shows }) => {
    const host = shellHost({
      projects: projects(reachable),
      stored: { activeProjectId: stored },
      rows: { a: rows("a"), b: rows("b") },
    });
    await renderShell(host);
    const probe = await firstProbe(host);
    expect(host.callsOf("open_project").map((call) => call.args.projectId)).toEqual(opens ? [opens] : []);
    expect(probe.projectId).toBe(opens ?? shows);
    if (opens) {
      // The first report already names the opened project's rows; an empty title is left out.
      expect(probe).toMatchObject({ rowCount: 3, rowTitles: [`${opens} first`, `${opens} third`], lastSequence: 0 });
      expect(screen.queryByRole("heading", { name: "Folder not found" })).toBeNull();
    } else {
      expect(probe).toMatchObject({ rowCount: 0, rowTitles: [] });
      expect(screen.getByRole("heading", { name: "Folder not found" })).toBeDefined();
    }
  });

  it("shows the welcome shell when no project is registered, and opens nothing", async () => {
    const host = shellHost({ projects: [] });
    const { container } = await renderShell(host);
    expect(container.querySelector("main.welcome-shell")).not.toBeNull();
    expect(container.querySelector(".app-frame")).toBeNull();
    expect(host.callsOf("open_project")).toEqual([]);
    expect(host.callsOf("report_visible_ui")).toEqual([]);
  });

  it("comes to the same page when every effect runs twice", async () => {
    const host = shellHost({
      projects: projects(["a", "b"]),
      stored: { activeProjectId: "b" },
      rows: { b: rows("b") },
    });
    await renderShell(host, { strict: true });
    await waitFor(() => expect(screen.getByText("b third")).toBeDefined());
    expect(appStore.getState()).toMatchObject({ activeProjectId: "b", loading: false, error: undefined });
  });

  it("shows a failed project list as the error, and a failed subscription too", async () => {
    const host = shellHost({ projects: projects(["a"]) });
    host.on("list_projects", () =>
      refuse({ code: "io", message: "The registry could not be read", recoverable: true }),
    );
    await renderShell(host);
    expect(screen.getByRole("alert").textContent).toContain("The registry could not be read");
    cleanup();

    // The page's own subscription is made before the first render; its refusal is plain text.
    const events = Promise.reject("Command plugin:event|listen not found");
    events.catch(() => undefined);
    await renderShell(shellHost({ projects: projects(["a"]) }), { events });
    expect(screen.getByRole("alert").textContent).toContain("Command plugin:event|listen not found");
  });
});

describe("a project that cannot be reached", () => {
  it("shows the panel instead of an error, and the board once it is back on focus", async () => {
    const script: ShellScript = { projects: projects(["a"]), rows: { a: rows("a") } };
    const host = shellHost(script);
    host.on("open_project", () => refuse({ code: "project_unavailable", message: "No folder", recoverable: true }));
    await renderShell(host);
    expect(screen.getByRole("heading", { name: "Folder not found" })).toBeDefined();
    expect(screen.getByText("/home/ada/a")).toBeDefined();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.queryByRole("textbox", { name: "Filter tickets" })).toBeNull();

    host.on("open_project", (call) => ({
      project: project(String(call.args.projectId)),
      tickets: rows("a"),
      generation: 2,
      rebuiltInMs: 1,
      sequence: 0,
    }));
    act(() => {
      window.dispatchEvent(new Event("focus"));
    });
    await host.idle();
    expect(host.callsOf("list_projects")).toHaveLength(2);
    expect(host.callsOf("rebuild_index")).toEqual([]);
    expect(screen.getByText("a first")).toBeDefined();
    expect(screen.queryByRole("heading", { name: "Folder not found" })).toBeNull();
  });

  it("stays unreachable, and shows nothing, while the new list still has it unreachable", async () => {
    const host = shellHost({ projects: projects([]) });
    await renderShell(host);
    act(() => {
      window.dispatchEvent(new Event("focus"));
    });
    await host.idle();
    expect(host.callsOf("open_project")).toEqual([]);
    expect(screen.getByRole("heading", { name: "Folder not found" })).toBeDefined();
  });

  it("shows any other failure to open as the error", async () => {
    const host = shellHost({ projects: projects(["a"]) });
    host.on("open_project", () =>
      refuse({ code: "parse_failed", message: "tarnwick.yaml does not read", recoverable: false }),
    );
    await renderShell(host);
    expect(screen.getByRole("alert").textContent).toContain("That file could not be read");
    expect(screen.queryByRole("heading", { name: "Folder not found" })).toBeNull();
  });
});

describe("opening projects", () => {
  it("drops the answer of a project the user already left", async () => {
    const host = shellHost({ projects: projects(["a", "b"]), rows: { a: rows("a"), b: rows("b") } });
    await renderShell(host);
    let release: () => void = () => {};
    const held = new Promise<void>((resolve) => {
      release = resolve;
    });
    host.on("open_project", async (call) => {
      const id = String(call.args.projectId);
      if (id === "a") await held;
      return { project: project(id), tickets: rows(id), generation: 3, rebuiltInMs: 1, sequence: 0 };
    });
    const slow = act(() => openProject("a"));
    await act(() => openProject("b"));
    release();
    await slow;
    await host.idle();
    expect(appStore.getState()).toMatchObject({ activeProjectId: "b", loading: false });
    expect(screen.getByText("b first")).toBeDefined();
  });
});

describe("the filter", () => {
  it("writes the view settings once, a moment after the last of ten keystrokes", async () => {
    const host = shellHost({ projects: projects(["a"]), rows: { a: rows("a") } });
    await renderShell(host);
    await firstProbe(host);
    // React's own scheduling stays real; only the shell's timers are driven here.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const writesBefore = host.callsOf("write_preferences").length;
    const field = screen.getByRole("textbox", { name: "Filter tickets" });
    const typed = "first text";
    for (let length = 1; length <= typed.length; length += 1) {
      if (length > 1) await vi.advanceTimersByTimeAsync(60);
      fireEvent.change(field, { target: { value: typed.slice(0, length) } });
    }
    await vi.advanceTimersByTimeAsync(140);
    expect(host.callsOf("write_preferences")).toHaveLength(writesBefore);
    await vi.advanceTimersByTimeAsync(20);
    const writes = host.callsOf("write_preferences").slice(writesBefore);
    expect(writes).toHaveLength(1);
    expect(writes[0]!.args.document).toMatchObject({ projectWorkspaces: { a: { filterQuery: "first text" } } });
  });

  it("writes a change still waiting when the page is hidden for good, and only once", async () => {
    const host = shellHost({ projects: projects(["a"]), rows: { a: rows("a") } });
    await renderShell(host);
    await firstProbe(host);
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const writesBefore = host.callsOf("write_preferences").length;
    fireEvent.change(screen.getByRole("textbox", { name: "Filter tickets" }), { target: { value: "closing" } });
    await vi.advanceTimersByTimeAsync(50);
    window.dispatchEvent(new Event("pagehide"));
    await vi.advanceTimersByTimeAsync(0);
    const writes = () => host.callsOf("write_preferences").slice(writesBefore);
    expect(writes()).toHaveLength(1);
    expect(writes()[0]!.args.document).toMatchObject({ projectWorkspaces: { a: { filterQuery: "closing" } } });
    await vi.advanceTimersByTimeAsync(500);
    expect(writes()).toHaveLength(1);
  });

  it("writes what is left when the shell goes away", async () => {
    const host = shellHost({ projects: projects(["a"]), rows: { a: rows("a") } });
    const { unmount } = await renderShell(host);
    fireEvent.change(screen.getByRole("textbox", { name: "Filter tickets" }), { target: { value: "third" } });
    unmount();
    await host.idle();
    const last = host.callsOf("write_preferences").at(-1);
    expect(last?.args.document).toMatchObject({ projectWorkspaces: { a: { filterQuery: "third" } } });
  });

  it("says when nothing matches, counts the unreadable files still shown, and clears", async () => {
    const host = shellHost({
      projects: projects(["a"]),
      rows: { a: [...rows("a"), degradedRow("TW-9")] },
      stored: { projectWorkspaces: { a: { filterQuery: "nothing like it" } } },
    });
    await renderShell(host);
    const status = screen.getByText("No matches").parentElement!;
    expect(status.textContent).toContain("Nothing here matches “nothing like it”.");
    expect(status.textContent).toContain("1 unreadable file is still shown");
    fireEvent.click(screen.getByRole("button", { name: "Clear filter" }));
    const field = screen.getByRole("textbox", { name: "Filter tickets" }) as HTMLInputElement;
    expect(field.value).toBe("");
    expect(document.activeElement).toBe(field);
    expect(screen.queryByText("No matches")).toBeNull();
  });
});

describe("coming back to the window", () => {
  it("rebuilds once when focus and visibility arrive together", async () => {
    const host = shellHost({ projects: projects(["a"]), rows: { a: rows("a") } });
    await renderShell(host);
    act(() => {
      window.dispatchEvent(new Event("focus"));
      document.dispatchEvent(new Event("visibilitychange"));
    });
    await host.idle();
    expect(host.callsOf("rebuild_index").map((call) => call.args)).toEqual([{ projectId: "a", reason: "resume" }]);
    act(() => {
      window.dispatchEvent(new Event("focus"));
    });
    await host.idle();
    expect(host.callsOf("rebuild_index")).toHaveLength(2);
  });

  it("marks the project unreachable when its folder went, and shows another failure", async () => {
    const host = shellHost({ projects: projects(["a"]), rows: { a: rows("a") } });
    await renderShell(host);
    host.on("rebuild_index", () => refuse({ code: "internal", message: "Engine stopped", recoverable: false }));
    act(() => {
      window.dispatchEvent(new Event("focus"));
    });
    await host.idle();
    expect(screen.getByRole("alert").textContent).toContain("Engine stopped");

    host.on("rebuild_index", () => refuse({ code: "project_unavailable", message: "gone", recoverable: true }));
    act(() => {
      window.dispatchEvent(new Event("focus"));
    });
    await host.idle();
    expect(screen.getByRole("heading", { name: "Folder not found" })).toBeDefined();
  });
});

describe("the page's guards", () => {
  it("sends nothing and opens nothing for a file dropped on the page", async () => {
    const host = shellHost({ projects: projects(["a"]), rows: { a: rows("a") } });
    await renderShell(host);
    await firstProbe(host);
    const remove = installPageGuards();
    const calls = host.log.length;
    const card = screen.getByText("a first");
    const over = new Event("dragover", { bubbles: true, cancelable: true });
    const drop = new Event("drop", { bubbles: true, cancelable: true });
    card.dispatchEvent(over);
    card.dispatchEvent(drop);
    await host.idle();
    remove();
    expect(over.defaultPrevented).toBe(true);
    expect(drop.defaultPrevented).toBe(true);
    expect(host.log.length).toBe(calls);
  });
});

describe("the toast", () => {
  it("draws the write store's toast last in the frame, with its buttons", async () => {
    const host = shellHost({ projects: projects(["a"]) });
    const { container } = await renderShell(host);
    const retry = vi.fn();
    act(() => {
      writeStore.getState().raise({ message: "TW-1 could not be moved.", tone: "danger", retry });
    });
    const stack = container.querySelector(".app-shell")!.lastElementChild!;
    expect(stack.className).toBe("toast-stack");
    expect(stack.getAttribute("aria-live")).toBe("polite");
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    expect(retry).toHaveBeenCalledOnce();
    expect(writeStore.getState().toast).toBeUndefined();
  });
});

describe("the report of what the page shows", () => {
  it("reports once for changes that render before the next frame", async () => {
    const host = shellHost({ projects: projects(["a"]), rows: { a: rows("a") } });
    await renderShell(host);
    await firstProbe(host);
    vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame"] });
    act(() => appStore.getState().applyEvent(changed("a", 1, indexedRow("TW-4", { title: "From an agent" }))));
    act(() => appStore.getState().applyEvent(removed("a", 2, "TW-1")));
    act(() => vi.advanceTimersToNextFrame());
    await host.idle();
    const reports = host
      .callsOf("report_visible_ui")
      .slice(1)
      .map((call) => call.args.probe);
    expect(reports).toEqual([
      expect.objectContaining({ lastSequence: 2, rowCount: 3, rowTitles: ["a third", "From an agent"] }),
    ]);
  });
});

describe("the status bar", () => {
  const available = {
    state: "available",
    currentVersion: "0.4.0",
    available: { version: "0.5.0", date: null, notes: null },
    downloaded: false,
    checked: true,
  };

  it("offers an available update, opening settings at Updates and taking the focus back after", async () => {
    const host = shellHost({ projects: projects(["a"]) });
    host.on("update_status", () => available);
    await renderShell(host);
    expect(screen.getByText("Tarnwick 0.4.0")).toBeDefined();
    const link = screen.getByRole("button", { name: "Update to Tarnwick 0.5.0" });
    link.focus();
    fireEvent.click(link);
    expect(screen.getByRole("region", { name: "Project settings" })).toBeDefined();
    fireEvent.click(screen.getByRole("button", { name: "Close settings" }));
    expect(document.activeElement).toBe(link);
  });

  it("does nothing with the update link while no project is open", async () => {
    const host = shellHost({ projects: projects(["a"]) });
    host.on("update_status", () => available);
    await renderShell(host);
    act(() => appStore.getState().setActiveProjectId(undefined));
    fireEvent.click(screen.getByRole("button", { name: "Update to Tarnwick 0.5.0" }));
    expect(screen.queryByRole("region", { name: "Project settings" })).toBeNull();
  });

  it("opens the repository, and says so when the system would not", async () => {
    const host = shellHost({ projects: [] });
    host.on("open_repository", () =>
      refuse({ code: "io", message: "macOS would not open GitHub.", recoverable: true }),
    );
    await renderShell(host);
    fireEvent.click(screen.getByRole("button", { name: /^Star Tarnwick on GitHub/ }));
    await host.idle();
    expect(host.callsOf("open_repository")).toHaveLength(1);
    expect(writeStore.getState().toast).toMatchObject({ message: "Couldn’t open GitHub.", tone: "danger" });
    expect(screen.getByRole("button", { name: "Dismiss" })).toBeDefined();
  });
});
