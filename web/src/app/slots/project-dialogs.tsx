// The sidebar's project menu and the removal confirmation.
export { ProjectDialogs, type ProjectDialogsProps } from "../../features/sidebar";
