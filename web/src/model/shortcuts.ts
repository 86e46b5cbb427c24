// The page's keyboard shortcuts as Settings lists them: fixed, one row per
// action with the key caps to show.

export interface ShortcutRow {
  action: string;
  keys: readonly string[];
}

export const SHORTCUTS: readonly ShortcutRow[] = [
  { action: "Open command palette", keys: ["⌘", "K"] },
  { action: "Undo the last write", keys: ["⌘", "Z"] },
  { action: "Focus the filter field", keys: ["⌘", "F"] },
  { action: "Quick create a ticket", keys: ["C"] },
  { action: "Project settings", keys: ["⌘", ","] },
  { action: "Switch to the nth project in the sidebar's Local list", keys: ["⌘", "1–9"] },
  { action: "Close one layer", keys: ["Esc"] },
  { action: "Zoom in", keys: ["⌘", "="] },
  { action: "Zoom out", keys: ["⌘", "-"] },
  { action: "Actual size", keys: ["⌘", "0"] },
  { action: "Move between tickets", keys: ["↑", "↓", "←", "→"] },
  { action: "…or without leaving the home row", keys: ["K", "J", "H", "L"] },
  { action: "Open the focused ticket", keys: ["↵"] },
  { action: "Create from the quick-create form, from any field", keys: ["⌘", "↵"] },
  { action: "Status menu on the focused ticket", keys: ["S"] },
  { action: "Priority menu on the focused ticket", keys: ["P"] },
];

export const SHORTCUTS_NOTE = "Fixed in v0 — not remappable.";
export const SHORTCUTS_HEADING_NOTE = "Single-key shortcuts stand down while a field has focus; the chords stay live.";
