// The program loads the page again when the page's process ended under the
// window (a crash, too much memory), and says why in the address it loads:
// ?pageEnded=crashed, memory or ended. Whatever the person typed or changed
// since the old page last answered went with that process, so the new page
// says so at once, in a toast that stays until it is dismissed, and takes
// the word out of its own address, so that no later load says it again.
import { writeStore, type WriteStore } from "../store/write-store";

export const PAGE_ENDED_PARAMETER = "pageEnded";

const OUT_OF_MEMORY = "The window’s page ran out of memory and was loaded again.";
const STOPPED = "The window’s page stopped unexpectedly and was loaded again.";
const NOT_SAVED = "What you typed or changed since it last answered was not saved: check your last edits.";

/** The notice for a page whose address is `href`, when the page before it ended. */
export function pageEndedNotice(href: string): string | undefined {
  const reason = new URL(href).searchParams.get(PAGE_ENDED_PARAMETER);
  if (reason === null) return undefined;
  return `${reason === "memory" ? OUT_OF_MEMORY : STOPPED} ${NOT_SAVED}`;
}

export interface PageAddress {
  readonly location: { readonly href: string };
  readonly history: Pick<History, "state" | "replaceState">;
}

/** Tells the person, once, that the page before this one ended; says whether it did. */
export function announcePageRestart(page: PageAddress = window, writes: WriteStore = writeStore): boolean {
  const notice = pageEndedNotice(page.location.href);
  if (notice === undefined) return false;
  const address = new URL(page.location.href);
  address.searchParams.delete(PAGE_ENDED_PARAMETER);
  page.history.replaceState(page.history.state, "", address.href);
  writes.getState().raise({ message: notice, tone: "danger" });
  return true;
}
