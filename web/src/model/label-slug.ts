// The slug a label gets from its name: accents dropped, lower case, every
// other run of characters a single "-". "Émigré UI" becomes "emigre-ui".

const COMBINING_ACCENTS = /[\u0300-\u036f]/g;
const SLUG = /^[a-z][a-z0-9_-]*$/;

export function slugFromName(name: string): string {
  return name
    .normalize("NFD")
    .replace(COMBINING_ACCENTS, "")
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "");
}

/** A lower-case letter, then lower-case letters, digits, "_" or "-": what the project file accepts. */
export function isValidSlug(slug: string): boolean {
  return SLUG.test(slug);
}
