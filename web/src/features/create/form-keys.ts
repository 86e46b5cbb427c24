// The keys both creation forms answer the same way: Escape gives up (unless
// a control inside, a menu say, kept the key), and ⌘ or Ctrl with Enter
// creates from wherever the focus is in the form.
import type { KeyboardEvent } from "react";

export function creationKeys(onCancel: () => void, onCreate: () => void): (event: KeyboardEvent) => void {
  return (event) => {
    if (event.key === "Escape" && !event.defaultPrevented) {
      event.preventDefault();
      onCancel();
    } else if (event.key === "Enter" && (event.metaKey || event.ctrlKey)) {
      event.preventDefault();
      onCreate();
    }
  };
}
