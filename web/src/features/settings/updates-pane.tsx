// The application's own updates: the version running, the last check, a
// release on offer with its notes, its download and the restart into it, and
// the automatic check. The work of each step lives with the pane; the update
// status lives with the shell, which the status bar and the tab dot follow.
import { useEffect, useRef, useState } from "react";
import { MarkdownView } from "../../components/markdown";
import { checkForUpdate, downloadUpdate, installUpdate, openDownloadPage } from "../../host/commands";
import { toAppError } from "../../host/errors";
import type { UpdateStatus } from "../../model/app-records";
import { preferences } from "../../store/preferences";
import {
  DEVELOPMENT_RUN_COMMAND,
  WAITING_FOR_SAVE,
  checkTime,
  downloadShare,
  downloadSize,
  lastCheckText,
  refusalText,
  updateReason,
  type UpdateReason,
  type UpdateStep,
} from "./update-texts";

/** What the page knows before the first answer. */
export const UNKNOWN_UPDATE_STATUS: UpdateStatus = {
  state: "unavailable",
  currentVersion: "",
  available: null,
  downloaded: false,
  checked: false,
};

type Activity = "idle" | "checking" | "downloading" | "restarting";

interface Failure {
  reason: UpdateReason | undefined;
  step: UpdateStep;
}

export interface UpdatesPaneProps {
  status: UpdateStatus | undefined;
  setStatus: (status: UpdateStatus) => void;
  /** Writes in flight: the restart waits for them. */
  writesInFlight: boolean;
}

function UnavailableText() {
  return (
    <p>
      This build can’t check for updates. That is what a <code>{DEVELOPMENT_RUN_COMMAND}</code> window looks like; an
      app built from the .dmg can.
    </p>
  );
}

function Refusal({ reason, onRetry }: { reason: UpdateReason | undefined; onRetry: () => void }) {
  const text = refusalText(reason);
  return (
    <div className="update-refusal">
      {text === "unavailable" ? <UnavailableText /> : <p className="refusal">{text}</p>}
      <div className="update-actions">
        <button type="button" className="secondary small" onClick={onRetry}>
          Try again
        </button>
        <button
          type="button"
          className="secondary small"
          onClick={() => void openDownloadPage().catch(() => undefined)}
        >
          Open the download page
        </button>
      </div>
    </div>
  );
}

/** The clock the last-check line is read against, moving on every half minute. */
function useMinuteClock(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 30_000);
    return () => clearInterval(timer);
  }, []);
  return now;
}

export function UpdatesPane({ status: given, setStatus, writesInFlight }: UpdatesPaneProps) {
  const status = given ?? UNKNOWN_UPDATE_STATUS;
  const [activity, setActivity] = useState<Activity>("idle");
  const [progress, setProgress] = useState<{ received: number; total: number | null } | undefined>();
  const [failure, setFailure] = useState<Failure | undefined>();
  const [announcement, setAnnouncement] = useState("");
  const [automatic, setAutomatic] = useState(preferences.automaticUpdates);
  const [checkedAt, setCheckedAt] = useState(preferences.lastCheckedAt);
  const now = useMinuteClock();
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);
  // The automatic check records its time too; follow it whenever the status changes.
  const [seenStatus, setSeenStatus] = useState(given);
  if (seenStatus !== given) {
    setSeenStatus(given);
    setCheckedAt(preferences.lastCheckedAt);
  }

  const failed = (step: UpdateStep, rejection: unknown) => {
    const reason = updateReason(toAppError(rejection));
    if (live.current) setFailure({ reason, step });
    return reason;
  };
  const end = () => {
    if (live.current) setActivity("idle");
  };

  const check = async () => {
    setFailure(undefined);
    setActivity("checking");
    try {
      const answer = await checkForUpdate(true);
      await preferences.setLastCheckedAt();
      setCheckedAt(preferences.lastCheckedAt);
      setStatus(answer);
      if (answer.available !== null && live.current) {
        setAnnouncement(`Tarnwick ${answer.available.version} is available. Open Settings, then Updates.`);
      }
    } catch (rejection) {
      failed("check", rejection);
    } finally {
      end();
    }
  };

  const download = async () => {
    setFailure(undefined);
    setActivity("downloading");
    setProgress({ received: 0, total: null });
    try {
      const answer = await downloadUpdate((message) => {
        if (message.event === "progress" && live.current) setProgress(message.data);
      });
      setStatus(answer);
      if (answer.available !== null && live.current) {
        setAnnouncement(`Tarnwick ${answer.available.version} is downloaded. Restart to update.`);
      }
    } catch (rejection) {
      failed("download", rejection);
    } finally {
      if (live.current) setProgress(undefined);
      end();
    }
  };

  const restart = async () => {
    if (activity === "restarting") return;
    setFailure(undefined);
    setActivity("restarting");
    try {
      await installUpdate();
    } catch (rejection) {
      if (failed("restart", rejection) === "writeInFlight" && live.current) {
        setAnnouncement("Restart is waiting for a save to finish.");
      }
    } finally {
      end();
    }
  };

  const retry = (step: UpdateStep) => {
    if (step === "download") void download();
    else if (step === "restart") void restart();
    else void check();
  };

  const unavailable = status.state === "unavailable";
  const release = status.state === "available" ? status.available : null;
  const checking = activity === "checking";
  const restarting = activity === "restarting";
  // Only a check's answer says there is nothing newer; a start that holds
  // none (the last answer found a release, or failed) shows the last check's
  // time and the button above, and claims nothing.
  const upToDate =
    status.state === "upToDate" && status.checked && failure === undefined && checkTime(checkedAt) !== undefined;
  // A failed check leaves a verified download as it was: the restart stays on
  // offer beside the refusal.
  const checkFailedAfterDownload = failure?.step === "check" && status.downloaded;

  return (
    <>
      <div className="updates-head">
        <h3>Tarnwick {status.currentVersion}</h3>
        {!unavailable && (
          <>
            <span className="settings-note">{lastCheckText(checkedAt, now)}</span>
            <button type="button" className="secondary small" disabled={checking} onClick={() => void check()}>
              {checking ? "Checking…" : "Check now"}
            </button>
          </>
        )}
      </div>
      <div className="updates-live">
        {unavailable && <UnavailableText />}
        {!unavailable && release === null && failure !== undefined && (
          <Refusal reason={failure.reason} onRetry={() => void check()} />
        )}
        {upToDate && <p>You’re on the latest version.</p>}
        <span className="visually-hidden" role="status" aria-live="polite">
          {announcement}
        </span>
      </div>
      {release !== null && (
        <div className="update-release">
          <h4>{release.version} is available</h4>
          {release.date !== null && release.date !== "" && <p className="settings-note">Released {release.date}</p>}
          {release.notes !== null && release.notes !== "" && (
            <MarkdownView source={release.notes} headingOffset={3} className="markdown update-notes" />
          )}
          {progress !== undefined ? (
            <div className="update-progress">
              <progress
                max={1}
                value={downloadShare(progress.received, progress.total)}
                aria-label="Download progress"
              />
              <span>
                Downloading… {downloadSize(progress.received)} of {downloadSize(progress.total)}
              </span>
            </div>
          ) : failure !== undefined && !checkFailedAfterDownload ? (
            <Refusal reason={failure.reason} onRetry={() => retry(failure.step)} />
          ) : status.downloaded ? (
            <>
              {failure !== undefined && <Refusal reason={failure.reason} onRetry={() => void check()} />}
              <div className="update-actions">
                <span>Downloaded and verified.</span>
                <button
                  type="button"
                  className="primary small"
                  aria-disabled={writesInFlight || restarting}
                  onClick={() => void restart()}
                >
                  {restarting ? "Restarting…" : "Restart to update"}
                </button>
                {writesInFlight && <span className="settings-note">{WAITING_FOR_SAVE}</span>}
              </div>
            </>
          ) : (
            activity !== "downloading" && (
              <div className="update-actions">
                <button type="button" className="primary small" onClick={() => void download()}>
                  Update
                </button>
              </div>
            )
          )}
        </div>
      )}
      {!unavailable && (
        <div className="updates-automatic">
          <label>
            <input
              type="checkbox"
              checked={automatic}
              onChange={(event) => {
                setAutomatic(event.target.checked);
                void preferences.setAutomaticUpdates(event.target.checked);
              }}
            />
            Check for updates automatically
          </label>
          <p className="settings-note">
            Once a day, and when the app opens. The check fetches one file from Tarnwick’s GitHub release and sends
            nothing about you or your projects.
          </p>
          <p className="settings-note">
            The star count is fetched the same way, at most once a day, and sends nothing about you or your projects.
          </p>
        </div>
      )}
    </>
  );
}
