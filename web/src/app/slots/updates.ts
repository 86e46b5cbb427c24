// The application's own updates, started with the shell. Stand-in: the
// status is asked once (the status bar shows the version from it); the
// automatic check comes with the updates pane. Failures stay silent.
import { updateStatus } from "../../host/commands";
import type { ShellStore } from "../shell-store";

export async function startUpdates(shell: ShellStore, live: () => boolean): Promise<void> {
  try {
    const status = await updateStatus();
    if (live()) shell.getState().setUpdateStatus(status);
  } catch {
    // The status bar shows no version until an answer comes.
  }
}
