// A form's submit stays with the form. React hands a submit event up through
// the component tree, not the document: the small form of a popover drawn
// into the page's body (a menu's "New label") would otherwise submit the
// form that rendered the popover as well.
import type { FormEvent } from "react";

/** A submit handler that keeps the browser's submit and the event to this form, and runs only for its own submit. */
export function ownSubmit(run: () => void): (event: FormEvent<HTMLFormElement>) => void {
  return (event) => {
    event.preventDefault();
    event.stopPropagation();
    if (event.target === event.currentTarget) run();
  };
}
