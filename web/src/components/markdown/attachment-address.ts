// Where the page loads an attached image or video from: the attachment
// scheme's base, then the project id, the ticket key, "attachments" and the
// file name, each encoded as one path segment.

/** The base the desktop serves attachments under. */
export const DEFAULT_ATTACHMENT_BASE = "tarnwick-attachment://localhost/";

const PREFIX = "attachments/";

/**
 * The address of a stored file ("attachments/{name}", the name neither
 * empty nor holding a "/"), or undefined for any other file, which has none.
 */
export function attachmentAddress(
  base: string,
  projectId: string,
  ticketKey: string,
  file: string,
): string | undefined {
  if (!file.startsWith(PREFIX)) return undefined;
  const name = file.slice(PREFIX.length);
  if (name === "" || name.includes("/") || projectId === "" || ticketKey === "") return undefined;
  try {
    const path = [projectId, ticketKey, "attachments", name].map(encodeURIComponent).join("/");
    return (base.endsWith("/") ? base : `${base}/`) + path;
  } catch {
    // A text with an unpaired surrogate cannot be encoded; it has no address.
    return undefined;
  }
}
