// The zoom's part in the page's start: the stored zoom is restored and the
// zoom keys and the View menu's zoom event are followed, both before the
// first render.
export { installZoomControls, restoreZoomAtStart } from "./slots/palette";
