// The bar along the bottom of the window: the version once the update status
// is known, the link to an available update, and the star button.
import { openRepository } from "../host/commands";
import { writeStore } from "../store/write-store";
import { openSettings } from "../store/navigation";
import { useShellStore } from "../store/shell-store";
import { repositoryTitle, starButtonLabel, starCountText } from "./star-count";

export const OPEN_REPOSITORY_FAILED = "Couldn’t open GitHub.";

export function StarButton({ count }: { count: number | undefined }) {
  const text = starCountText(count);
  const open = () => {
    openRepository().catch(() => {
      writeStore.getState().raise({ message: OPEN_REPOSITORY_FAILED, tone: "danger" });
    });
  };
  return (
    <button
      type="button"
      className="ghost small star-button"
      aria-label={starButtonLabel(count)}
      title={repositoryTitle()}
      onClick={open}
    >
      <svg className="star-mark" width="13" height="13" viewBox="0 0 16 16" aria-hidden="true">
        <path
          d="M8 1.4l1.95 4.1 4.45.55-3.28 3.07.85 4.43L8 11.38 4.03 13.55l.85-4.43L1.6 6.05l4.45-.55z"
          fill="none"
          stroke="currentColor"
          strokeWidth="1.3"
          strokeLinejoin="round"
        />
      </svg>
      {text !== undefined && <span className="star-count">{text}</span>}
    </button>
  );
}

export function StatusBar({ showVersion = true }: { showVersion?: boolean }) {
  const update = useShellStore((state) => state.updateStatus);
  const stars = useShellStore((state) => state.stars);
  const available = update?.state === "available" ? update.available : null;
  return (
    <footer className="app-statusbar">
      {showVersion && update !== undefined && (
        <span className="statusbar-version">{`Tarnwick ${update.currentVersion}`}</span>
      )}
      {showVersion && available !== null && (
        <>
          <span className="statusbar-dot" aria-hidden="true" />
          <button
            type="button"
            className="link-button statusbar-update"
            aria-label={`Update to Tarnwick ${available.version}`}
            onClick={(event) => openSettings("updates", event.currentTarget)}
          >
            Update
          </button>
        </>
      )}
      <StarButton count={stars} />
    </footer>
  );
}
