// The key a new project's tickets carry: derived from the name until the
// user types one, and checked before the project is created.

export const KEY_REQUIRED = "A project key is required.";
export const KEY_SHAPE = "Uppercase letters and digits, starting with a letter, such as TW.";
export const KEY_HINT = "Uppercase letters and digits, such as TW. Locks after the first ticket.";

export const DERIVED_KEY_LENGTH = 4;
export const KEY_MAX_LENGTH = 5;
export const NAME_MAX_LENGTH = 120;
export const FALLBACK_KEY = "TW";
export const UNTITLED_PROJECT = "Untitled Project";

/** The initials of the name's words, starting with a letter, at most four; "TW" when none are left. */
export function deriveProjectKey(name: string): string {
  const words = name
    .toUpperCase()
    .replace(/[-_.]+/g, " ")
    .replace(/[^A-Z0-9 ]/g, "")
    .split(" ")
    .filter((word) => word !== "");
  const initials = words.map((word) => word[0]).join("");
  const key = initials.replace(/^[^A-Z]+/, "").slice(0, DERIVED_KEY_LENGTH);
  return key === "" ? FALLBACK_KEY : key;
}

/** What a typed key becomes: upper case, at most five characters. */
export function typedProjectKey(text: string): string {
  return text.toUpperCase().slice(0, KEY_MAX_LENGTH);
}

/** The reason the key cannot be used, if any. The key is sent as it stands, so a blank inside it is a problem too. */
export function projectKeyProblem(key: string): string | undefined {
  if (key.trim() === "") return KEY_REQUIRED;
  if (!/^[A-Z][A-Z0-9]*$/.test(key)) return KEY_SHAPE;
  return undefined;
}

/** The last segment of a folder path, the name a project in it starts with. */
export function folderName(path: string): string {
  const segments = path.split("/").filter((segment) => segment !== "");
  return segments[segments.length - 1] ?? "";
}
