import { chordModifierFor, chordText } from "./chords";

describe("the chord modifier", () => {
  it.each([
    ["MacIntel", "⌘"],
    ["macOS", "⌘"],
    ["Macintosh", "⌘"],
    ["iPad", "⌘"],
    ["iPhone", "⌘"],
    ["Linux x86_64", "Ctrl"],
    ["Linux aarch64", "Ctrl"],
    ["Linux", "Ctrl"],
    ["Win32", "Ctrl"],
    ["Windows", "Ctrl"],
    ["FreeBSD amd64", "Ctrl"],
    // A platform the browser does not name: Ctrl, which the chords answer everywhere.
    ["", "Ctrl"],
  ] as const)("on %j is %s", (platform, modifier) => {
    expect(chordModifierFor(platform)).toBe(modifier);
  });

  it.each([
    ["K", "⌘", "⌘K"],
    ["↵", "⌘", "⌘↵"],
    ["K", "Ctrl", "Ctrl+K"],
    ["↵", "Ctrl", "Ctrl+↵"],
    [",", "Ctrl", "Ctrl+,"],
  ] as const)("writes %s with %s as %s", (key, modifier, text) => {
    expect(chordText(key, modifier)).toBe(text);
  });
});
