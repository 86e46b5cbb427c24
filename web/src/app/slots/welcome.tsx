// The welcome screen, for a page with no project open.
export { WelcomeScreen, type WelcomeScreenProps } from "../../features/sidebar";
