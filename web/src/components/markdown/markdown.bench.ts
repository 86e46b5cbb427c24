// How long parsing takes on texts written to be slow: each hostile text is
// about 100 KB and must parse well under 100 ms; a 200 KB description of
// ordinary Markdown must parse in under 20 ms.
import { bench, describe } from "vitest";
import { parseMarkdown } from "./block-parser";
import { scope } from "./test-fixtures";

const SIZE = 100_000;

function repeatTo(unit: string, size = SIZE): string {
  return unit.repeat(Math.ceil(size / unit.length)).slice(0, size);
}

export const hostile: Record<string, string> = {
  "open brackets": repeatTo("["),
  "open brackets then one close": `${repeatTo("[", SIZE - 4)}](x)`,
  "bracket pairs without destinations": repeatTo("[]"),
  "links without a closing paren": repeatTo("[a]("),
  "links sharing one far paren": `${repeatTo("[a](x ", SIZE - 1)})`,
  "image openers": repeatTo("!["),
  "nested brackets": `${"[".repeat(SIZE / 2 - 10)}${"]".repeat(SIZE / 2 - 10)}(https://a)`,
  asterisks: repeatTo("*"),
  "asterisk words without closers": repeatTo("*a "),
  "double asterisk words without closers": repeatTo("**a "),
  "asterisks after blanks": repeatTo(" *"),
  "alternating runs of one and two": repeatTo("*a**b"),
  backticks: repeatTo("`"),
  "growing backtick runs": Array.from({ length: 440 }, (_, n) => "`".repeat(n + 1) + " ")
    .join("")
    .slice(0, SIZE),
  "backtick pairs of unequal runs": repeatTo("`a``"),
  backslashes: repeatTo("\\"),
  "escaped brackets and stars": repeatTo("\\[\\*"),
  "spaces before line feeds": repeatTo("a  \n"),
  "quote markers on one line": repeatTo(">"),
  "quote markers on every line": repeatTo("> > > > > > > > > > > > > > > > > > > > x\n"),
  "fence openers": repeatTo("```\n"),
  "unterminated fences of growing length": Array.from({ length: 440 }, (_, n) => "`".repeat(n + 3) + "\n")
    .join("")
    .slice(0, SIZE),
  "heading markers": repeatTo("# # # # \n"),
  "list items": repeatTo("- [x] *a\n"),
  "ordered items after paragraph lines": repeatTo("a\n2. b\n"),
  "table pipes": repeatTo("|"),
  "table of many rows": `a|b\n-|-\n${repeatTo("x|y|\n", SIZE - 8)}`,
  "one wide row over many short ones": `a|b\n-|-\n${"|".repeat(20_000)}\n${repeatTo("|\n", SIZE - 20_010)}`,
  "delimiter rows": repeatTo("|-|-|\n"),
  "attachment links": repeatTo("![x](attachments/shot.png)"),
};

/** A long description as people write them: every construct, mostly prose. */
export function mixedDescription(size: number): string {
  const section = [
    "## Steps to reproduce",
    "",
    "Open the **board**, pick a ticket and press *Edit*. The panel shows `ticket.md` as it is on disk;",
    "see [the guide](https://example.com/guide?page=2) or write to [support](mailto:help@example.com).",
    "A line with a hard break  ",
    "and one with an escaped \\*star\\* and a [relative](docs/readme.md) link.",
    "",
    "1. First step with `code`",
    "2. Second step with **bold *and italic***",
    "3. Third step",
    "",
    "- [x] done item",
    "- [ ] open item with a [link](https://example.org)",
    "- plain item",
    "",
    "> A quoted note that spans",
    "> two lines, with *emphasis*.",
    "",
    "| Column | Left | Right |",
    "|:-------|:-----|------:|",
    "| a | b \\| c | 1 |",
    "| d | e | 2 |",
    "",
    "```ts",
    "const value = compute(input); // *not* emphasis",
    "if (value > limit) throw new Error(`too big`);",
    "```",
    "",
    "![Screenshot](./attachments/shot.png) and [notes](attachments/notes.pdf) and ![gone](attachments/gone.png).",
    "",
    "Plain prose goes on for a while so that most of the text is ordinary words, commas, full stops and",
    "the odd under_score or 2 * 3 arithmetic that must stay as typed; nothing here is markup <b>at all</b>.",
    "",
  ].join("\n");
  return repeatTo(section, size);
}

describe("hostile text, about 100 KB each", () => {
  for (const [name, text] of Object.entries(hostile)) {
    bench(name, () => {
      parseMarkdown(text, scope());
    });
  }
});

describe("ordinary text", () => {
  const description = mixedDescription(200_000);
  bench("mixed description, 200 KB", () => {
    parseMarkdown(description, scope());
  });
});
