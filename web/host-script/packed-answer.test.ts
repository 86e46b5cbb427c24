import { describe, expect, it } from "vitest";
import { BrokenBlock, decodeLz4Block, unpackAnswer } from "./packed-answer";

const ascii = (text: string) => [...text].map((c) => c.charCodeAt(0));
const utf8 = (text: string) => [...new TextEncoder().encode(text)];
const decoded = (block: number[], size: number) =>
  new TextDecoder().decode(decodeLz4Block(new Uint8Array(block), size));

describe("decodeLz4Block", () => {
  const alphabet = "0123456789abcdefghij";
  it.each([
    { name: "literals only", block: [0x50, ...ascii("hello")], text: "hello" },
    // Offset 3, length 9: the match reads what it is writing.
    { name: "an overlapping match", block: [0x35, ...ascii("abc"), 3, 0, 0x10, ...ascii("X")], text: "abcabcabcabcX" },
    {
      name: "a literal count that goes on",
      block: [0xf0, 255, 30, ...ascii("q".repeat(300))],
      text: "q".repeat(300),
    },
    {
      name: "a match length that goes on, one byte repeated",
      block: [0x1f, ...ascii("a"), 1, 0, 255, 255, 255, 215, 0x10, ...ascii("b")],
      text: "a".repeat(1000) + "b",
    },
    {
      name: "a long match that does not overlap",
      block: [0xff, 5, ...ascii(alphabet), 20, 0, 1, 0x10, ...ascii("Z")],
      text: alphabet + alphabet + "Z",
    },
  ])("reads $name", ({ block, text }) => {
    expect(decoded(block, text.length)).toBe(text);
  });

  it.each([
    { name: "a length whose continuation is missing", block: [0xf0], size: 20, reason: "a length runs past its end" },
    { name: "more literals than the block holds", block: [0x50, ...ascii("hel")], size: 5, reason: "literals run" },
    { name: "more literals than the text holds", block: [0x50, ...ascii("hello")], size: 4, reason: "literals run" },
    { name: "a half offset", block: [0x10, ...ascii("a"), 1], size: 10, reason: "an offset runs past its end" },
    { name: "offset zero", block: [0x10, ...ascii("a"), 0, 0], size: 10, reason: "before the start" },
    { name: "an offset before the start", block: [0x10, ...ascii("a"), 2, 0], size: 10, reason: "before the start" },
    { name: "a match past the end", block: [0x15, ...ascii("a"), 1, 0], size: 5, reason: "a match runs past the end" },
    { name: "a text shorter than said", block: [0x50, ...ascii("hello")], size: 6, reason: "holds 5 bytes, not 6" },
  ])("refuses $name", ({ block, size, reason }) => {
    expect(() => decodeLz4Block(new Uint8Array(block), size)).toThrow(BrokenBlock);
    expect(() => decodeLz4Block(new Uint8Array(block), size)).toThrow(reason);
  });
});

describe("unpackAnswer", () => {
  it("gives the text the header's length says", () => {
    const block = new Uint8Array([0x35, ...ascii("abc"), 3, 0, 0x50, ...new TextEncoder().encode("é!!!")]);
    expect(unpackAnswer(block, "lz4 17")).toBe("abcabcabcabcé!!!");
  });

  it.each([
    { name: "long", text: "abc" + "ß".repeat(10) + "€", block: [0xf0, 11, ...utf8("abc" + "ß".repeat(10) + "€")] },
    { name: "short", text: "ééé!", block: [0x20, ...utf8("é"), 2, 0, 0x10, ...ascii("!")] },
  ])("reads UTF-8 beyond ASCII in $name literals", ({ text, block }) => {
    expect(unpackAnswer(new Uint8Array(block), `lz4 ${utf8(text).length}`)).toBe(text);
  });

  it.each(["lz4", "lz4 x", "gzip 17", "lz4 17 ", "lz4 12345678901"])("refuses the mark %j", (header) => {
    expect(() => unpackAnswer(new Uint8Array([0x10, 97]), header)).toThrow(BrokenBlock);
  });
});
