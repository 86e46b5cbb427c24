// Fixed-height windowing of a column or the list: every item's height is
// known from its kind, so the offsets are sums and the items drawn are those
// the viewport touches, a few more on each side, and the ones that must stay
// in the document (the roving tab stop and the selected ticket) wherever
// they are.

/** The start offset of every item, and the total height last. */
export function offsetsOf(heights: readonly number[]): number[] {
  const offsets = new Array<number>(heights.length + 1);
  let sum = 0;
  offsets[0] = 0;
  heights.forEach((height, index) => {
    sum += height;
    offsets[index + 1] = sum;
  });
  return offsets;
}

/** The index of the item whose start is the largest at or above `y` (0 for none). */
export function itemAt(offsets: readonly number[], y: number): number {
  const count = offsets.length - 1;
  if (count <= 0) return 0;
  let low = 0;
  let high = count - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if ((offsets[middle] as number) <= y) low = middle;
    else high = middle - 1;
  }
  return low;
}

export interface VisibleRange {
  /** First index drawn. */
  start: number;
  /** One past the last index drawn. */
  end: number;
}

export function visibleRange(
  offsets: readonly number[],
  scrollTop: number,
  viewport: number,
  overscan: number,
): VisibleRange {
  const count = offsets.length - 1;
  if (count <= 0) return { start: 0, end: 0 };
  const first = itemAt(offsets, Math.max(0, scrollTop));
  let last = first;
  while (last + 1 < count && (offsets[last + 1] as number) < scrollTop + viewport) last += 1;
  return { start: Math.max(0, first - overscan), end: Math.min(count, last + 1 + overscan) };
}

/** The indexes to draw, in order: the range and every forced index inside the list. */
export function drawnIndexes(range: VisibleRange, forced: readonly (number | undefined)[], count: number): number[] {
  const drawn: number[] = [];
  for (let index = range.start; index < range.end; index += 1) drawn.push(index);
  const extra = forced.filter(
    (index): index is number =>
      index !== undefined && index >= 0 && index < count && (index < range.start || index >= range.end),
  );
  if (extra.length === 0) return drawn;
  return [...new Set([...drawn, ...extra])].sort((a, b) => a - b);
}
