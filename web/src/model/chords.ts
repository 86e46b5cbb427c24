// How the page names the modifier of its chords. The chords answer ⌘ and
// Ctrl alike, but a key cap names the one the keyboard in front of the user
// has: ⌘ on Apple's systems, Ctrl everywhere else. Messages are not key caps:
// they keep their own words.

export type ChordModifier = "⌘" | "Ctrl";

/** The modifier for a platform as the browser names it ("MacIntel", "macOS", "Linux x86_64", "Win32"). */
export function chordModifierFor(platform: string): ChordModifier {
  return /^(mac|iphone|ipad|ipod)/i.test(platform.trim()) ? "⌘" : "Ctrl";
}

function runningPlatform(): string {
  if (typeof navigator === "undefined") return "";
  const hinted = (navigator as Navigator & { userAgentData?: { platform?: string } }).userAgentData?.platform;
  return hinted !== undefined && hinted !== "" ? hinted : navigator.platform;
}

/** The modifier where the page runs. */
export const CHORD_MODIFIER: ChordModifier = chordModifierFor(runningPlatform());

/** A chord as one hint: "⌘K" with ⌘, "Ctrl+K" with Ctrl. */
export function chordText(key: string, modifier: ChordModifier = CHORD_MODIFIER): string {
  return modifier === "⌘" ? `⌘${key}` : `Ctrl+${key}`;
}
