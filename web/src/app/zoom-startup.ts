// The zoom's part in the page's start: the stored zoom is restored and the
// zoom keys and the View menu's zoom event are followed, both before the
// first render. The zoom controller fills these in; until then the page
// starts at the web view's own zoom.

/** Restores the stored zoom level; resolves when the program answered (or failed). */
export async function restoreZoomAtStart(): Promise<void> {}

/** Installs the zoom keys and the zoom event listener, once for the page's life. */
export function installZoomControls(): void {}
