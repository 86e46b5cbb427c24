// @vitest-environment jsdom
// Linking the command line tool over the strict fake host: the steps of an
// install with and without the administrator prompt, and what the pane and
// the sheet show and offer in each state.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { connectHost } from "../../host/bridge";
import { writeStore } from "../../store/write-store";
import type { CommandLineState, CommandLineStatus } from "../../model/app-records";
import type { AppError } from "../../model/records";
import { preferences } from "../../store/preferences";
import { refuse, type StrictFakeHost } from "../../testing/fake-host";
import { project } from "../../testing/fixtures";
import { connectPreferencesHost, LINKED, renderShell, shellHost } from "../../testing/shell";
import { CommandLinePane, CommandLineSheet } from "./command-line";
import { install, type InstallStep } from "./installer";

const ABSENT: CommandLineStatus = { ...LINKED, state: "absent", currentTarget: null };
const OCCUPIED: CommandLineStatus = {
  ...LINKED,
  state: "occupied",
  currentTarget: "/opt/other/tarnwick",
  manualCommand: "sudo ln -sf /Applications/Tarnwick.app/Contents/MacOS/tarnwick /usr/local/bin/tarnwick",
};

const error = (code: AppError["code"], message: string, context?: Record<string, string>): AppError => ({
  code,
  message,
  recoverable: true,
  ...(context ? { context } : {}),
});

let host: StrictFakeHost;

async function connect(stored: object = {}): Promise<void> {
  host = await connectPreferencesHost(stored);
}

afterEach(() => {
  cleanup();
  connectHost(undefined);
});

const ESCALATE = error("permission_denied", "Needs an administrator", { escalate: "true" });
const REFUSED = error("permission_denied", "Not allowed", { command: "sudo ln -sf a b" });

describe("an install", () => {
  it.each<{
    name: string;
    plain: CommandLineStatus | AppError;
    admin?: CommandLineStatus | AppError;
    reread?: CommandLineStatus | AppError;
    steps: InstallStep["kind"][];
    last: InstallStep;
    status?: Partial<CommandLineStatus>;
    prompted: boolean;
  }>([
    {
      name: "plain",
      plain: LINKED,
      steps: ["installing", "installed"],
      last: { kind: "installed" },
      status: LINKED,
      prompted: false,
    },
    {
      name: "escalated",
      plain: ESCALATE,
      admin: LINKED,
      steps: ["installing", "waiting", "installed"],
      last: { kind: "installed" },
      status: LINKED,
      prompted: true,
    },
    {
      name: "declined at the prompt",
      plain: ESCALATE,
      admin: error("cancelled", "You cancelled the administrator prompt."),
      steps: ["installing", "waiting", "cancelled"],
      last: { kind: "cancelled", message: "You cancelled the administrator prompt." },
      prompted: true,
    },
    {
      name: "refused",
      plain: error("permission_denied", "Not allowed", { command: "sudo ln -sf a b" }),
      steps: ["installing", "refused"],
      last: { kind: "refused", message: "Not allowed", command: "sudo ln -sf a b" },
      prompted: false,
    },
    {
      name: "failed",
      plain: ESCALATE,
      admin: error("io", "The script failed", { command: "sudo ln -sf a b" }),
      steps: ["installing", "waiting", "failed"],
      last: { kind: "failed", message: "The script failed", command: "sudo ln -sf a b" },
      prompted: true,
    },
    {
      name: "occupied, read again",
      plain: error("io", "Something is there", { state: "occupied" }),
      reread: OCCUPIED,
      steps: ["installing", "idle"],
      last: { kind: "idle" },
      status: OCCUPIED,
      prompted: false,
    },
    {
      name: "occupied, not readable again",
      plain: error("io", "Something is there", { state: "occupied" }),
      reread: error("io", "Cannot read the link"),
      steps: ["installing", "idle"],
      last: { kind: "idle" },
      status: { ...ABSENT, state: "occupied", currentTarget: null },
      prompted: false,
    },
  ])("$name", async ({ plain, admin, reread, steps, last, status, prompted }) => {
    await connect();
    const answer = (value: CommandLineStatus | AppError | undefined) => () =>
      value !== undefined && "code" in value ? refuse(value) : value;
    host
      .on("install_command_line", answer(plain))
      .on("install_command_line_as_admin", answer(admin))
      .on("command_line_status", answer(reread));
    const seen: InstallStep[] = [];
    const statuses: CommandLineStatus[] = [];
    const outcome = await install(
      ABSENT,
      (step) => seen.push(step),
      (next) => statuses.push(next),
    );
    expect(seen.map((step) => step.kind)).toEqual(steps);
    expect(seen.at(-1)).toEqual(last);
    expect(statuses).toEqual(status === undefined ? [] : [status]);
    expect(outcome.prompted).toBe(prompted);
    expect(host.callsOf("install_command_line_as_admin")).toHaveLength(admin === undefined ? 0 : 1);
  });
});

function Pane({ initial }: { initial: CommandLineStatus }) {
  const [status, setStatus] = useState(initial);
  return <CommandLinePane status={status} setStatus={setStatus} />;
}

describe("the pane", () => {
  it.each<[CommandLineState, string | undefined]>([
    ["absent", "Install"],
    ["stale", "Point it at this app"],
    ["linked", undefined],
    ["occupied", undefined],
    ["unavailable", undefined],
  ])("offers for %s the button %j", async (state, label) => {
    await connect();
    const status = { ...OCCUPIED, state };
    host.on("command_line_status", () => status);
    render(<Pane initial={status} />);
    await act(() => host.idle());
    const primary = document.querySelector<HTMLButtonElement>(".command-line-head button");
    expect(primary?.textContent).toBe(label);
    expect(screen.queryByText("To do it yourself:") !== null).toBe(state === "occupied");
    expect(screen.queryByRole("checkbox") !== null).toBe(state !== "unavailable");
    expect(screen.queryByRole("group", { name: "Example of the tarnwick command and its output" }) !== null).toBe(
      state !== "unavailable",
    );
  });

  it("after a declined prompt shows the message, offers Install again and has the focus on it", async () => {
    await connect();
    host
      .on("command_line_status", () => ABSENT)
      .on("install_command_line", () => refuse(ESCALATE))
      .on("install_command_line_as_admin", () => refuse(error("cancelled", "You cancelled the administrator prompt.")));
    render(<Pane initial={ABSENT} />);
    await act(() => host.idle());
    fireEvent.click(screen.getByRole("button", { name: "Install" }));
    await act(() => host.idle());
    expect(screen.getByText("You cancelled the administrator prompt.").className).toBe("command-line-state");
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Install" }));
    expect(screen.queryByText("Run this in Terminal instead:")).toBeNull();
  });

  it("after a refusal offers Try again and the command to run by hand", async () => {
    await connect();
    host.on("command_line_status", () => ABSENT).on("install_command_line", () => refuse(REFUSED));
    render(<Pane initial={ABSENT} />);
    await act(() => host.idle());
    fireEvent.click(screen.getByRole("button", { name: "Install" }));
    await act(() => host.idle());
    expect(screen.getByText("Not allowed").className).toBe("refusal");
    expect(screen.getByText("Run this in Terminal instead:")).toBeDefined();
    expect(screen.getByText("sudo ln -sf a b")).toBeDefined();
    expect(screen.getByRole("button", { name: "Try again" })).toBeDefined();
    expect(screen.getByRole("button", { name: "Copy the install command" })).toBeDefined();
  });

  it("records the Ask again box at once, with the note while it is off", async () => {
    await connect({ commandLinePrompted: true });
    host.on("command_line_status", () => ABSENT);
    render(<Pane initial={ABSENT} />);
    await act(() => host.idle());
    const box = screen.getByRole("checkbox") as HTMLInputElement;
    expect(box.checked).toBe(false);
    expect(screen.getByText("— off since you chose Skip for now")).toBeDefined();
    fireEvent.click(box);
    await act(() => host.idle());
    expect(preferences.commandLinePrompted).toBe(false);
    expect(screen.queryByText("— off since you chose Skip for now")).toBeNull();
  });
});

describe("the sheet", () => {
  function Sheet({ initial, onDismiss }: { initial: CommandLineStatus; onDismiss: (outcome: string) => void }) {
    const [status, setStatus] = useState(initial);
    return <CommandLineSheet status={status} setStatus={setStatus} onDismiss={onDismiss} />;
  }

  it("installs, then says so and is done", async () => {
    await connect();
    host.on("install_command_line", () => LINKED);
    const dismissed: string[] = [];
    render(<Sheet initial={ABSENT} onDismiss={(outcome) => dismissed.push(outcome)} />);
    expect(screen.getByRole("dialog", { name: "Use Tarnwick with Agents" })).toBeDefined();
    fireEvent.click(screen.getByRole("button", { name: "Install" }));
    await act(() => host.idle());
    expect(screen.getByRole("dialog", { name: "✓ tarnwick is on your PATH" })).toBeDefined();
    expect(screen.queryByRole("button", { name: "Skip for now" })).toBeNull();
    expect(screen.queryByText(/is installed at/)).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Done" }));
    expect(dismissed).toEqual(["installed"]);
  });

  it.each([
    ["absent", "Skip for now", "Install"],
    ["occupied", "Close", undefined],
  ] as const)("in state %s cancels with %j", async (state, cancel, confirm) => {
    await connect();
    const dismissed: string[] = [];
    render(<Sheet initial={{ ...OCCUPIED, state }} onDismiss={(outcome) => dismissed.push(outcome)} />);
    const buttons = screen.getAllByRole("button").map((button) => button.textContent);
    expect(buttons).toEqual(confirm === undefined ? ["Copy", cancel] : [cancel, confirm]);
    fireEvent.click(screen.getByRole("button", { name: cancel }));
    expect(dismissed).toEqual(["skipped"]);
  });
});

describe("the sheet at start", () => {
  it("opens on a fresh data folder without the tool, and Skip for now answers it for good", async () => {
    const host = shellHost({ projects: [project("a")], commandLine: ABSENT });
    await renderShell(host);
    expect(screen.getByRole("dialog", { name: "Use Tarnwick with Agents" })).toBeDefined();
    fireEvent.click(screen.getByRole("button", { name: "Skip for now" }));
    await act(() => host.idle());
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(writeStore.getState().toast?.message).toBe("Skipped. Settings › Command line has it whenever you want it.");
    expect(host.callsOf("write_preferences").at(-1)?.args.document).toMatchObject({ commandLinePrompted: true });

    // Reloaded with what was stored: no sheet.
    cleanup();
    const stored = host.callsOf("write_preferences").at(-1)?.args.document as object;
    await renderShell(shellHost({ projects: [project("a")], commandLine: ABSENT, stored }));
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
