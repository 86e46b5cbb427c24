// The project sidebar.
export { ProjectSidebar, type ProjectSidebarProps } from "../../features/sidebar";
