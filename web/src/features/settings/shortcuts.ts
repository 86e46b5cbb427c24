// The page's fixed keyboard shortcuts as settings list them, one key cap per key.

export interface Shortcut {
  action: string;
  keys: readonly string[];
}

export const SHORTCUTS: readonly Shortcut[] = [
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
