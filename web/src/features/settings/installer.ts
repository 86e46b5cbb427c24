// Linking the command line tool: the steps of one install, the administrator
// prompt when the plain install needs it, and what each state offers.
import { useCallback, useRef, useState } from "react";
import { commandLineStatus, installCommandLine, installCommandLineAsAdmin } from "../../host/commands";
import { toAppError } from "../../host/errors";
import type { CommandLineState, CommandLineStatus } from "../../model/app-records";

export type InstallStep =
  | { kind: "idle" }
  | { kind: "installing" }
  | { kind: "waiting" }
  | { kind: "installed" }
  | { kind: "cancelled"; message: string }
  | { kind: "refused"; message: string; command?: string }
  | { kind: "failed"; message: string; command?: string };

export const IDLE: InstallStep = { kind: "idle" };

/** What the page knows before the first answer. */
export const UNKNOWN_COMMAND_LINE: CommandLineStatus = {
  state: "unavailable",
  sourcePath: null,
  linkPath: "/usr/local/bin/tarnwick",
  currentTarget: null,
  manualCommand: null,
};

export interface StateOffer {
  button?: string;
  /** Offered by the sheet at start. */
  offered: boolean;
  dot?: "ok" | "warn";
  askAgain: boolean;
}

export const STATE_OFFERS: Readonly<Record<CommandLineState, StateOffer>> = {
  absent: { button: "Install", offered: true, askAgain: true },
  stale: { button: "Point it at this app", offered: true, askAgain: true },
  linked: { offered: false, dot: "ok", askAgain: true },
  occupied: { offered: false, dot: "warn", askAgain: true },
  unavailable: { offered: false, askAgain: false },
};

export function isBusy(step: InstallStep): boolean {
  return step.kind === "installing" || step.kind === "waiting";
}

/** The primary button's label for the step and state; none when there is nothing to do. */
export function installLabel(step: InstallStep, state: CommandLineState): string | undefined {
  switch (step.kind) {
    case "installing":
      return "Installing…";
    case "waiting":
      return "Waiting for your password";
    case "refused":
    case "failed":
      return "Try again";
    default:
      return STATE_OFFERS[state].button;
  }
}

/** The command offered to run by hand, and whether it follows a failed step. */
export function manualCommand(
  step: InstallStep,
  status: CommandLineStatus,
): { command: string; afterOutcome: boolean } | undefined {
  let command: string | null | undefined;
  let afterOutcome = false;
  if (step.kind === "refused") {
    command = step.command ?? status.manualCommand;
    afterOutcome = true;
  } else if (step.kind === "failed") {
    command = step.command;
    afterOutcome = true;
  } else if (step.kind !== "cancelled" && status.state === "occupied") {
    command = status.manualCommand;
  }
  return command ? { command, afterOutcome } : undefined;
}

export interface InstallerDeps {
  install: () => Promise<CommandLineStatus>;
  installAsAdmin: () => Promise<CommandLineStatus>;
  status: () => Promise<CommandLineStatus>;
}

const HOST: InstallerDeps = {
  install: installCommandLine,
  installAsAdmin: installCommandLineAsAdmin,
  status: commandLineStatus,
};

/**
 * One install: the plain attempt, the administrator prompt when the plain one
 * says it needs it, and the outcome. A path held by something else is read
 * again rather than reported. Resolves whether the prompt was raised.
 */
export async function install(
  current: CommandLineStatus,
  setStep: (step: InstallStep) => void,
  setStatus: (status: CommandLineStatus) => void,
  deps: InstallerDeps = HOST,
): Promise<{ prompted: boolean }> {
  let prompted = false;
  setStep({ kind: "installing" });
  try {
    let status: CommandLineStatus;
    try {
      status = await deps.install();
    } catch (rejection) {
      if (toAppError(rejection).context?.escalate !== "true") throw rejection;
      prompted = true;
      setStep({ kind: "waiting" });
      status = await deps.installAsAdmin();
    }
    setStatus(status);
    setStep({ kind: "installed" });
  } catch (rejection) {
    const error = toAppError(rejection);
    const context = error.context ?? {};
    if (context.state === "occupied") {
      try {
        setStatus(await deps.status());
      } catch {
        setStatus({ ...current, state: "occupied", currentTarget: null });
      }
      setStep(IDLE);
    } else if (error.code === "cancelled") {
      setStep({ kind: "cancelled", message: error.message });
    } else {
      const kind = error.code === "permission_denied" ? "refused" : "failed";
      setStep({ kind, message: error.message, command: context.command });
    }
  }
  return { prompted };
}

/** The install step of one pane or sheet, and the install it starts. */
export function useInstaller(status: CommandLineStatus, setStatus: (status: CommandLineStatus) => void) {
  const [step, setStep] = useState<InstallStep>(IDLE);
  const [prompted, setPrompted] = useState(false);
  const running = useRef(false);
  const latest = useRef(status);
  latest.current = status;
  const start = useCallback(async () => {
    if (running.current) return;
    running.current = true;
    try {
      const outcome = await install(latest.current, setStep, setStatus);
      if (outcome.prompted) setPrompted(true);
    } finally {
      running.current = false;
    }
  }, [setStatus]);
  return { step, start, prompted, clearPrompted: () => setPrompted(false) };
}
