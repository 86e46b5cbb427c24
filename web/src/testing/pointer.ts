// jsdom has neither pointer events nor pointer capture. Tests of widgets that
// use them install these stand-ins: PointerEvent as a mouse event that also
// carries its pointer id, and capture as recorded calls on every element.

export function installPointerEvents(): void {
  if (typeof window.PointerEvent === "undefined") {
    class PointerEventStandIn extends MouseEvent {
      readonly pointerId: number;
      constructor(type: string, init: PointerEventInit = {}) {
        super(type, init);
        this.pointerId = init.pointerId ?? 0;
      }
    }
    window.PointerEvent = PointerEventStandIn as unknown as typeof PointerEvent;
  }
  const captured = new WeakMap<Element, Set<number>>();
  const of = (element: Element) => {
    let set = captured.get(element);
    if (set === undefined) captured.set(element, (set = new Set()));
    return set;
  };
  Element.prototype.setPointerCapture = vi.fn(function (this: Element, id: number) {
    of(this).add(id);
  });
  Element.prototype.releasePointerCapture = vi.fn(function (this: Element, id: number) {
    of(this).delete(id);
  });
  Element.prototype.hasPointerCapture = function (this: Element, id: number) {
    return of(this).has(id);
  };
}
