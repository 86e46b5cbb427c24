// The page's root: starts the shell when it mounts (the project list, the
// project to open, the desktop services' statuses, the star count), keeps
// the appearance and accent on the document, keeps the page current when the
// window comes back, writes the view settings, and draws the welcome shell
// or the frame.
import { useEffect } from "react";
import { installPageKeys } from "../features/palette";
import { startUpdates } from "../features/settings";
import { appStore, useAppStore } from "../store/app-store";
import { rereadProjects } from "../store/navigation";
import { preferences } from "../store/preferences";
import { shellStore, useShellStore } from "../store/shell-store";
import { useThemeAttributes } from "./appearance";
import {
  followClock,
  followPanelSignals,
  followPreferenceWrites,
  followSettingsReads,
  followUnreachable,
} from "./followers";
import { Frame, WelcomeShell } from "./frame";
import { askCommandLineStatus, refreshOnReturn, startShell } from "./shell-actions";
import { followStarCount } from "./star-count";
import { VisibleUiProbe } from "./visible-ui-probe";

/** View settings are written this long after the last change. */
export const WORKSPACE_WRITE_DELAY_MS = 150;

export interface AppProps {
  /** The page's subscription to the project events, made before the first render; resolves once it holds. */
  events?: Promise<unknown>;
}

const SUBSCRIBED: Promise<unknown> = Promise.resolve();

export function App({ events = SUBSCRIBED }: AppProps) {
  useShellStart(events);
  useWorkspaceWrites();
  useRefreshOnReturn();

  const appearance = useAppStore((state) => state.appearance);
  const theme = useAppStore((state) => state.projects.find((project) => project.id === state.activeProjectId)?.theme);
  useThemeAttributes(appearance, theme);

  const loaded = useShellStore((state) => state.loaded);
  const empty = useAppStore((state) => state.projects.length === 0);
  return (
    <>
      {loaded && empty ? <WelcomeShell /> : <Frame />}
      <VisibleUiProbe />
    </>
  );
}

function useShellStart(events: Promise<unknown>): void {
  useEffect(() => {
    let live = true;
    const isLive = () => live;
    const stops = [
      followPreferenceWrites(appStore, preferences),
      followPanelSignals(appStore, shellStore),
      followUnreachable(appStore, shellStore),
      followSettingsReads(appStore, shellStore, rereadProjects),
      followClock(appStore, shellStore),
      installPageKeys(),
    ];
    void startShell(events, isLive);
    void askCommandLineStatus(isLive);
    void startUpdates(shellStore, isLive);
    void followStarCount(shellStore, preferences, undefined, undefined, isLive);
    return () => {
      live = false;
      for (const stop of stops) stop();
    };
  }, [events]);
}

/**
 * The view settings start from the stored ones; a change is written once
 * things have been quiet for a moment, and whatever is left when the shell
 * goes away, or the page is left (a reload, the window closing), is written
 * then: the pause would otherwise outlive the page and lose the change.
 */
function useWorkspaceWrites(): void {
  useEffect(() => {
    shellStore.getState().setWorkspaces(preferences.projectWorkspaces);
    let timer: ReturnType<typeof setTimeout> | undefined;
    const write = () => {
      timer = undefined;
      void preferences.setProjectWorkspaces(shellStore.getState().workspaces);
    };
    const writePending = () => {
      if (timer === undefined) return;
      clearTimeout(timer);
      write();
    };
    const stop = shellStore.subscribe((state, previous) => {
      if (state.workspaces === previous.workspaces) return;
      if (timer !== undefined) clearTimeout(timer);
      timer = setTimeout(write, WORKSPACE_WRITE_DELAY_MS);
    });
    window.addEventListener("pagehide", writePending);
    return () => {
      stop();
      window.removeEventListener("pagehide", writePending);
      if (timer !== undefined) clearTimeout(timer);
      write();
    };
  }, []);
}

function useRefreshOnReturn(): void {
  useEffect(() => {
    const onFocus = () => void refreshOnReturn();
    const onVisibility = () => {
      if (document.visibilityState === "visible") void refreshOnReturn();
    };
    window.addEventListener("focus", onFocus);
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      window.removeEventListener("focus", onFocus);
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, []);
}
