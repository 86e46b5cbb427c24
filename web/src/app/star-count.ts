// The repository's star count in the status bar: how it reads, and when the
// page asks the program for a fresh one. Counts are written the American way
// whatever the machine's locale, as every text of the page is English.
import { starCount } from "../host/commands";
import type { Preferences } from "../store/preferences";
import type { ShellStore } from "../store/shell-store";

/**
 * The repository page, a build setting (VITE_TARNWICK_REPOSITORY_PAGE) that
 * matches the desktop program's; its host and its address without the
 * scheme are what the button shows.
 */
export const REPOSITORY_PAGE: string =
  (import.meta as { env?: Record<string, string | undefined> }).env?.VITE_TARNWICK_REPOSITORY_PAGE ??
  "https://github.com/tarnwick/tarnwick";

export function repositoryHost(page: string = REPOSITORY_PAGE): string {
  try {
    return new URL(page).host;
  } catch {
    return page;
  }
}

export function repositoryTitle(page: string = REPOSITORY_PAGE): string {
  const at = page.indexOf("//");
  return at < 0 ? page : page.slice(at + 2);
}

/** Counts below this show no number. */
export const STAR_COUNT_SHOWN_FROM = 50;
export const STAR_COUNT_MAX_AGE_MS = 86_400_000;

const THOUSANDS = new Intl.NumberFormat("en-US", { maximumFractionDigits: 0 });

function shows(count: number | undefined): count is number {
  return count !== undefined && Number.isFinite(count) && count >= STAR_COUNT_SHOWN_FROM;
}

/** The number beside the mark: as it is below 1,000, else thousands to one decimal ("1k", "1.3k"). */
export function starCountText(count: number | undefined): string | undefined {
  if (!shows(count)) return undefined;
  if (count < 1000) return String(Math.floor(count));
  const tenths = Math.round(count / 100);
  const whole = Math.floor(tenths / 10);
  const rest = tenths % 10;
  return rest === 0 ? `${whole}k` : `${whole}.${rest}k`;
}

export function starButtonLabel(count: number | undefined, host: string = repositoryHost()): string {
  if (!shows(count)) return `Star Tarnwick on GitHub. Opens ${host} in your browser.`;
  return `Star Tarnwick on GitHub, ${THOUSANDS.format(Math.floor(count))} stars. Opens ${host} in your browser.`;
}

/** Whether the stored count is too old (or missing) to show without asking again. */
export function starCountIsStale(stored: { fetchedAt: string } | undefined, now: number): boolean {
  if (stored === undefined) return true;
  const fetched = Date.parse(stored.fetchedAt);
  return Number.isNaN(fetched) || now - fetched >= STAR_COUNT_MAX_AGE_MS;
}

/**
 * Shows the stored count, and asks once for a fresh one when automatic
 * update checks are on and the stored one is missing or a day old. A number
 * is stored with the time and shown; none, or a failure, changes nothing.
 */
export async function followStarCount(
  shell: ShellStore,
  preferences: Preferences,
  ask: () => Promise<number | null> = starCount,
  now: () => number = Date.now,
  live: () => boolean = () => true,
): Promise<void> {
  const stored = preferences.stars;
  shell.getState().setStars(stored?.count);
  if (!preferences.automaticUpdates || !starCountIsStale(stored, now())) return;
  let count: number | null;
  try {
    count = await ask();
  } catch {
    return;
  }
  if (typeof count !== "number" || !Number.isFinite(count) || count < 0 || !live()) return;
  const whole = Math.floor(count);
  void preferences.setStars(whole, new Date(now()).toISOString());
  shell.getState().setStars(whole);
}
