// Keys pressed while the focus is outside an open modal layer, left on the
// page beneath it (on the body, after the element that had it went away, or
// on a card behind the scrim), are the layer's: the layer sees them first,
// and what it takes nothing beneath sees.
import { useLayoutEffect, useRef, type RefObject } from "react";

/**
 * While mounted, gives `take` every key press whose target `owns` (by
 * default: the layer's element) does not hold; a key it takes (true) goes
 * no further.
 */
export function useKeysBeneath(
  layer: RefObject<HTMLElement | null>,
  take: (event: KeyboardEvent) => boolean,
  owns?: (target: Node) => boolean,
): void {
  const latest = useRef({ take, owns });
  latest.current = { take, owns };
  useLayoutEffect(() => {
    const listener = (event: KeyboardEvent) => {
      const element = layer.current;
      if (element === null) return;
      const target = event.target;
      if (target instanceof Node) {
        const owned = latest.current.owns ?? ((node: Node) => element.contains(node));
        if (owned(target)) return;
      }
      if (latest.current.take(event)) event.stopPropagation();
    };
    document.addEventListener("keydown", listener, true);
    return () => document.removeEventListener("keydown", listener, true);
  }, [layer]);
}
