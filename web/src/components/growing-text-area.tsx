// Text areas that grow with their text, and fields that keep themselves in
// view while the list above them grows.

import { useEffect, useLayoutEffect, useRef, type RefObject, type TextareaHTMLAttributes } from "react";

/** Make the text area exactly as tall as its content, borders included. */
export function fitToContent(area: HTMLTextAreaElement): void {
  area.style.height = "auto";
  const style = getComputedStyle(area);
  const borders = (parseFloat(style.borderTopWidth) || 0) + (parseFloat(style.borderBottomWidth) || 0);
  area.style.height = `${area.scrollHeight + borders}px`;
}

/** Fit the text area whenever its value changes and whenever the window is resized. */
export function useGrowingTextArea(ref: RefObject<HTMLTextAreaElement | null>, value: string): void {
  useLayoutEffect(() => {
    if (ref.current !== null) fitToContent(ref.current);
  }, [ref, value]);
  useEffect(() => {
    const onResize = () => {
      if (ref.current !== null) fitToContent(ref.current);
    };
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, [ref]);
}

/** While it has the focus, scroll the element into view whenever the list it follows changes length. */
export function useKeepInView(ref: RefObject<HTMLElement | null>, length: number): void {
  const previous = useRef(length);
  useEffect(() => {
    if (previous.current === length) return;
    previous.current = length;
    const element = ref.current;
    if (element !== null && element === document.activeElement) element.scrollIntoView({ block: "nearest" });
  }, [ref, length]);
}

export type GrowingTextAreaProps = Omit<TextareaHTMLAttributes<HTMLTextAreaElement>, "value"> & {
  value: string;
  areaRef?: RefObject<HTMLTextAreaElement | null>;
};

export function GrowingTextArea({ value, areaRef, className, ...rest }: GrowingTextAreaProps) {
  const ownRef = useRef<HTMLTextAreaElement>(null);
  const ref = areaRef ?? ownRef;
  useGrowingTextArea(ref, value);
  return <textarea ref={ref} value={value} className={className ? `${className} growing` : "growing"} {...rest} />;
}
