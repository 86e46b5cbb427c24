// The keys both creation forms answer the same way: Escape gives up (unless
// a control inside, a menu say, kept the key), and ⌘ or Ctrl with Enter
// creates from wherever the focus is in the form.

/** The parts of a key press, the page's or React's, the keys read. */
export type CreationKeyPress = Pick<
  KeyboardEvent,
  "key" | "defaultPrevented" | "metaKey" | "ctrlKey" | "preventDefault"
>;

export function creationKeys(onCancel: () => void, onCreate: () => void): (event: CreationKeyPress) => void {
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
