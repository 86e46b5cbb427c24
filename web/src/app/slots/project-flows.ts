// The project flows: open a folder, create, locate a project's folder again,
// remove a project from the app, and the project-file writes of its star,
// theme, name and order, and of a label defined while creating a ticket.
export {
  createProjectIn,
  createProjectWithDialog,
  defineLabel,
  locateProject,
  moveProject,
  openFolder,
  pickProjectFolder,
  removeProjectFromApp,
  renameProject,
  requestRemoval,
  setProjectTheme,
  toggleStar,
} from "../../features/sidebar";
