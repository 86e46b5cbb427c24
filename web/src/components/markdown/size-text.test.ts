import { sizeText } from "./size-text";

test.each([
  [0, "0 B"],
  [999, "999 B"],
  [1000, "1 KB"],
  [1499, "1 KB"],
  [1500, "2 KB"],
  [999_499, "999 KB"],
  [1_000_000, "1.0 MB"],
  [3_456_789, "3.5 MB"],
  [10_000_000, "10.0 MB"],
])("%d bytes is %j", (bytes, text) => {
  expect(sizeText(bytes)).toBe(text);
});
