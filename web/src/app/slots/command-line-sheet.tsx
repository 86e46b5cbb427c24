// The one-time offer to link the command line tool. Stand-in: nothing is drawn.
import type { CommandLineStatus } from "../../model/app-records";

export interface CommandLineSheetProps {
  status: CommandLineStatus | undefined;
  setStatus: (status: CommandLineStatus) => void;
  /** The sheet was answered: the tool was installed, or the offer skipped. */
  onDismiss: (outcome: "installed" | "skipped") => void;
}

export function CommandLineSheet(props: CommandLineSheetProps) {
  void props;
  return null;
}
