// The command line tool in settings and in the one-time sheet at start: what
// state the link is in, the install with its administrator prompt, and the
// command to run by hand when the app cannot do it.
import { useEffect, useRef, useState } from "react";
import { ConfirmDialog } from "../../components/confirm-dialog";
import { commandLineStatus } from "../../host/commands";
import { copyToClipboard } from "../../store/clipboard";
import type { CommandLineStatus } from "../../model/app-records";
import { preferences } from "../../store/preferences";
import {
  installLabel,
  isBusy,
  manualCommand,
  STATE_OFFERS,
  UNKNOWN_COMMAND_LINE,
  useInstaller,
  type InstallStep,
} from "./installer";
import { DEVELOPMENT_RUN_COMMAND } from "./update-texts";

function HeadLine() {
  return (
    <p className="command-line-line">
      Add the <code>tarnwick</code> binary to your <code>PATH</code> so agents can read, file, update and close tickets.
    </p>
  );
}

function StateText({ status }: { status: CommandLineStatus }) {
  const link = <code>{status.linkPath}</code>;
  switch (status.state) {
    case "linked":
      return (
        <p className="command-line-state">
          <code>tarnwick</code> is installed at {link} and points at this copy of Tarnwick.
        </p>
      );
    case "stale":
      return (
        <p className="command-line-state">
          {link} points at <code>{status.currentTarget ?? ""}</code>, which is not this copy of Tarnwick. Re-linking
          replaces it.
        </p>
      );
    case "occupied":
      return (
        <p className="command-line-state">
          Tarnwick cannot replace {link}. Move it or rename it, then reopen this pane, or run the line below yourself.
        </p>
      );
    case "unavailable":
      return (
        <p className="command-line-state">
          This build has no copy of the command beside it, so there is nothing to install. That is what a{" "}
          <code>{DEVELOPMENT_RUN_COMMAND}</code> window looks like; an app built from the <code>.dmg</code> carries one.
        </p>
      );
    case "absent":
      return null;
  }
}

interface BodyProps {
  status: CommandLineStatus;
  step: InstallStep;
  sheet: boolean;
}

function CommandLineBody({ status, step, sheet }: BodyProps) {
  const state = status.state;
  const showExample = state !== "unavailable" && !(sheet && state === "linked");
  const showState = !sheet || (state !== "linked" && step.kind !== "installed");
  const manual = manualCommand(step, status);
  return (
    <>
      {showExample && (
        <div className="command-line-example" role="group" aria-label="Example of the tarnwick command and its output">
          <p className="command-line-caption">
            {state === "stale" ? "what it is running today" : "what it gets you"} · example
          </p>
          <pre className="command-line-sample">
            <span className="command-line-actor">claude-code</span> <span className="command-line-caret">❯</span>
            {" tarnwick ticket list\n"}
            {"TW-131  Sign release build with hardened runtime\n"}
            {"TW-134  Empty state for a project with no .tarnwick folder"}
          </pre>
        </div>
      )}
      <div role="status" aria-live="polite" className="command-line-live">
        {step.kind === "waiting" && <p>macOS is asking for an administrator password.</p>}
        {showState && <StateText status={status} />}
        {step.kind === "cancelled" && <p className="command-line-state">{step.message}</p>}
        {(step.kind === "refused" || step.kind === "failed") && <p className="refusal">{step.message}</p>}
      </div>
      {manual !== undefined && (
        <div className="command-line-manual">
          <p>{manual.afterOutcome ? "Run this in Terminal instead:" : "To do it yourself:"}</p>
          <pre>
            <code>{manual.command}</code>
          </pre>
          <button
            type="button"
            className="secondary small"
            aria-label="Copy the install command"
            onClick={() => void copyToClipboard(manual.command, "Command copied", "Could not copy the command")}
          >
            Copy
          </button>
        </div>
      )}
    </>
  );
}

function AskAgain({ state }: { state: CommandLineStatus["state"] }) {
  const [answered, setAnswered] = useState(preferences.commandLinePrompted);
  return (
    <label className="command-line-ask">
      <input
        type="checkbox"
        checked={!answered}
        onChange={(event) => {
          const next = !event.target.checked;
          setAnswered(next);
          void preferences.setCommandLinePrompted(next);
        }}
      />
      Ask again when I open a project without the command
      {answered && state !== "linked" && <span className="settings-note"> — off since you chose Skip for now</span>}
    </label>
  );
}

export interface CommandLinePaneProps {
  status: CommandLineStatus | undefined;
  setStatus: (status: CommandLineStatus) => void;
}

export function CommandLinePane({ status: given, setStatus }: CommandLinePaneProps) {
  const status = given ?? UNKNOWN_COMMAND_LINE;
  const { step, start, prompted, clearPrompted } = useInstaller(status, setStatus);
  const busy = isBusy(step);
  const label = installLabel(step, status.state);
  const dot = STATE_OFFERS[status.state].dot;
  const button = useRef<HTMLButtonElement>(null);
  const head = useRef<HTMLDivElement>(null);

  // The pane reads the link afresh each time it opens: the user may have moved what was in the way.
  useEffect(() => {
    let live = true;
    commandLineStatus().then(
      (answer) => {
        if (live) setStatus(answer);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [setStatus]);

  useEffect(() => {
    if (!prompted || busy) return;
    clearPrompted();
    (button.current ?? head.current)?.focus({ preventScroll: true });
  }, [prompted, busy, clearPrompted]);

  return (
    <>
      <div ref={head} className="command-line-head" tabIndex={-1}>
        {dot !== undefined && <span className={`status-light ${dot}`} aria-hidden="true" />}
        <h3>
          <code>tarnwick</code> command-line interface
        </h3>
        {label !== undefined && (
          <button ref={button} type="button" className="primary small" disabled={busy} onClick={() => void start()}>
            {label}
          </button>
        )}
      </div>
      <HeadLine />
      <CommandLineBody status={status} step={step} sheet={false} />
      {STATE_OFFERS[status.state].askAgain && <AskAgain state={status.state} />}
    </>
  );
}

export interface CommandLineSheetProps {
  status: CommandLineStatus | undefined;
  setStatus: (status: CommandLineStatus) => void;
  /** The sheet was answered: the tool was installed, or the offer skipped. */
  onDismiss: (outcome: "installed" | "skipped") => void;
}

export function CommandLineSheet({ status: given, setStatus, onDismiss }: CommandLineSheetProps) {
  const status = given ?? UNKNOWN_COMMAND_LINE;
  const { step, start } = useInstaller(status, setStatus);
  const busy = isBusy(step);
  const installed = step.kind === "installed";
  const label = installLabel(step, status.state);
  const title = installed ? (
    <>
      ✓ <code>tarnwick</code> is on your PATH
    </>
  ) : (
    "Use Tarnwick with Agents"
  );
  return (
    <ConfirmDialog
      title={title}
      wide
      tone="primary"
      confirmLabel={installed ? "Done" : (label ?? null)}
      cancelLabel={installed ? null : label !== undefined ? "Skip for now" : "Close"}
      confirmDisabled={busy}
      cancelDisabled={busy}
      onConfirm={() => (installed ? onDismiss("installed") : void start())}
      onCancel={() => onDismiss(installed ? "installed" : "skipped")}
    >
      {!installed && <HeadLine />}
      <CommandLineBody status={status} step={step} sheet />
    </ConfirmDialog>
  );
}
