import { IPC_COMMANDS, StrictFakeHost, type HostCall } from "../testing/fake-host";
import { connectHost, requireBridge } from "./bridge";
import * as commands from "./commands";
import { toAppError } from "./errors";

const P = "p-1";
const HASH = "a".repeat(64);
const file = { name: "Ünïcode #1 100%.png", arrayBuffer: async () => new Uint8Array([1, 2, 255]).buffer };

// Each command the page calls, as its wrapper sends it.
const CALLS: Record<string, () => Promise<unknown>> = {
  list_projects: () => commands.listProjects(),
  folder_holds_project: () => commands.folderHoldsProject("/home/ada/p"),
  register_project: () => commands.registerProject("/home/ada/p"),
  create_project: () => commands.createProject({ rootPath: "/p", name: "Plans", key: "PL", theme: "clay" }),
  relocate_project: () => commands.relocateProject(P, "/new"),
  remove_project: () => commands.removeProject(P),
  set_project_starred: () => commands.setProjectStarred(P, true),
  move_project_after: () => commands.moveProjectAfter(P, null),
  update_project_theme: () => commands.updateProjectTheme(P, "plum"),
  update_project_name: () => commands.updateProjectName(P, "New name"),
  add_project_label: () => commands.addProjectLabel(P, "ux", " UX ", "blue"),
  update_project_label: () => commands.updateProjectLabel(P, "ux", "UX", "red"),
  remove_project_label: () => commands.removeProjectLabel(P, "ux"),
  add_project_type_value: () => commands.addProjectTypeValue(P, "bug", " Bug ", "red"),
  update_project_type_value: () => commands.updateProjectTypeValue(P, "bug", "Bug", "red"),
  remove_project_type_value: () => commands.removeProjectTypeValue(P, "bug"),
  set_project_property_enabled: () => commands.setProjectPropertyEnabled(P, "due", true),
  set_project_due_window: () => commands.setProjectDueWindow(P, 3),
  set_project_estimate_system: () => commands.setProjectEstimateSystem(P, "fibonacci"),
  set_project_estimate_conversion: () => commands.setProjectEstimateConversion(P, 7.5, 5),
  set_project_estimate_scale: () => commands.setProjectEstimateScale(P, ["S", "M", "L"]),
  open_project: () => commands.openProject(P),
  rebuild_index: () => commands.rebuildIndex(P),
  search_tickets: () => commands.searchTickets(P, "login"),
  read_ticket: () => commands.readTicket(P, "TW-1"),
  edit_ticket: () =>
    commands.editTicket({ projectId: P, ticketKey: "TW-1", expectedHash: HASH, edit: { status: "done" } }),
  create_ticket: () => commands.createTicket({ projectId: P, title: "New", labels: [] }),
  open_ticket_file: () => commands.openTicketFile(P, "TW-1"),
  open_attachment: () => commands.openAttachment(P, "TW-1", "attachments/a.png"),
  reveal_attachment: () => commands.revealAttachment(P, "TW-1", "attachments/a.png"),
  reattach_attachment: () => commands.reattachAttachment(P, "TW-1", "attachments/a.png", HASH),
  choose_files_to_attach: () => commands.chooseFilesToAttach("TW-1"),
  attach_bytes: () => commands.attachBytes(P, "TW-1", HASH, file),
  attach_chosen: () => commands.attachChosen(P, "TW-1", "token-1", HASH),
  choose_reference: () => commands.chooseReference("TW-1"),
  add_chosen_reference: () => commands.addChosenReference(P, "TW-1", "token-1", HASH),
  open_reference: () => commands.openReference(P, "TW-1", "ref-1"),
  reveal_reference: () => commands.revealReference(P, "TW-1", "ref-1"),
  read_preferences: () => commands.readPreferences(),
  write_preferences: () => commands.writePreferences({ projectWorkspaces: {} }),
  report_visible_ui: () =>
    commands.reportVisibleUi({
      projectId: P,
      rowCount: 1,
      rowTitles: ["One"],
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
  install_update: () => commands.installUpdate(),
  open_download_page: () => commands.openDownloadPage(),
  open_repository: () => commands.openRepository(),
  star_count: () => commands.starCount(),
  download_update: () => commands.downloadUpdate(() => {}),
};

const PAGE_COMMANDS = IPC_COMMANDS.filter((command) => command.calledByPage !== false);

// Writes of a project's settings: the program starts that project's engine afresh.
const RESTARTING = [
  "update_project_theme",
  "add_project_label",
  "update_project_label",
  "remove_project_label",
  "add_project_type_value",
  "update_project_type_value",
  "remove_project_type_value",
  "set_project_property_enabled",
  "set_project_due_window",
  "set_project_estimate_system",
  "set_project_estimate_conversion",
  "set_project_estimate_scale",
];

let host: StrictFakeHost;
beforeEach(() => {
  host = new StrictFakeHost();
  for (const command of IPC_COMMANDS) host.on(command.name, () => ({ answered: command.name }));
  connectHost(host);
});
afterEach(() => connectHost(undefined));

function onlyCall(command: string): HostCall {
  const calls = host.callsOf(command);
  expect(calls).toHaveLength(1);
  return calls[0] as HostCall;
}

describe("the command wrappers", () => {
  it("cover the 54 commands the page calls and no other", () => {
    expect(PAGE_COMMANDS).toHaveLength(54);
    expect(Object.keys(CALLS).sort()).toEqual(PAGE_COMMANDS.map((command) => command.name).sort());
  });

  it.each(PAGE_COMMANDS.map((command) => [command.name, command] as const))(
    "%s sends exactly the keys the command reads, and every one reads",
    async (name, command) => {
      await expect((CALLS[name] as () => Promise<unknown>)()).resolves.toEqual({ answered: name });
      const call = onlyCall(name);
      const keys = command.arguments.map((argument) => argument.key);
      expect(Object.keys(call.args).sort()).toEqual([...keys].sort());
    },
  );

  it("send what the tables say for the values that are fixed or trimmed", async () => {
    await CALLS.rebuild_index?.();
    await CALLS.add_project_label?.();
    await CALLS.add_project_type_value?.();
    await CALLS.move_project_after?.();
    expect(onlyCall("rebuild_index").args).toEqual({ projectId: P, reason: "resume" });
    expect(onlyCall("add_project_label").args.name).toBe("UX");
    expect(onlyCall("add_project_type_value").args.name).toBe("Bug");
    expect(onlyCall("move_project_after").args).toEqual({ projectId: P, afterProjectId: null });
  });

  it("send a pasted file as its raw bytes with four percent-encoded headers", async () => {
    await CALLS.attach_bytes?.();
    const call = onlyCall("attach_bytes");
    expect([...(call.bytes ?? [])]).toEqual([1, 2, 255]);
    expect(call.headers).toEqual({
      "x-project-id": "p-1",
      "x-ticket-key": "TW-1",
      "x-expected-hash": HASH,
      "x-file-name": "%C3%9Cn%C3%AFcode%20%231%20100%25.png",
    });
    expect(call.attach?.fileName).toBe(file.name);
  });

  it("attach a pending file by bytes or by the token of a chosen one", async () => {
    await commands.attachPending(P, "TW-1", HASH, { kind: "chosen", chosen: { token: "t-9", name: "a.pdf", size: 3 } });
    await commands.attachPending(P, "TW-1", HASH, { kind: "bytes", file });
    expect(onlyCall("attach_chosen").args.token).toBe("t-9");
    expect(onlyCall("attach_bytes").attach?.ticketKey).toBe("TW-1");
  });

  it("tell the engine-restart observer about the settings writes only, before the caller sees the answer", async () => {
    const told: string[] = [];
    const stop = commands.observeEngineRestarts({
      begin(projectId) {
        told.push(`begin ${projectId}`);
        return (succeeded) => told.push(`end ${succeeded}`);
      },
    });
    const restarting: string[] = [];
    for (const command of PAGE_COMMANDS) {
      told.length = 0;
      await (CALLS[command.name] as () => Promise<unknown>)().then(() => told.push("answer"));
      if (told.length > 1) {
        expect(told).toEqual(["begin p-1", "end true", "answer"]);
        restarting.push(command.name);
      }
    }
    expect(restarting.sort()).toEqual([...RESTARTING].sort());

    host.on("update_project_theme", () => {
      throw new Error("no");
    });
    told.length = 0;
    await commands.updateProjectTheme(P, "plum").catch(() => told.push("refused"));
    expect(told).toEqual(["begin p-1", "end false", "refused"]);
    stop();
  });

  it("ask the folder dialog for one folder and give nothing for no choice", async () => {
    host.queueDialog("/home/ada/plans").queueDialog(null);
    await expect(commands.chooseFolder("Create a Tarnwick project")).resolves.toBe("/home/ada/plans");
    await expect(commands.chooseFolder("Open a Tarnwick project")).resolves.toBeNull();
    expect(host.log.map((entry) => JSON.parse(entry.body as string))).toEqual([
      { options: { title: "Create a Tarnwick project", directory: true, multiple: false } },
      { options: { title: "Open a Tarnwick project", directory: true, multiple: false } },
    ]);
  });

  it.each([
    ["a project folder", "/home/ada/plans", "/home/ada"],
    ["one with a trailing slash", "/home/ada/plans/", "/home/ada"],
    ["one at the top", "/plans", "/"],
  ])("open the locate dialog beside %s", async (_case, rootPath, opensIn) => {
    host.queueDialog(null);
    await commands.chooseFolder("Locate the Tarnwick project folder", rootPath);
    expect(host.log.map((entry) => JSON.parse(entry.body as string))).toEqual([
      {
        options: {
          title: "Locate the Tarnwick project folder",
          directory: true,
          multiple: false,
          defaultPath: opensIn,
        },
      },
    ]);
  });
});

describe("the strict fake host", () => {
  it.each([
    ["a name in the wrong case", "List_projects", "{}", "Command List_projects not found"],
    ["a plug-in name the page does not use", "plugin:updater|check", "{}", "Command plugin:updater|check not found"],
    [
      "a wrong kind",
      "set_project_starred",
      '{"projectId":"p","starred":"yes"}',
      'invalid args `starred` for command `set_project_starred`: invalid type: string "yes", expected a boolean',
    ],
    [
      "a missing key",
      "open_project",
      "{}",
      "invalid args `projectId` for command `open_project`: command open_project missing required key projectId",
    ],
    [
      "a negative count",
      "set_project_due_window",
      '{"projectId":"p","attentionDays":-1}',
      "invalid args `attentionDays` for command `set_project_due_window`: invalid value: integer `-1`, expected u32",
    ],
    [
      "a fraction",
      "set_project_due_window",
      '{"projectId":"p","attentionDays":2.5}',
      "invalid args `attentionDays` for command `set_project_due_window`: invalid type: floating point `2.5`, expected u32",
    ],
    [
      "an unknown reason",
      "rebuild_index",
      '{"projectId":"p","reason":"later"}',
      "invalid args `reason` for command `rebuild_index`: unknown variant `later`, expected one of `manual`, `resume`, `overflow`, `recovered`",
    ],
  ])("refuses %s with the command layer's text", async (_name, command, body, text) => {
    const answer = await host.invoke(command, body);
    expect(answer).toEqual({ status: 400, contentType: "text/plain; charset=utf-8", body: text });
    expect(host.callsOf(command)).toEqual([]);
  });

  it("refuses raw bytes at the first JSON argument and takes an absent optional one", async () => {
    const bytes = await host.invoke("open_project", new Uint8Array([1]));
    expect(bytes.body).toBe(
      "invalid args `projectId` for command `open_project`: command open_project expected a value for key projectId but the IPC call used a bytes payload",
    );
    expect((await host.invoke("move_project_after", '{"projectId":"p"}')).status).toBe(200);
    expect((await host.invoke("list_projects", new Uint8Array([1]))).status).toBe(200);
  });

  it("refuses attach_bytes without bytes or with an unreadable header, as AppErrors", async () => {
    const page = requireBridge();
    await expect(page.call("attach_bytes", {})).rejects.toEqual({
      code: "internal",
      message: "An attach request arrived without the file's bytes",
      recoverable: false,
    });
    const headers = { "x-project-id": "p", "x-ticket-key": "TW-1", "x-expected-hash": HASH, "x-file-name": "café" };
    await expect(page.callWithBytes("attach_bytes", new Uint8Array([1]), headers)).rejects.toEqual({
      code: "internal",
      message: "An attach request arrived without a readable x-file-name",
      recoverable: false,
    });
  });

  it("makes its plain-text refusals internal errors with their own text", async () => {
    const rejection = await requireBridge()
      .call("open_project", {})
      .catch((error: unknown) => error);
    expect(toAppError(rejection)).toEqual({
      code: "internal",
      message:
        "invalid args `projectId` for command `open_project`: command open_project missing required key projectId",
      recoverable: false,
    });
  });
});
