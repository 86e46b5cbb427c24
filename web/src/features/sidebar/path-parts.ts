// A project folder as the sidebar's path chip shows it: the home folder as
// "~", split at the last "/" so that the tail stays in view when the head
// is cut short.
import { abbreviateHome } from "../../model/home-path";

export interface PathParts {
  head: string;
  tail: string;
}

export function pathParts(path: string, home: string | undefined): PathParts {
  const shown = abbreviateHome(path, home);
  const slash = shown.lastIndexOf("/");
  // The root itself, or a path with no slash ("~"), has no head to cut.
  if (slash < 0 || shown === "/") return { head: "", tail: shown };
  return { head: shown.slice(0, slash + 1), tail: shown.slice(slash + 1) };
}
