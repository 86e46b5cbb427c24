// Two things the web view would do on its own that would lose the user's
// work, stopped once for the whole page:
// - a file dragged onto the window and dropped anywhere but a drop zone
//   would be opened in place of the page: the window refuses every drag and
//   drop that no drop zone took (a drop zone takes one by preventing its
//   default);
// - submitting a form would load the page again, losing every draft: forms
//   run their own submit handlers, and the browser's submit never happens.
// Both listen on the window, after every element's own handlers.

function refuseDrag(event: DragEvent): void {
  if (event.defaultPrevented) return;
  event.preventDefault();
  if (event.dataTransfer) event.dataTransfer.dropEffect = "none";
}

function refuseDrop(event: DragEvent): void {
  if (!event.defaultPrevented) event.preventDefault();
}

function keepPage(event: Event): void {
  event.preventDefault();
}

/** Installs the guards; the function returned removes them. */
export function installPageGuards(target: Window = window): () => void {
  target.addEventListener("dragover", refuseDrag);
  target.addEventListener("drop", refuseDrop);
  target.addEventListener("submit", keepPage);
  return () => {
    target.removeEventListener("dragover", refuseDrag);
    target.removeEventListener("drop", refuseDrop);
    target.removeEventListener("submit", keepPage);
  };
}
