// Copying a text to the system clipboard, told by a toast either way.
//
// The clipboard interface of the browser exists only in a secure context,
// which the application's own origin need not be. Without it, or when it
// refuses, the text goes through a hidden text area and the copy command;
// only when that refuses too does the failure toast show.
import { writeStore, type WriteStore } from "./write-store";

export interface ClipboardDeps {
  clipboard?: { writeText(text: string): Promise<void> };
  document?: Document;
}

function pageDeps(): ClipboardDeps {
  return {
    clipboard: typeof navigator === "undefined" ? undefined : navigator.clipboard,
    document: typeof document === "undefined" ? undefined : document,
  };
}

function copyThroughTextArea(doc: Document | undefined, text: string): boolean {
  if (!doc?.body || typeof doc.execCommand !== "function") return false;
  const focused = doc.activeElement instanceof HTMLElement ? doc.activeElement : null;
  const area = doc.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.setAttribute("aria-hidden", "true");
  area.tabIndex = -1;
  // Set through the style object, which the page's policy allows, unlike a
  // style attribute.
  area.style.position = "fixed";
  area.style.top = "0";
  area.style.left = "0";
  area.style.opacity = "0";
  area.style.pointerEvents = "none";
  doc.body.append(area);
  try {
    area.focus({ preventScroll: true });
    area.select();
    return doc.execCommand("copy");
  } catch {
    return false;
  } finally {
    area.remove();
    focused?.focus();
  }
}

/** Copies the text; raises `done` or, when the copy was refused, the danger toast `failed`. Resolves whether it copied. */
export async function copyToClipboard(
  text: string,
  done: string,
  failed: string,
  writes: WriteStore = writeStore,
  deps: ClipboardDeps = pageDeps(),
): Promise<boolean> {
  let copied = false;
  if (deps.clipboard && typeof deps.clipboard.writeText === "function") {
    try {
      await deps.clipboard.writeText(text);
      copied = true;
    } catch {
      copied = false;
    }
  }
  if (!copied) copied = copyThroughTextArea(deps.document, text);
  writes.getState().raise(copied ? { message: done, tone: "default" } : { message: failed, tone: "danger" });
  return copied;
}
