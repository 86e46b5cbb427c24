// Where the arrow keys (and j/k/h/l) take the focus among the shown tickets.

export type Direction = "up" | "down" | "left" | "right";

const KEYS: Readonly<Record<string, Direction>> = {
  ArrowDown: "down",
  j: "down",
  J: "down",
  ArrowUp: "up",
  k: "up",
  K: "up",
  ArrowRight: "right",
  l: "right",
  L: "right",
  ArrowLeft: "left",
  h: "left",
  H: "left",
};

export function directionOf(key: string): Direction | undefined {
  return KEYS[key];
}

function seatOf(groups: readonly (readonly { key: string }[])[], key: string): [number, number] | undefined {
  for (let group = 0; group < groups.length; group += 1) {
    const index = (groups[group] as readonly { key: string }[]).findIndex((row) => row.key === key);
    if (index >= 0) return [group, index];
  }
  return undefined;
}

/**
 * The key the focus moves to from `key`, or undefined to stay. On the board
 * (`crossing` off) up and down stop at a column's ends and left and right go
 * to the nearest column with cards, at the same place or its last card; in
 * the list up and down run on into the neighbouring groups that have rows.
 */
export function nextKey(
  groups: readonly (readonly { key: string }[])[],
  key: string,
  direction: Direction,
  crossing: boolean,
): string | undefined {
  const seat = seatOf(groups, key);
  if (seat === undefined) return undefined;
  const [group, index] = seat;
  const rows = groups[group] as readonly { key: string }[];
  if (direction === "up" || direction === "down") {
    const step = direction === "down" ? 1 : -1;
    const within = rows[index + step];
    if (within !== undefined || !crossing) return within?.key;
    for (let other = group + step; other >= 0 && other < groups.length; other += step) {
      const next = groups[other] as readonly { key: string }[];
      if (next.length > 0) return (step > 0 ? next[0] : next[next.length - 1])?.key;
    }
    return undefined;
  }
  if (crossing) return undefined;
  const step = direction === "right" ? 1 : -1;
  for (let other = group + step; other >= 0 && other < groups.length; other += step) {
    const next = groups[other] as readonly { key: string }[];
    if (next.length > 0) return next[Math.min(index, next.length - 1)]?.key;
  }
  return undefined;
}
