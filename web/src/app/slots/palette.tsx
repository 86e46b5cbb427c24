// The command palette, the page-wide keys and the zoom controls.
export {
  CommandPalette,
  installPageKeys,
  installZoomControls,
  restoreZoomAtStart,
  type CommandPaletteProps,
} from "../../features/palette";
