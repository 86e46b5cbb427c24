// The application's own updates, started with the shell: the status, then
// the automatic check. Failures stay silent.
export { startUpdates } from "../../features/settings";
