export { ProjectSidebar, type ProjectSidebarProps } from "./project-sidebar";
export { ProjectDialogs, type ProjectDialogsProps } from "./project-dialogs";
export { WelcomeScreen, type WelcomeScreenProps } from "./welcome-screen";
export { CreateProjectForm, ThemePicker } from "./create-project-form";
export * from "./flows";
