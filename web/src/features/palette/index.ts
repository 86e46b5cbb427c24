export { CommandPalette, type CommandPaletteProps } from "./command-palette";
export { installPageKeys } from "./page-keys";
export { installZoomControls, restoreZoomAtStart } from "./zoom";
