// The line that says what the page is doing on disk: the file being written
// (with a spinner once the write has taken half a second), else what the
// store is busy with, else for five seconds the file last written, else the
// idle path it was given. The in-flight variant (the sidebar's) shows only
// writes in flight and busy texts.
import { useEffect, useState, type ReactNode } from "react";
import { useWriteStore } from "../store/write-store";
import { useAppStore } from "../store/app-store";

export const SPINNER_AFTER_MS = 500;
export const SETTLED_SHOWN_MS = 5_000;

const PROJECT_FOLDER = ".tarnwick/";

/** A path as the line shows it: without the project folder's own name in front. */
export function shownPath(path: string): string {
  return path.startsWith(PROJECT_FOLDER) ? path.slice(PROJECT_FOLDER.length) : path;
}

/** What the store is busy with: "reconciling" while it repairs a gap, "reading" while it loads. */
export function useBusyText(): string | undefined {
  const reconciling = useAppStore((state) => state.reconciling);
  const loading = useAppStore((state) => state.loading);
  if (reconciling) return "reconciling";
  return loading ? "reading" : undefined;
}

export interface DiskStatusProps {
  busy?: string;
  /** Shown when nothing else is; a settled path shows only when it is this one. */
  idlePath?: string;
  /** Only writes in flight and busy texts. */
  inFlight?: boolean;
}

export function DiskStatus({ busy, idlePath, inFlight = false }: DiskStatusProps) {
  const writing = useWriteStore((state) => state.writing);
  const settled = useWriteStore((state) => state.settled);
  const settledAt = useWriteStore((state) => state.settledAt);
  const settledLately = useLately(settledAt, SETTLED_SHOWN_MS);

  let content: ReactNode = null;
  if (writing !== undefined) {
    // Keyed by the path: a write of another file starts its own wait for the spinner.
    content = <Writing key={writing} path={writing} />;
  } else if (busy !== undefined) {
    content = busy;
  } else if (!inFlight) {
    const ownSettled = settled !== undefined && settledLately && (idlePath === undefined || settled === idlePath);
    content = ownSettled ? `✓ ${shownPath(settled)}` : idleText(idlePath);
  }
  return (
    <span className="disk-path" aria-live="polite">
      {content}
    </span>
  );
}

function idleText(idlePath: string | undefined): string | null {
  return idlePath === undefined ? null : shownPath(idlePath);
}

function Writing({ path }: { path: string }) {
  const slow = useAfter(SPINNER_AFTER_MS);
  return (
    <>
      {`writing ${shownPath(path)}…`}
      {slow && (
        <>
          {" "}
          <span className="write-spinner" aria-hidden="true">
            ⟳
          </span>
        </>
      )}
    </>
  );
}

/**
 * Whether the count changed less than `ms` ago. A write settled before the
 * line was there is not news. The count only grows, so each value is met once.
 */
function useLately(count: number, ms: number): boolean {
  const [over, setOver] = useState(count);
  useEffect(() => {
    const timer = setTimeout(() => setOver(count), ms);
    return () => clearTimeout(timer);
  }, [count, ms]);
  return over !== count;
}

/** False until `ms` after the component mounted. */
function useAfter(ms: number): boolean {
  const [passed, setPassed] = useState(false);
  useEffect(() => {
    const timer = setTimeout(() => setPassed(true), ms);
    return () => clearTimeout(timer);
  }, [ms]);
  return passed;
}
