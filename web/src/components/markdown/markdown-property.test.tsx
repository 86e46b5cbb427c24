// @vitest-environment jsdom
// Random text made of Markdown's delimiters, hostile addresses, raw markup
// and control characters: the view never throws, renders only its own
// elements and attributes, and links only to http, https and mailto.
import { DEFAULT_ATTACHMENT_BASE } from "./attachment-address";
import { MarkdownView } from "./markdown-view";
import { scope, staticMarkup } from "./test-fixtures";

const PIECES = [
  "*",
  "**",
  "***",
  "`",
  "``",
  "```",
  "~~~",
  "[",
  "]",
  "(",
  ")",
  "![",
  "](",
  "\\",
  "\n",
  "\n\n",
  "  \n",
  "#",
  "# ",
  "###### ",
  "> ",
  ">",
  "- ",
  "* ",
  "1. ",
  "2) ",
  "| ",
  "|",
  "\\|",
  "---",
  ":-:",
  "-:",
  "[ ] ",
  "[x] ",
  " ",
  "\t",
  "word",
  "x",
  "é",
  "日本",
  "\u2028",
  "\u{1f600}",
  "\ud800",
  "\u00a0",
  "\u0000",
  "\u0001",
  "\u001f",
  "\u007f",
  "\r",
  "http://a.b",
  "https://a.b/c?d=e&f",
  "HTTPS:",
  "mailto:x@y.z",
  "javascript:",
  "JaVaScRiPt:alert(1)",
  "java\tscript:",
  "java\u0001script:",
  " javascript:",
  "vbscript:",
  "data:text/html,<script>",
  "//evil.example",
  "/relative",
  "#frag",
  "file:///etc",
  "attachments/",
  "./attachments/shot.png",
  "attachments/clip.mp4",
  "attachments/notes.pdf",
  "attachments/gone.png",
  "attachments/stray.log",
  "attachments/../x",
  "attachments/a/b",
  "<script>alert(1)</script>",
  '<img src=x onerror="alert(1)">',
  "<iframe src=//x>",
  "<object data=x>",
  '" onmouseover="x',
  "&lt;",
  "&#106;avascript:",
];

/** A small seeded generator, so that a failure names a case that can be run again. */
function random(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const ADDRESSES = [
  "http://a.b",
  "https://a.b/c",
  "mailto:x@y.z",
  "javascript:alert(1)",
  "JaVaScRiPt:x",
  "vbscript:x",
  "data:text/html,x",
  "//evil.example",
  "/relative",
  "relative",
  "#frag",
  "file:///etc",
  "attachments/shot.png",
  "./attachments/clip.mp4",
  "attachments/notes.pdf",
  "attachments/gone.png",
  "attachments/stray.log",
  "attachments/unknown.png",
  "attachments/..",
  "attachments/a/b",
  "",
];

const CONTROLS = ["\u0000", "\u0001", "\t", "\n", " ", "\u001f", "\u007f", "\u00a0"];

function pick<T>(next: () => number, list: readonly T[]): T {
  return list[Math.floor(next() * list.length)]!;
}

/** An address, sometimes with control characters or blanks put into it. */
function randomAddress(next: () => number): string {
  let address = pick(next, ADDRESSES);
  while (next() < 0.3) {
    const at = Math.floor(next() * (address.length + 1));
    address = address.slice(0, at) + pick(next, CONTROLS) + address.slice(at);
  }
  return address;
}

function randomText(next: () => number, pieces = 48): string {
  const count = Math.floor(next() * pieces);
  let text = "";
  for (let k = 0; k < count; k++) {
    const roll = next();
    if (roll < 0.15) {
      // Something shaped like a link or image, so that addresses get judged.
      text += `${next() < 0.4 ? "!" : ""}[${randomText(next, 4)}](${randomAddress(next)}${next() < 0.2 ? ' "t"' : ""})`;
    } else if (roll < 0.9) {
      text += pick(next, PIECES);
    } else {
      text += String.fromCharCode(Math.floor(next() * 0x80));
    }
  }
  return text;
}

const ELEMENTS = new Set([
  "div",
  "h1",
  "h2",
  "h3",
  "h4",
  "h5",
  "h6",
  "pre",
  "code",
  "blockquote",
  "ul",
  "ol",
  "li",
  "input",
  "table",
  "thead",
  "tbody",
  "tr",
  "th",
  "td",
  "p",
  "span",
  "br",
  "strong",
  "em",
  "a",
  "button",
  "img",
  "video",
  "svg",
  "path",
]);

const ATTRIBUTES = new Set([
  "class",
  "href",
  "target",
  "rel",
  "start",
  "type",
  "checked",
  "disabled",
  "readonly",
  "tabindex",
  "scope",
  "role",
  "aria-label",
  "aria-hidden",
  "title",
  "src",
  "alt",
  "controls",
  "preload",
  "viewBox",
  "focusable",
  "width",
  "height",
  "d",
  "fill",
  "stroke",
  "stroke-width",
]);

function problems(markup: string): string[] {
  const found: string[] = [];
  const document = new DOMParser().parseFromString(`<body>${markup}</body>`, "text/html");
  for (const element of document.body.querySelectorAll("*")) {
    const name = element.localName;
    if (!ELEMENTS.has(name)) found.push(`element ${name}`);
    for (const attribute of element.attributes) {
      if (!ATTRIBUTES.has(attribute.name)) found.push(`attribute ${attribute.name} on ${name}`);
    }
    if (name === "a") {
      const href = element.getAttribute("href") ?? "";
      if (!/^(https?|mailto):/i.test(href)) found.push(`href ${JSON.stringify(href)}`);
      if (element.getAttribute("target") !== "_blank") found.push("link without a new browsing context");
      if (element.getAttribute("rel") !== "noreferrer noopener") found.push("link without rel");
      if (element.querySelector("a, button, video, input")) found.push("interactive element inside a link");
    }
    if (name === "img" || name === "video") {
      const src = element.getAttribute("src") ?? "";
      if (!src.startsWith(DEFAULT_ATTACHMENT_BASE)) found.push(`${name} from ${JSON.stringify(src)}`);
    }
    if (name === "input" && (element.getAttribute("type") !== "checkbox" || !element.hasAttribute("disabled"))) {
      found.push("input that is not a disabled checkbox");
    }
  }
  return found;
}

test("random text renders only the view's own elements, attributes and addresses", () => {
  const next = random(20240611);
  const failures: string[] = [];
  for (let run = 0; run < 1000 && failures.length < 5; run++) {
    const text = randomText(next);
    const withScope = next() < 0.5;
    let markup: string;
    try {
      markup = staticMarkup(
        <MarkdownView source={text} scope={withScope ? scope() : undefined} headingOffset={run % 7} />,
      );
    } catch (error) {
      failures.push(`${JSON.stringify(text)} threw ${String(error)}`);
      continue;
    }
    const found = problems(markup);
    if (found.length > 0) failures.push(`${JSON.stringify(text)}: ${found.join(", ")}`);
  }
  expect(failures).toEqual([]);
  // A thousand renders take a few seconds alone and several times that on two
  // cores shared with the rest of the test run.
}, 120_000);

test("the checks see what they look for", () => {
  expect(problems('<a href="javascript:x" target="_blank" rel="noreferrer noopener">x</a>')).toEqual([
    'href "javascript:x"',
  ]);
  expect(problems('<iframe src="x"></iframe><span onclick="x"></span>')).toEqual([
    "element iframe",
    "attribute onclick on span",
  ]);
});
