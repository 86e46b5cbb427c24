import { renderToStaticMarkup } from "react-dom/server";
import { MAX_QUOTE_DEPTH, parseMarkdown } from "./block-parser";
import { MAX_INLINE_DEPTH } from "./inline-parser";
import { AttachmentBaseContext, MarkdownView } from "./markdown-view";
import type { Block, Inline, ListItem } from "./nodes";
import { scope, shot, staticMarkup } from "./test-fixtures";
import type { AttachmentScope } from "./types";

interface Options {
  scope?: AttachmentScope;
  headingOffset?: number;
}

/** The markup inside the view's own element. */
function html(source: string, options: Options = {}): string {
  const markup = staticMarkup(<MarkdownView source={source} {...options} />);
  const open = '<div class="markdown">';
  expect(markup.startsWith(open) && markup.endsWith("</div>")).toBe(true);
  return markup.slice(open.length, -"</div>".length);
}

const p = (inner: string) => `<p>${inner}</p>`;
const s = (text: string) => `<span>${text}</span>`;

describe("blocks", () => {
  test.each([
    // headings
    ["#word", p(s("#word"))],
    ["# Title", `<h1>${s("Title")}</h1>`],
    ["   ### three spaces", `<h3>${s("three spaces")}</h3>`],
    ["    # four spaces", p(s("    # four spaces"))],
    ["## word ##  ", `<h2>${s("word")}</h2>`],
    ["# foo#", `<h1>${s("foo#")}</h1>`],
    ["# foo \\#", `<h1>${s("foo #")}</h1>`],
    ["## ##", "<h2></h2>"],
    ["#", "<h1></h1>"],
    ["####### seven", p(s("####### seven"))],
    // block quotes: no lazy lines, nested quotes parsed again
    [
      "> a\n> > b\n>c\nd",
      `<blockquote class="markdown-quote">${p(s("a"))}<blockquote class="markdown-quote">${p(s("b"))}</blockquote>${p(s("c"))}</blockquote>${p(s("d"))}`,
    ],
    // lists: flat, ended by any other line, kind fixed by the first item
    ["- a\n* b\n+ c", `<ul class="markdown-list"><li>${s("a")}</li><li>${s("b")}</li><li>${s("c")}</li></ul>`],
    ["3. c\n4) d", `<ol class="markdown-list" start="3"><li>${s("c")}</li><li>${s("d")}</li></ol>`],
    [
      "- a\n1. b",
      `<ul class="markdown-list"><li>${s("a")}</li></ul><ol class="markdown-list" start="1"><li>${s("b")}</li></ol>`,
    ],
    ["- a\n  more", `<ul class="markdown-list"><li>${s("a")}</li></ul>${p(s("  more"))}`],
    ["-a\n1.b\n1234567890. ten digits", p(s("-a\n1.b\n1234567890. ten digits"))],
    ["intro\n2. two", p(s("intro\n2. two"))],
    ["intro\n1. one", `${p(s("intro"))}<ol class="markdown-list" start="1"><li>${s("one")}</li></ol>`],
    ["intro\n- item", `${p(s("intro"))}<ul class="markdown-list"><li>${s("item")}</li></ul>`],
    [
      "- [x] done\n- [X]\tcaps\n- [ ] open\n- [x]\n- [y] no",
      '<ul class="markdown-list">' +
        `<li class="markdown-task"><input type="checkbox" disabled="" readOnly="" tabindex="-1" checked=""/>${s("done")}</li>` +
        `<li class="markdown-task"><input type="checkbox" disabled="" readOnly="" tabindex="-1" checked=""/>${s("caps")}</li>` +
        `<li class="markdown-task"><input type="checkbox" disabled="" readOnly="" tabindex="-1"/>${s("open")}</li>` +
        `<li>${s("[x]")}</li><li>${s("[y] no")}</li></ul>`,
    ],
    // paragraphs end at a blank line or a block that can interrupt them
    ["a\nb\n\nc", p(s("a\nb")) + p(s("c"))],
    ["a\n# h\n> q", `${p(s("a"))}<h1>${s("h")}</h1><blockquote class="markdown-quote">${p(s("q"))}</blockquote>`],
  ])("%j", (source, expected) => {
    expect(html(source)).toBe(expected);
  });

  test("headings move down by the offset, never past h6, also inside quotes", () => {
    expect(html("## word ##", { headingOffset: 3 })).toBe(`<h5>${s("word")}</h5>`);
    expect(html("#### four\n> # one", { headingOffset: 3 })).toBe(
      `<h6>${s("four")}</h6><blockquote class="markdown-quote"><h4>${s("one")}</h4></blockquote>`,
    );
  });
});

describe("fences", () => {
  const code = (value: string) => `<pre class="markdown-code"><code>${value}</code></pre>`;
  test.each([
    ["```js\nlet a = 1;\n```", code("let a = 1;")],
    ["~~~\n# not a heading\n**kept**\n~~~", code("# not a heading\n**kept**")],
    ["```\na\n`````", code("a")],
    ["````\na\n```\nb\n````", code("a\n```\nb")],
    ["```\na\n~~~\n```  \nafter", code("a\n~~~") + p(s("after"))],
    ["```\na\n``` x\n```", code("a\n``` x")],
    ["```\na\n\n  b", code("a\n\n  b")],
    ["```", code("")],
    ["   ```\n    x\n   ```", code("    x")],
    ["    ```\nx", p(s("    ```\nx"))],
    ["text\n```\nx\n```", p(s("text")) + code("x")],
    ["``not a fence``", p("<code>not a fence</code>")],
  ])("%j", (source, expected) => {
    expect(html(source)).toBe(expected);
  });
});

describe("tables", () => {
  const table = (head: string, body: string) =>
    `<table class="markdown-table"><thead><tr>${head}</tr></thead><tbody>${body}</tbody></table>`;
  const th = (text: string, align?: string) =>
    `<th scope="col"${align ? ` class="markdown-table-${align}"` : ""}>${text ? s(text) : ""}</th>`;
  const td = (text: string, align?: string) =>
    `<td${align ? ` class="markdown-table-${align}"` : ""}>${text ? s(text) : ""}</td>`;

  test.each([
    ["a | b\n--- | ---\n1 | 2", table(th("a") + th("b"), `<tr>${td("1")}${td("2")}</tr>`)],
    // a header of two and a row of three: three columns, the header padded
    [
      "| a | b |\n|---|---|\n| 1 | 2 | 3 |",
      table(th("a") + th("b") + th(""), `<tr>${td("1")}${td("2")}${td("3")}</tr>`),
    ],
    ["a|b|c\n-|-\n1|", table(th("a") + th("b") + th("c"), `<tr>${td("1")}${td("")}${td("")}</tr>`)],
    [
      "l|r|c|n\n:--|--:|:-:|---\n1|2|3|4",
      table(
        th("l", "left") + th("r", "right") + th("c", "center") + th("n"),
        `<tr>${td("1", "left")}${td("2", "right")}${td("3", "center")}${td("4")}</tr>`,
      ),
    ],
    // escaped pipes stay in the cell and the inline rules unescape them
    ["a \\| b | c\n-|-\nx \\|", table(th("a | b") + th("c"), `<tr>${td("x |")}${td("")}</tr>`)],
    ["a|b\n-|-\nx \\\\|", table(th("a") + th("b"), `<tr>${td("x \\")}${td("")}</tr>`)],
    // rows end at a line without "|", at a blank line, and at another block
    ["a|b\n-|-\n1|2\nplain", table(th("a") + th("b"), `<tr>${td("1")}${td("2")}</tr>`) + p(s("plain"))],
    ["a|b\n-|-\n- x | y", table(th("a") + th("b"), "") + `<ul class="markdown-list"><li>${s("x | y")}</li></ul>`],
    // a table's header line interrupts a paragraph
    ["intro\na|b\n-|-", p(s("intro")) + table(th("a") + th("b"), "")],
    // not delimiter rows
    ["a|b\n---", p(s("a|b\n---"))],
    ["a|b\n-|x", p(s("a|b\n-|x"))],
    ["a|b\n    -|-", p(s("a|b\n    -|-"))],
  ])("%j", (source, expected) => {
    expect(html(source)).toBe(expected);
  });

  test("one wide row over many short ones does not multiply into millions of cells", () => {
    const source = `a|b\n-|-\n${"|".repeat(2000)}\n${"x|\n".repeat(5000)}`;
    const markup = html(source);
    expect(markup.split("<td").length - 1).toBeLessThan(25_000);
    // The rows the table could not take are still shown, as text.
    expect(markup).toContain("x|\nx|");
  });
});

describe("inline", () => {
  test.each([
    // escapes and breaks
    ["\\*not\\* \\a \\", p(s("*not* \\a \\"))],
    ["a  \nb", p(`${s("a")}<br/>${s("b")}`)],
    ["a \nb", p(s("a \nb"))],
    ["a\\\nb", p(`${s("a")}<br/>${s("b")}`)],
    // code runs
    ["`a`", p("<code>a</code>")],
    ["``a`b``", p("<code>a`b</code>")],
    ["``a`", p(s("`") + "<code>a</code>")],
    ["`lone", p(s("`lone"))],
    ["`*no* [x](https://a) \\`", p("<code>*no* [x](https://a) \\</code>")],
    ["\\`a`", p(s("`a`"))],
    // emphasis: "*" only, never "_"
    ["*a* **b** _c_ __d__", p(`<em>${s("a")}</em>${s(" ")}<strong>${s("b")}</strong>${s(" _c_ __d__")}`)],
    ["**word*", p(`${s("*")}<em>${s("word")}</em>`)],
    ["** not strong**", p(s("** not strong**"))],
    ["x * a*  and *a *", p(s("x * a*  and *a *"))],
    ["***both***", p(`<strong><em>${s("both")}</em></strong>`)],
    ["in*side*word", p(`${s("in")}<em>${s("side")}</em>${s("word")}`)],
    ["*a \\* b*", p(`<em>${s("a * b")}</em>`)],
    ["****", p(s("****"))],
    ["**a *b* c**", p(`<strong>${s("a ")}<em>${s("b")}</em>${s(" c")}</strong>`)],
    // raw HTML is text
    ["<script>alert(1)</script>", p(s("&lt;script&gt;alert(1)&lt;/script&gt;"))],
    ['<img src=x onerror="alert(1)">&amp;', p(s("&lt;img src=x onerror=&quot;alert(1)&quot;&gt;&amp;amp;"))],
  ])("%j", (source, expected) => {
    expect(html(source)).toBe(expected);
  });
});

describe("links", () => {
  const a = (href: string, inner: string) => `<a href="${href}" target="_blank" rel="noreferrer noopener">${inner}</a>`;
  test.each([
    ["[x](https://example.com/a?b=1)", p(a("https://example.com/a?b=1", s("x")))],
    ["[x](HTTP://EXAMPLE.COM)", p(a("HTTP://EXAMPLE.COM", s("x")))],
    ["[x](mailto:someone@example.com)", p(a("mailto:someone@example.com", s("x")))],
    ['[x]( https://a.b  "a title")', p(a("https://a.b", s("x")))],
    ["[**b** `c`](https://a.b)", p(a("https://a.b", `<strong>${s("b")}</strong>${s(" ")}<code>c</code>`))],
    ["[a [b](https://x) c](https://y)", p(a("https://y", s("a [b](https://x) c")))],
    // characters at or below U+0020 are removed before the scheme is judged, and from the link
    ["[x](ht\u0001tp://a.b)", p(a("http://a.b", s("x")))],
    ["[](https://a.b)", p(a("https://a.b", ""))],
  ])("%j", (source, expected) => {
    expect(html(source)).toBe(expected);
  });

  test.each([
    "[x](javascript:alert(1))",
    "[x](JaVaScRiPt:alert(1))",
    "[x](java\u0001script:alert(1))",
    "[x](\u0000javascript:alert(1))",
    "[x](java\u001fscript:alert(1))",
    "[x](java\tscript:alert(1))",
    "[x](vbscript:msgbox)",
    "[x](data:text/html;base64,PHNjcmlwdD4=)",
    "[x](//evil.example)",
    "[x](/relative/path)",
    "[x](relative.html)",
    "[x](#section)",
    "[x](file:///etc/passwd)",
    "[x]()",
    "[x] (https://a.b)",
    "[x](https://a.b",
    "![remote](https://a.b/c.png)",
    "[x](attachments/shot.png)",
  ])("%j stays as typed", (source) => {
    const markup = html(source);
    expect(markup).not.toContain("<a");
    expect(markup).not.toContain("<img");
    expect(markup).toBe(p(s(renderToStaticMarkup(<>{source}</>))));
  });
});

describe("attachments", () => {
  const base = "tarnwick-attachment://localhost/proj%201/TW-7/attachments/";
  const unavailable = (name: string, removed: boolean) =>
    `<span class="attachment-chip unavailable" role="img" aria-label="${name}, ${removed ? "removed from this ticket" : "unavailable"}" title="${name} — not attached to this ticket, or its file is missing"><span class="attachment-glyph" aria-hidden="true">⚠</span><span>${removed ? "Removed" : "Unavailable"}</span></span>`;

  test.each([
    [
      "![Screen one](./attachments/shot.png)",
      `<button type="button" class="md-attachment-image" aria-label="Screen one, image. Open full size"><img src="${base}shot.png" alt="Screen one"/></button>`,
    ],
    [
      "![](attachments/shot.png)",
      `<button type="button" class="md-attachment-image" aria-label="shot.png, image. Open full size"><img src="${base}shot.png" alt="shot.png"/></button>`,
    ],
    [
      "![a \\[1\\]](attachments/diagram.svg)",
      `<button type="button" class="md-attachment-image" aria-label="a [1], image. Open full size"><img src="${base}diagram.svg" alt="a [1]"/></button>`,
    ],
    [
      "[x](attachments/r&d#1.png)",
      `<button type="button" class="md-attachment-image" aria-label="x, image. Open full size"><img src="${base}r%26d%231.png" alt="x"/></button>`,
    ],
    [
      "[see](attachments/clip.mp4)",
      `<video class="md-attachment-video" src="${base}clip.mp4" controls="" preload="metadata" aria-label="clip.mp4, video"></video>`,
    ],
    ["missing: ![x](attachments/gone.png)", s("missing: ") + unavailable("Old shot", false)],
    ["![x](attachments/unknown.png)", unavailable("unknown.png", false)],
    ["[x](./attachments/stray.log)", unavailable("stray.log", true)],
  ])("%j", (source, expected) => {
    expect(html(source, { scope: scope() })).toBe(p(expected));
  });

  test("a file is a chip that opens it, or reveals it when it cannot be opened", () => {
    const markup = html("[n](attachments/notes.pdf) [z](attachments/bundle.zip)", { scope: scope() });
    expect(markup).toContain(
      '<button type="button" class="attachment-chip" aria-label="notes.pdf, application/pdf, 999 B. Opens in its default app" title="Open in the default app">',
    );
    expect(markup).toContain('<span class="name">notes.pdf</span><span class="meta">application/pdf · 999 B</span>');
    expect(markup).toContain('aria-label="bundle.zip, application/zip, 12 KB. Shows in Finder" title="Show in Finder"');
  });

  test("an image or video without an address is a file chip", () => {
    const markup = html("![x](attachments/shot.png) [v](attachments/clip.mp4)", { scope: scope({ projectId: "" }) });
    expect(markup).not.toContain("<img");
    expect(markup).not.toContain("<video");
    expect(markup).toContain('aria-label="shot.png, image/png, 2 KB. Opens in its default app"');
    expect(markup).toContain('aria-label="clip.mp4, video/mp4, 3.5 MB. Opens in its default app"');
  });

  test("a file name that cannot be encoded into an address gives a chip instead of failing", () => {
    const broken = { ...shot, id: "att_9", file: "attachments/\ud800.png", name: "\ud800.png" };
    const markup = html("![x](attachments/\ud800.png)", { scope: scope({ attachments: [broken] }) });
    expect(markup).not.toContain("<img");
    expect(markup).toContain('class="attachment-chip"');
  });

  test.each([
    "![x](attachments/a/b.png)",
    "![x](attachments/..)",
    "![x](attachments/.)",
    "![x](attachments/)",
    "![x](../attachments/shot.png)",
    "![x](.//attachments/shot.png)",
    "![x](/attachments/shot.png)",
    "![x](attachments/shot.png/)",
  ])("%j names no file of the ticket and stays as typed", (source) => {
    expect(html(source, { scope: scope() })).toBe(p(s(source)));
  });

  test("without a scope there are no attachment nodes", () => {
    expect(html("![x](attachments/shot.png)")).toBe(p(s("![x](attachments/shot.png)")));
  });

  test("no interactive element inside a link", () => {
    const source = "[![s](attachments/shot.png)](https://a.b)";
    expect(html(source, { scope: scope() })).toBe(
      p(`<a href="https://a.b" target="_blank" rel="noreferrer noopener">${s("![s](attachments/shot.png)")}</a>`),
    );
  });

  test("addresses are built on the base the page is given", () => {
    const markup = staticMarkup(
      <AttachmentBaseContext.Provider value="http://127.0.0.1:5000/attachment">
        <MarkdownView source="![x](attachments/shot.png)" scope={scope()} />
      </AttachmentBaseContext.Provider>,
    );
    expect(markup).toContain('src="http://127.0.0.1:5000/attachment/proj%201/TW-7/attachments/shot.png"');
  });
});

/** How deep the tree goes: blocks inside quotes, inline nodes inside inline nodes. */
function depth(nodes: readonly (Block | Inline | ListItem)[]): number {
  let deepest = 0;
  for (const node of nodes) {
    const children: readonly (Block | Inline | ListItem)[] =
      "children" in node ? node.children : "items" in node ? node.items : [];
    deepest = Math.max(deepest, 1 + depth(children));
  }
  return deepest;
}

describe("deeply nested text", () => {
  test.each([
    ["quote markers", ">".repeat(50_000)],
    ["quote lines", "> ".repeat(5_000) + "x\n" + "> ".repeat(5_000)],
    ["asterisks", "*".repeat(50_000)],
    ["links", `${"[".repeat(20_000)}x${"](https://a)".repeat(20_000)}`],
  ])("%s stop nesting at a fixed depth", (_, source) => {
    expect(depth(parseMarkdown(source))).toBeLessThanOrEqual(MAX_QUOTE_DEPTH + MAX_INLINE_DEPTH + 2);
    expect(() => html(source)).not.toThrow();
  });
});
