// The application shell in a test: the page's stores put back to their first
// state, the strict fake host connected with plain answers for everything the
// shell asks at start, the preferences read from it, and the page rendered.
import { render, type RenderResult } from "@testing-library/react";
import { StrictMode } from "react";
import { App } from "../app/app";
import { connectHost } from "../host/bridge";
import { writeStore } from "../store/write-store";
import type { CommandLineStatus, UpdateStatus } from "../model/app-records";
import type { ProjectReference, ProjectSnapshot, TicketRow } from "../model/records";
import { appStore } from "../store/app-store";
import { preferences } from "../store/preferences";
import { initialShellData, shellStore } from "../store/shell-store";
import { INITIAL_DATA } from "../store/transitions";
import { StrictFakeHost } from "./fake-host";

/** Every data field of a store set back, the optional ones to undefined. */
function resetStore(store: { getState(): object; setState(partial: object): void }, initial: object): void {
  const cleared = Object.fromEntries(
    Object.entries(store.getState())
      .filter(([, value]) => typeof value !== "function")
      .map(([key]) => [key, undefined]),
  );
  store.setState({ ...cleared, ...initial });
}

export function resetPageStores(): void {
  resetStore(appStore, INITIAL_DATA);
  resetStore(shellStore, initialShellData());
  resetStore(writeStore, { inFlight: 0, settledAt: 0 });
}

export const LINKED: CommandLineStatus = {
  state: "linked",
  sourcePath: "/Applications/Tarnwick.app/Contents/MacOS/tarnwick",
  linkPath: "/usr/local/bin/tarnwick",
  currentTarget: "/Applications/Tarnwick.app/Contents/MacOS/tarnwick",
  manualCommand: null,
};

export const UP_TO_DATE: UpdateStatus = {
  state: "upToDate",
  currentVersion: "0.4.0",
  available: null,
  downloaded: false,
  checked: true,
};

export interface ShellScript {
  projects?: ProjectReference[];
  /** The stored preferences document. */
  stored?: object;
  /** The rows each project opens with; a project missing here opens empty. */
  rows?: Record<string, TicketRow[]>;
  commandLine?: CommandLineStatus;
}

export function snapshotOf(project: ProjectReference, tickets: TicketRow[], sequence = 0): ProjectSnapshot {
  return { project, tickets, generation: 1, rebuiltInMs: 2, sequence };
}

/**
 * A host that answers everything the shell asks at start. The project list
 * and the rows are read when asked, so a test may change them on the way.
 */
export function shellHost(script: ShellScript): StrictFakeHost {
  const host = new StrictFakeHost();
  const projects = () => script.projects ?? [];
  const open = (id: unknown) => {
    const project = projects().find((known) => known.id === id);
    if (project === undefined) throw new Error(`no project ${String(id)}`);
    return snapshotOf({ ...project, reachable: true }, script.rows?.[project.id] ?? []);
  };
  host
    .on("read_preferences", () => script.stored ?? {})
    .on("write_preferences", () => null)
    .on("list_projects", () => projects())
    .on("home_dir", () => "/home/ada")
    .on("open_project", (call) => open(call.args.projectId))
    .on("rebuild_index", (call) => open(call.args.projectId))
    .on("report_visible_ui", () => null)
    .on("command_line_status", () => script.commandLine ?? LINKED)
    .on("update_status", () => UP_TO_DATE)
    .on("star_count", () => null);
  return host;
}

/**
 * The page's stores set back and a strict host connected that answers only
 * the preferences, with `stored` as the document on disk, read as the page
 * reads it at start. For tests of one part of the page without the shell.
 */
export async function connectPreferencesHost(stored: object = {}): Promise<StrictFakeHost> {
  resetPageStores();
  const host = new StrictFakeHost().on("read_preferences", () => stored).on("write_preferences", () => null);
  connectHost(host);
  await preferences.load();
  return host;
}

/**
 * Connects the host, reads the preferences from it and renders the page as
 * main does; `strict` runs every effect twice, as development builds do, and
 * `events` stands for the page's subscription to the project events.
 */
export async function renderShell(
  host: StrictFakeHost,
  { strict = false, events }: { strict?: boolean; events?: Promise<unknown> } = {},
): Promise<RenderResult> {
  resetPageStores();
  connectHost(host);
  await preferences.load();
  const app = <App events={events} />;
  const result = render(strict ? <StrictMode>{app}</StrictMode> : app);
  await host.idle();
  return result;
}
