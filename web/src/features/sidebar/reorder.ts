// Moving a project within one of the sidebar's lists. The back end places a
// project after another one of the whole registry (or at its front), so a
// move inside a list is told as the project that will precede it there.

export interface ReorderPlan {
  /** The project the moved one goes after; null puts it at the front of the registry. */
  afterProjectId: string | null;
  /** The registry order once the move is done. */
  order: string[];
  /** The moved project's place in that order, counting from 1. */
  position: number;
  count: number;
  /** What puts it back: the project it followed before. */
  undoAfterProjectId: string | null;
}

/**
 * Plans a move of `moved` to index `target` of `list` without it; none when
 * nothing would change (the project missing from either order, a list of
 * one, a target outside the list, or the place it already has).
 */
export function planReorder(
  registry: readonly string[],
  list: readonly string[],
  moved: string,
  target: number,
): ReorderPlan | undefined {
  const registryIndex = registry.indexOf(moved);
  const listIndex = list.indexOf(moved);
  if (registryIndex < 0 || listIndex < 0) return undefined;
  const rest = list.filter((id) => id !== moved);
  if (rest.length === 0 || !Number.isInteger(target) || target < 0 || target > rest.length) return undefined;
  if (target === listIndex) return undefined;
  const afterProjectId = target === 0 ? null : (rest[target - 1] as string);
  const order = placeAfter(registry, moved, afterProjectId);
  const undoAfterProjectId = registryIndex === 0 ? null : (registry[registryIndex - 1] as string);
  return { afterProjectId, order, position: order.indexOf(moved) + 1, count: order.length, undoAfterProjectId };
}

/**
 * The registry order with `moved` placed after `after`, or at the front for
 * none, which is where the back end puts it.
 */
export function placeAfter(registry: readonly string[], moved: string, after: string | null): string[] {
  const order = registry.filter((id) => id !== moved);
  order.splice(after === null ? 0 : order.indexOf(after) + 1, 0, moved);
  return order;
}

/** The chord that opens the project at a place of the Local list, up to the ninth. */
export function chordOf(position: number): string | undefined {
  return position >= 1 && position <= 9 ? `⌘${position}` : undefined;
}

export function moveToast(name: string, position: number, count: number): string {
  return `Moved ${name} to ${position} of ${count} · ${chordOf(position) ?? "no shortcut"}`;
}

/** The target index, in the list without the dragged row, of a drop above or below a row. */
export function dropTarget(fromIndex: number, overIndex: number, below: boolean): number {
  const index = below ? overIndex + 1 : overIndex;
  return index > fromIndex ? index - 1 : index;
}
