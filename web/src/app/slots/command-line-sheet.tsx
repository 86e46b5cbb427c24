// The one-time offer to link the command line tool.
export { CommandLineSheet, type CommandLineSheetProps } from "../../features/settings";
