// Paths as the page shows them: the home folder written as "~".

/** "~" for the home folder itself, "~/…" under it, any other path as it is. */
export function abbreviateHome(path: string, home: string | undefined): string {
  if (home === undefined || home === "" || home === "/") return path;
  const base = home.endsWith("/") ? home.slice(0, -1) : home;
  if (path === base) return "~";
  if (path.startsWith(`${base}/`)) return `~${path.slice(base.length)}`;
  return path;
}
