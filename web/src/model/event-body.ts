// The text of an activity event's body that a reader wrote: the file gives
// each body a first line of its own (a heading naming who did what), which
// is left out, and the rest is trimmed. A comment's text as the desktop
// program compares and records it is this text.

export function eventProse(body: string): string {
  const text = body.startsWith("#") ? body.slice(body.indexOf("\n") === -1 ? body.length : body.indexOf("\n")) : body;
  return text.trim();
}
