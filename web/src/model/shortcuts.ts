// The page's keyboard shortcuts as Settings lists them: fixed, one row per
// action with the key caps to show, the chords' modifier named as where the
// page runs.

import { CHORD_MODIFIER } from "./chords";

export interface ShortcutRow {
  action: string;
  keys: readonly string[];
}

export const SHORTCUTS: readonly ShortcutRow[] = [
  { action: "Open command palette", keys: [CHORD_MODIFIER, "K"] },
  { action: "Undo the last write", keys: [CHORD_MODIFIER, "Z"] },
  { action: "Focus the filter field", keys: [CHORD_MODIFIER, "F"] },
  { action: "Quick create a ticket", keys: ["C"] },
  { action: "Project settings", keys: [CHORD_MODIFIER, ","] },
  { action: "Switch to the nth project in the sidebar's Local list", keys: [CHORD_MODIFIER, "1–9"] },
  { action: "Close one layer", keys: ["Esc"] },
  { action: "Zoom in", keys: [CHORD_MODIFIER, "="] },
  { action: "Zoom out", keys: [CHORD_MODIFIER, "-"] },
  { action: "Actual size", keys: [CHORD_MODIFIER, "0"] },
  { action: "Move between tickets", keys: ["↑", "↓", "←", "→"] },
  { action: "…or without leaving the home row", keys: ["K", "J", "H", "L"] },
  { action: "Open the focused ticket", keys: ["↵"] },
  { action: "Create from the quick-create form, from any field", keys: [CHORD_MODIFIER, "↵"] },
  { action: "Status menu on the focused ticket", keys: ["S"] },
  { action: "Priority menu on the focused ticket", keys: ["P"] },
];

export const SHORTCUTS_NOTE = "Fixed in v0 — not remappable.";
export const SHORTCUTS_HEADING_NOTE = "Single-key shortcuts stand down while a field has focus; the chords stay live.";
