// Every command wrapper of the page, called from Node through the test
// host's protocol on the real command layer: each one is read without an
// argument refusal and answers records of the shapes in tests/contract/.
// A command the layer does not hold yet answers "Command {name} not found"
// and is held against the contract file only (the strict fake host's tests).
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { connectHost, requireBridge } from "../../src/host/bridge";
import * as commands from "../../src/host/commands";
import { toAppError } from "../../src/host/errors";
import { IPC_COMMANDS } from "../../src/testing/fake-host";
import { createNodeHost, type NodeHost } from "./node-host";
import { TestHost, type SeededProject } from "./test-host";

const repo = new URL("../../../", import.meta.url).pathname;
const contract = (name: string) =>
  JSON.parse(readFileSync(join(repo, "tests/contract", name), "utf8")) as Record<string, unknown>;
const HASH = "0".repeat(64);

type Outcome = { kind: "value"; value: unknown } | { kind: "error"; error: unknown } | { kind: "text"; text: string };

async function outcome(call: Promise<unknown>): Promise<Outcome> {
  try {
    return { kind: "value", value: await call };
  } catch (error) {
    return typeof error === "string" ? { kind: "text", text: error } : { kind: "error", error };
  }
}

let host: TestHost;
let nodeHost: NodeHost;
let seeded: SeededProject;
let other: SeededProject;

beforeAll(async () => {
  host = await TestHost.start();
  nodeHost = await createNodeHost(host);
  connectHost(nodeHost);
  seeded = await host.seed({ name: "Seeded", key: "SEED", tickets: 3, degraded: 1 });
  other = await host.seed({ name: "Other", key: "OTH" });
});
afterAll(async () => {
  connectHost(undefined);
  await nodeHost?.close();
  await host?.stop();
});

describe("every wrapper on the real command layer", () => {
  it("reaches each command's body, or finds a command the layer does not hold yet in the contract", async () => {
    const P = seeded.project.id;
    const key = seeded.keys[0]!;
    const fresh = join(host.workFolder, "projects", "fresh");
    mkdirSync(fresh, { recursive: true });
    const file = { name: "note 100%.txt", arrayBuffer: async () => new TextEncoder().encode("hello").buffer };
    const calls: Record<string, () => Promise<unknown>> = {
      list_projects: () => commands.listProjects(),
      folder_holds_project: () => commands.folderHoldsProject(seeded.project.rootPath),
      register_project: () => commands.registerProject(other.project.rootPath),
      create_project: () => commands.createProject({ rootPath: fresh, name: "Fresh", key: "FR", theme: "indigo" }),
      relocate_project: () => commands.relocateProject(P, seeded.project.rootPath),
      set_project_starred: () => commands.setProjectStarred(P, true),
      move_project_after: () => commands.moveProjectAfter(P, null),
      update_project_theme: () => commands.updateProjectTheme(P, "indigo"),
      update_project_name: () => commands.updateProjectName(P, "Renamed"),
      add_project_label: () => commands.addProjectLabel(P, "ux", "UX", "blue"),
      update_project_label: () => commands.updateProjectLabel(P, "ux", "User experience", "red"),
      remove_project_label: () => commands.removeProjectLabel(P, "ux"),
      set_project_property_enabled: () => commands.setProjectPropertyEnabled(P, "type", true),
      add_project_type_value: () => commands.addProjectTypeValue(P, "bug", "Bug", "red"),
      update_project_type_value: () => commands.updateProjectTypeValue(P, "bug", "Defect", "red"),
      remove_project_type_value: () => commands.removeProjectTypeValue(P, "bug"),
      set_project_due_window: () => commands.setProjectDueWindow(P, 3),
      set_project_estimate_system: () => commands.setProjectEstimateSystem(P, "fibonacci"),
      set_project_estimate_conversion: () => commands.setProjectEstimateConversion(P, 7.5, 5),
      set_project_estimate_scale: () => commands.setProjectEstimateScale(P, ["S", "M", "L"]),
      open_project: () => commands.openProject(P),
      rebuild_index: () => commands.rebuildIndex(P),
      search_tickets: () => commands.searchTickets(P, "Seeded"),
      read_ticket: () => commands.readTicket(P, key),
      edit_ticket: () =>
        commands.editTicket({ projectId: P, ticketKey: key, expectedHash: HASH, edit: { status: "done" } }),
      create_ticket: () => commands.createTicket({ projectId: P, title: "Made from Node", labels: [] }),
      open_ticket_file: () => commands.openTicketFile(P, key),
      open_attachment: () => commands.openAttachment(P, key, "attachments/a.png"),
      reveal_attachment: () => commands.revealAttachment(P, key, "attachments/a.png"),
      reattach_attachment: () => commands.reattachAttachment(P, key, "attachments/a.png", HASH),
      choose_files_to_attach: () => commands.chooseFilesToAttach(key),
      attach_bytes: () => commands.attachBytes(P, key, HASH, file),
      attach_chosen: () => commands.attachChosen(P, key, "no-such-token", HASH),
      choose_reference: () => commands.chooseReference(key),
      add_chosen_reference: () => commands.addChosenReference(P, key, "no-such-token", HASH),
      open_reference: () => commands.openReference(P, key, "ref-1"),
      reveal_reference: () => commands.revealReference(P, key, "ref-1"),
      read_preferences: () => commands.readPreferences(),
      write_preferences: () => commands.writePreferences({ projectWorkspaces: {} }),
      report_visible_ui: () =>
        commands.reportVisibleUi({
          projectId: P,
          rowCount: 2,
          rowTitles: ["Seeded ticket 1", "Seeded ticket 2"],
          lastSequence: 0,
          viewportWidth: 1280,
          viewportHeight: 800,
        }),
      zoom_app: () => commands.zoomApp("in"),
      restore_zoom: () => commands.restoreZoom(110),
      home_dir: () => commands.homeDir(),
      command_line_status: () => commands.commandLineStatus(),
      install_command_line: () => commands.installCommandLine(),
      install_command_line_as_admin: () => commands.installCommandLineAsAdmin(),
      check_for_update: () => commands.checkForUpdate(false),
      update_status: () => commands.updateStatus(),
      download_update: () => commands.downloadUpdate(() => {}),
      install_update: () => commands.installUpdate(),
      open_download_page: () => commands.openDownloadPage(),
      open_repository: () => commands.openRepository(),
      star_count: () => commands.starCount(),
      remove_project: () => commands.removeProject(other.project.id),
    };
    const pageCommands = IPC_COMMANDS.filter((command) => command.calledByPage !== false).map((c) => c.name);
    expect(Object.keys(calls).sort()).toEqual([...pageCommands].sort());

    const results: Record<string, Outcome> = {};
    for (const [name, call] of Object.entries(calls)) results[name] = await outcome(call());

    // A command the table holds reads every argument the wrapper sends; one
    // it does not hold yet is refused by its name alone.
    const table = new Set(await host.commands());
    const refusals = Object.entries(results).filter(
      ([name, result]) => result.kind === "text" && (table.has(name) || result.text !== `Command ${name} not found`),
    );
    expect(refusals).toEqual([]);
    expect(Object.keys(calls).filter((name) => table.has(name)).length).toBeGreaterThanOrEqual(30);
    // Every rejection that reached a body is an AppError of the vocabulary.
    for (const [name, result] of Object.entries(results)) {
      if (result.kind !== "error") continue;
      const error = toAppError(result.error);
      // The test host does not run from an app folder, so it has no updater:
      // the update commands answer that fault, which is an internal one.
      if (error.context?.reason !== "unavailable") expect(error.code, name).not.toBe("internal");
      expect(typeof error.message, name).toBe("string");
    }

    // Records read as the contract's shapes.
    const reference = contract("project_reference.json");
    const listed = results.list_projects;
    expect(listed?.kind).toBe("value");
    for (const entry of (listed as { value: Record<string, unknown>[] }).value) {
      expect(Object.keys(entry)).toEqual(Object.keys(reference));
    }
    const snapshot = results.open_project as { kind: string; value: Record<string, unknown> };
    expect(snapshot.kind).toBe("value");
    expect(Object.keys(snapshot.value)).toEqual(
      Object.keys(JSON.parse(readFileSync(join(repo, "tests/contract/project_snapshot.json"), "utf8"))),
    );
    const rows = snapshot.value.tickets as Array<{ state: string; key: string }>;
    expect(rows.map((row) => row.state).sort()).toEqual(["degraded", "indexed", "indexed"]);
    expect(results.folder_holds_project).toEqual({ kind: "value", value: true });
    expect((results.update_project_name as { value: { name: string } }).value.name).toBe("Renamed");
    expect(results.home_dir?.kind).toBe("value");

    // The scripted shell saw the hand-offs the commands made.
    const handed = await host.handoffs();
    expect(handed.filter((h) => h.kind === "web").length).toBeGreaterThanOrEqual(2);
    // And the layer read each call as sent: the log holds the arguments as the wrapper wrote them.
    const log = await host.calls();
    expect(log.find((call) => call.command === "set_project_due_window")?.arguments).toEqual({
      projectId: P,
      attentionDays: 3,
    });
  });
});

describe("the controls the page cannot reach", () => {
  it("answers a command's next call with a given error, then runs it again", async () => {
    await host.failNext("home_dir", { code: "io", message: "The disk went away.", context: { path: "/home" } });
    const failed = await outcome(commands.homeDir());
    expect(failed.kind).toBe("error");
    expect(toAppError((failed as { error: unknown }).error)).toMatchObject({
      code: "io",
      message: "The disk went away.",
      context: { path: "/home" },
    });
    await expect(commands.homeDir()).resolves.toEqual(expect.any(String));
  });

  it("holds a command's answers until released, while other calls go on", async () => {
    await host.answers("list_projects", { hold: true });
    const order: string[] = [];
    const held = commands.listProjects().then(() => order.push("list_projects"));
    await commands.homeDir().then(() => order.push("home_dir"));
    await host.answers("list_projects", { hold: false });
    await held;
    expect(order).toEqual(["home_dir", "list_projects"]);
  });

  it("queues dialog answers and records the dialogs shown", async () => {
    await host.queueDialogAnswers([["/srv/plans"], null]);
    const before = (await host.dialogs()).length;
    await expect(commands.chooseFolder("Open a Tarnwick project")).resolves.toBe("/srv/plans");
    await expect(commands.chooseFolder("Create a Tarnwick project")).resolves.toBeNull();
    expect((await host.dialogs()).slice(before)).toEqual([
      { title: "Open a Tarnwick project", folders: true, multiple: false },
      { title: "Create a Tarnwick project", folders: true, multiple: false },
    ]);
  });

  it("holds, swaps and releases pushed messages", async () => {
    const project = await host.seed({ name: "Events", key: "EV", tickets: 2 });
    await commands.openProject(project.project.id);
    const seen: string[] = [];
    const stop = await commands.listenProjectEvents((envelope) => {
      const event = (envelope as unknown as { event?: { type?: string; data?: { ticket?: { key?: string } } } }).event;
      const ticketKey = event?.data?.ticket?.key;
      if (ticketKey) seen.push(ticketKey);
    });
    await host.events("hold");
    const touch = (key: string, title: string) => {
      const path = join(project.project.rootPath, ".tarnwick/tickets", key, "ticket.md");
      writeFileSync(path, readFileSync(path, "utf8").replace(/^title: .*$/m, `title: ${title}`));
    };
    const [one, two] = project.keys as [string, string];
    touch(one, "First change");
    await expect.poll(async () => (await host.events("hold")).held, { timeout: 10000 }).toBeGreaterThanOrEqual(1);
    const first = (await host.events("hold")).held;
    touch(two, "Second change");
    await expect.poll(async () => (await host.events("hold")).held, { timeout: 10000 }).toBeGreaterThan(first);
    expect(seen).toEqual([]);
    await host.events("swap");
    await host.events("release");
    await expect.poll(() => seen.length, { timeout: 10000 }).toBeGreaterThanOrEqual(2);
    expect(seen.slice(0, 2)).toEqual([two, one]);
    await stop();
  });

  it("carries a channel's frames, reordered while held, to the bridge in the order sent", async () => {
    const probe = async () => {
      const frames: unknown[] = [];
      await requireBridge().callWithChannel(
        "stream_probe",
        (frame) => frames.push(frame),
        (channel) => ({
          onEvent: channel,
        }),
      );
      return frames;
    };
    // Each probe names a stream of its own; the rest of each frame is fixed.
    const shape = (frames: unknown[]) => JSON.stringify(frames).replace(/probe-[0-9a-f-]+/g, "probe");
    const inOrder = await probe();
    await expect.poll(() => inOrder.length).toBe(5);

    await host.events("hold");
    const reordered = await probe();
    // The end marker may be published just after the call is answered.
    await expect.poll(async () => (await host.events("hold")).held).toBe(6); // five frames and the end marker
    await host.events("swap");
    expect(reordered).toEqual([]);
    await host.events("release");
    await expect.poll(() => reordered.length).toBe(5);
    expect(shape(reordered)).toBe(shape(inOrder));
  });
});
