// The board or list of the open project.
export { WorkspaceView, type WorkspaceViewProps } from "../../features/views";
