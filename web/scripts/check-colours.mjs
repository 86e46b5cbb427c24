#!/usr/bin/env node
// Fails when a colour is written out anywhere but in the design tokens: every
// rule of the stylesheet and every colour attribute or style in a component
// takes its colours from the --tw- custom properties, so a theme or a preset
// reaches all of it. Transparent and currentColor are the only words allowed.
// Also fails when a rule takes a token for what it does not hold (a length or
// a shadow where a colour goes), which the browser drops whole. Also fails
// when a pairing of tokens that the rules rely on for legible text
// or a visible edge falls under its contrast in any preset and appearance
// (the page itself is audited in one preset only).
//
//   node scripts/check-colours.mjs [folder]     (default: src)

import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";

const webRoot = fileURLToPath(new URL("..", import.meta.url));
const TOKEN_FILE = "styles/tokens.css";

// The named and system colours of CSS.
const NAMED = `aliceblue antiquewhite aqua aquamarine azure beige bisque black blanchedalmond blue blueviolet brown
burlywood cadetblue chartreuse chocolate coral cornflowerblue cornsilk crimson cyan darkblue darkcyan
darkgoldenrod darkgray darkgreen darkgrey darkkhaki darkmagenta darkolivegreen darkorange darkorchid darkred
darksalmon darkseagreen darkslateblue darkslategray darkslategrey darkturquoise darkviolet deeppink deepskyblue
dimgray dimgrey dodgerblue firebrick floralwhite forestgreen fuchsia gainsboro ghostwhite gold goldenrod gray
green greenyellow grey honeydew hotpink indianred indigo ivory khaki lavender lavenderblush lawngreen
lemonchiffon lightblue lightcoral lightcyan lightgoldenrodyellow lightgray lightgreen lightgrey lightpink
lightsalmon lightseagreen lightskyblue lightslategray lightslategrey lightsteelblue lightyellow lime limegreen
linen magenta maroon mediumaquamarine mediumblue mediumorchid mediumpurple mediumseagreen mediumslateblue
mediumspringgreen mediumturquoise mediumvioletred midnightblue mintcream mistyrose moccasin navajowhite navy
oldlace olive olivedrab orange orangered orchid palegoldenrod palegreen paleturquoise palevioletred papayawhip
peachpuff peru pink plum powderblue purple rebeccapurple red rosybrown royalblue saddlebrown salmon sandybrown
seagreen seashell sienna silver skyblue slateblue slategray slategrey snow springgreen steelblue tan teal
thistle tomato turquoise violet wheat white whitesmoke yellow yellowgreen
accentcolor accentcolortext activetext buttonborder buttonface buttontext canvas canvastext field fieldtext
graytext highlight highlighttext linktext mark marktext selecteditem selecteditemtext visitedtext`.split(/\s+/);

const NAMED_PATTERN = new RegExp(`(?<![\\w-])(?:${NAMED.join("|")})(?![\\w-])`, "i");
const HEX_PATTERN = /#[0-9a-f]{3,8}(?![\w-])/i;
const FUNCTION_PATTERN = /(?<![\w-])(?:rgba?|hsla?|hwb|lab|lch|oklab|oklch|color)\(/i;

// Properties whose words are names, not colours.
const NAME_PROPERTIES = new Set([
  "font-family",
  "animation",
  "animation-name",
  "content",
  "transition-property",
  "will-change",
  "grid-area",
  "grid-template-areas",
]);

/** The colour literal in a value, or null. */
export function literalColour(value, property = "") {
  const bare = value.replace(/"[^"]*"|'[^']*'/g, '""').replace(/url\([^)]*\)/gi, "url()");
  const found = HEX_PATTERN.exec(bare) ?? FUNCTION_PATTERN.exec(bare);
  if (found !== null) return found[0];
  if (NAME_PROPERTIES.has(property.toLowerCase())) return null;
  const named = NAMED_PATTERN.exec(bare.replace(/var\([^)]*\)/g, "var()"));
  return named === null ? null : named[0];
}

function lineAt(text, index) {
  return text.slice(0, index).split("\n").length;
}

/** Blank out comments, keeping every offset where it was. */
function withoutComments(text) {
  return text.replace(/\/\*[\s\S]*?\*\//g, (comment) => comment.replace(/[^\n]/g, " "));
}

/** Each declaration of the innermost blocks (rules, keyframe steps, font faces), with the line of its colon. */
function* declarations(text) {
  const source = withoutComments(text);
  for (const block of source.matchAll(/\{([^{}]*)\}/g)) {
    let offset = (block.index ?? 0) + 1;
    for (const declaration of block[1].split(";")) {
      const colon = declaration.indexOf(":");
      const at = offset + colon;
      if (colon > 0) {
        yield {
          property: declaration.slice(0, colon).trim(),
          value: declaration.slice(colon + 1),
          get line() {
            return lineAt(source, at);
          },
        };
      }
      offset += declaration.length + 1;
    }
  }
}

export function checkCss(text, isTokenFile) {
  const problems = [];
  for (const { property, value, line } of declarations(text)) {
    if (isTokenFile && property.startsWith("--tw-")) continue;
    const colour = literalColour(value, property);
    if (colour !== null) problems.push({ line, colour, property });
  }
  return problems;
}

// Colour attributes and style members in components: fill="...", stroke: "...".
const SCRIPT_COLOUR =
  /\b(fill|stroke|color|background|backgroundColor|borderColor|stopColor|floodColor)\s*[:=]\s*\{?\s*(["'`])([^"'`]*)\2/g;

export function checkScript(text) {
  const problems = [];
  const source = text.replace(/\/\*[\s\S]*?\*\/|\/\/[^\n]*/g, (comment) => comment.replace(/[^\n]/g, " "));
  for (const match of source.matchAll(SCRIPT_COLOUR)) {
    const value = match[3];
    if (/^(?:none|currentColor|transparent|inherit)$/i.test(value.trim())) continue;
    const colour = literalColour(value, match[1]);
    if (colour !== null) problems.push({ line: lineAt(source, match.index ?? 0), colour, property: match[1] });
  }
  return problems;
}

function* files(folder) {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) yield* files(path);
    else yield path;
  }
}

// ---- Tokens used as what they are ---------------------------------------------

/** What a token holds: a colour, a length, a shadow (lengths around one colour), or something else. */
export function tokenKind(name, tokens, depth = 0) {
  const value = tokens.get(name);
  if (value === undefined) return "undefined";
  const alias = /^var\((--[\w-]+)\)$/.exec(value.trim());
  if (alias !== null && depth < 20) return tokenKind(alias[1], tokens, depth + 1);
  if (/^(?:#[0-9a-f]{3,8}|transparent|currentColor|color-mix\([\s\S]*\))$/i.test(value.trim())) return "colour";
  if (/^-?[\d.]+(?:px|em|rem|%)?$/.test(value.trim())) return "length";
  try {
    colourValue(substitute(value, tokens));
    return "shadow";
  } catch {
    return "other";
  }
}

const COLOUR_ONLY =
  /^(?:color|background-color|border(?:-(?:top|right|bottom|left))?-color|outline-color|caret-color|fill|stroke|accent-color)$/;

/**
 * Rules that take a token as something it is not, which the browser drops
 * whole: a length or a shadow where a colour goes, a shadow token anywhere but
 * alone in a box-shadow (after "inset" at most).
 */
export function checkTokenKinds(text, tokens) {
  const problems = [];
  for (const declaration of declarations(text)) {
    const { property } = declaration;
    if (property.startsWith("--")) continue;
    for (const part of topLevel(declaration.value.trim())) {
      for (const use of part.matchAll(/var\((--tw-[\w-]+)\)/g)) {
        const kind = tokenKind(use[1], tokens);
        const alone = new RegExp(`^(?:inset\\s+)?var\\(${use[1]}\\)$`).test(part);
        const wrong =
          (COLOUR_ONLY.test(property) && kind !== "colour" && !/^color-mix\(/.test(part)) ||
          (kind === "shadow" && !(property === "box-shadow" && alone));
        if (wrong) problems.push({ line: declaration.line, token: use[1], kind, property });
      }
    }
  }
  return problems;
}

// ---- Contrast of the token pairings ----------------------------------------

/**
 * Foreground and background tokens the rules pair, with the contrast each
 * needs: 4.5 for text, 3 for an edge or a mark that shows a control or its
 * state, less for a fill that lights a row over its menu. A shadow token
 * counts by its colour.
 */
export const PAIRINGS = [
  ["--tw-ink-2", "--tw-accent-human-wash", 4.5, "a selected card's key and checklist fraction, a selected row's"],
  ["--tw-ink-2", "--tw-surface", 4.5, "the panel's key chip"],
  ["--tw-focus-ring", "--tw-surface", 3, "the focus ring on a card or a surface"],
  ["--tw-focus-ring", "--tw-accent-human-wash", 3, "the focus ring on a selected card"],
  ["--tw-focus-ring", "--tw-bg", 3, "the focus ring on the page's background"],
  ["--tw-focus-ring", "--tw-raised", 3, "the focus ring in a dialog or a menu"],
  ["--tw-ink-2", "--tw-raised-hover", 4.5, "a menu hint on a lit row, the palette's texts on its active row"],
  // A fill that marks the row the keys are on: as plain in dark as light's own.
  ["--tw-raised-hover", "--tw-raised", 1.12, "a lit menu row or the palette's active row against its menu"],
  ["--tw-ink-3", "--tw-wash", 4.5, "a key cap"],
  ["--tw-ink-3", "--tw-surface", 3, "an unchecked checkbox's edge"],
  ["--tw-ink-3", "--tw-raised", 3, "an unchecked checkbox's edge in a dialog"],
  ["--tw-on-accent-human", "--tw-accent-human", 3, "a checked checkbox's mark"],
];

export const PRESETS = ["indigo", "clay", "slate", "plum", "graphite"];

/** The custom properties an element with `data-theme` and `data-tw-theme` gets from the token file. */
export function tokensFor(text, appearance, preset) {
  const applies = [];
  let order = 0;
  for (const block of withoutComments(text).matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
    order += 1;
    let weight = -1;
    for (const selector of (block[1] ?? "").split(",").map((part) => part.trim())) {
      const matches =
        selector === ":root" ||
        selector === "[data-theme]" ||
        selector === `[data-theme="${appearance}"]` ||
        selector === `[data-theme="${appearance}"][data-tw-theme="${preset}"]`;
      if (matches) weight = Math.max(weight, selector.split("[").length - 1 || 1);
    }
    if (weight >= 0) applies.push({ weight, order, body: block[2] ?? "" });
  }
  applies.sort((a, b) => a.weight - b.weight || a.order - b.order);
  const tokens = new Map();
  for (const { body } of applies) {
    for (const declaration of body.split(";")) {
      const colon = declaration.indexOf(":");
      const name = declaration.slice(0, colon).trim();
      if (colon > 0 && name.startsWith("--")) tokens.set(name, declaration.slice(colon + 1).trim());
    }
  }
  return tokens;
}

function substitute(value, tokens, depth = 0) {
  if (depth > 20) throw new Error(`tokens refer to each other in a loop: ${value}`);
  const replaced = value.replace(/var\((--[\w-]+)\)/g, (_, name) => {
    const found = tokens.get(name);
    if (found === undefined) throw new Error(`${name} is not defined`);
    return substitute(found, tokens, depth + 1);
  });
  return replaced;
}

const linear = (c) => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
const encoded = (c) => (c <= 0.0031308 ? 12.92 * c : 1.055 * c ** (1 / 2.4) - 0.055);

function toOklab([r, g, b]) {
  const [lr, lg, lb] = [r, g, b].map(linear);
  const l = Math.cbrt(0.4122214708 * lr + 0.5363325363 * lg + 0.0514459929 * lb);
  const m = Math.cbrt(0.2119034982 * lr + 0.6806995451 * lg + 0.1073969566 * lb);
  const s = Math.cbrt(0.0883024619 * lr + 0.2817188376 * lg + 0.6299787005 * lb);
  return [
    0.2104542553 * l + 0.793617785 * m - 0.0040720468 * s,
    1.9779984951 * l - 2.428592205 * m + 0.4505937099 * s,
    0.0259040371 * l + 0.7827717662 * m - 0.808675766 * s,
  ];
}

function fromOklab([L, a, b]) {
  const l = (L + 0.3963377774 * a + 0.2158037573 * b) ** 3;
  const m = (L - 0.1055613458 * a - 0.0638541728 * b) ** 3;
  const s = (L - 0.0894841775 * a - 1.291485548 * b) ** 3;
  return [
    4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
    -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
    -0.0041960863 * l - 0.7034186147 * m + 1.707614701 * s,
  ].map((c) => Math.min(1, Math.max(0, encoded(c))));
}

/** Splits at the commas outside parentheses. */
function topLevel(text) {
  const parts = [];
  let depth = 0;
  let start = 0;
  for (let index = 0; index < text.length; index += 1) {
    if (text[index] === "(") depth += 1;
    else if (text[index] === ")") depth -= 1;
    else if (text[index] === "," && depth === 0) {
      parts.push(text.slice(start, index).trim());
      start = index + 1;
    }
  }
  parts.push(text.slice(start).trim());
  return parts;
}

/** An sRGB colour with alpha, channels 0-1, from a token value: hex, transparent, color-mix in Oklab, or a shadow's colour. */
export function colourValue(value) {
  const text = value.trim();
  if (/^transparent$/i.test(text)) return [0, 0, 0, 0];
  const hex = /^#([0-9a-f]{3,8})$/i.exec(text);
  if (hex !== null) {
    let digits = hex[1];
    if (digits.length <= 4) digits = [...digits].map((d) => d + d).join("");
    const channels = digits.match(/../g).map((pair) => parseInt(pair, 16) / 255);
    return channels.length === 3 ? [...channels, 1] : channels;
  }
  const mix = /^color-mix\(\s*in oklab\s*,([\s\S]*)\)$/i.exec(text);
  if (mix !== null) {
    const [first, second] = topLevel(mix[1]);
    const share = /\s([\d.]+)%$/.exec(first);
    const p = share === null ? 0.5 : parseFloat(share[1]) / 100;
    const a = colourValue(share === null ? first : first.slice(0, share.index));
    const b = colourValue(second.replace(/\s[\d.]+%$/, ""));
    const alpha = a[3] * p + b[3] * (1 - p);
    if (alpha === 0) return [0, 0, 0, 0];
    // Premultiplied, as CSS mixes colours that carry alpha.
    const [la, lb] = [toOklab(a), toOklab(b)];
    const mixed = la.map((v, i) => (v * a[3] * p + lb[i] * b[3] * (1 - p)) / alpha);
    return [...fromOklab(mixed), alpha];
  }
  // A shadow: lengths and "inset" around one colour.
  const rest = text.replace(/(?:^|\s)(?:-?[\d.]+(?:px|em|rem)?|inset)(?=\s|$)/g, " ").trim();
  if (rest !== text && rest !== "") return colourValue(rest);
  throw new Error(`not a colour the check reads: ${value}`);
}

function over([r, g, b, a], [br, bg, bb]) {
  return [r * a + br * (1 - a), g * a + bg * (1 - a), b * a + bb * (1 - a), 1];
}

export function contrast(foreground, background) {
  const luminance = ([r, g, b]) => 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
  const [high, low] = [luminance(foreground), luminance(background)].sort((x, y) => y - x);
  return (high + 0.05) / (low + 0.05);
}

/** The pairings under their contrast, per appearance and preset, with the ratio measured. */
export function checkPairings(text, pairings = PAIRINGS) {
  const problems = [];
  for (const appearance of ["light", "dark"]) {
    for (const preset of PRESETS) {
      const tokens = tokensFor(text, appearance, preset);
      const page = colourValue(substitute("var(--tw-bg)", tokens));
      for (const [foreground, background, minimum, where] of pairings) {
        const ground = over(colourValue(substitute(`var(${background})`, tokens)), page);
        const ink = over(colourValue(substitute(`var(${foreground})`, tokens)), ground);
        const ratio = contrast(ink, ground);
        if (ratio < minimum) {
          problems.push({
            appearance,
            preset,
            foreground,
            background,
            minimum,
            where,
            ratio: Math.round(ratio * 100) / 100,
          });
        }
      }
    }
  }
  return problems;
}

function main() {
  const folder = join(webRoot, process.argv[2] ?? "src");
  let count = 0;
  if (process.argv[2] === undefined) {
    for (const problem of checkPairings(readFileSync(join(folder, TOKEN_FILE), "utf8"))) {
      count += 1;
      console.error(
        `${problem.appearance} ${problem.preset}: ${problem.foreground} on ${problem.background} is ` +
          `${problem.ratio}:1, under ${problem.minimum}:1 (${problem.where})`,
      );
    }
  }
  const tokens = tokensFor(readFileSync(join(webRoot, "src", TOKEN_FILE), "utf8"), "light", PRESETS[0]);
  for (const path of files(folder)) {
    const name = relative(folder, path).replaceAll("\\", "/");
    let problems;
    if (path.endsWith(".css")) {
      for (const problem of checkTokenKinds(readFileSync(path, "utf8"), tokens)) {
        count += 1;
        console.error(
          `${relative(webRoot, path)}:${problem.line}: ${problem.token} is a ${problem.kind}, which ${problem.property} does not take there`,
        );
      }
      problems = checkCss(readFileSync(path, "utf8"), name === TOKEN_FILE);
    } else if (/\.tsx?$/.test(path) && !/\.test\.tsx?$/.test(path)) problems = checkScript(readFileSync(path, "utf8"));
    else continue;
    for (const problem of problems) {
      count += 1;
      console.error(
        `${relative(webRoot, path)}:${problem.line}: literal colour ${problem.colour} in ${problem.property}; use a --tw- token`,
      );
    }
  }
  if (count > 0) {
    console.error(
      `${count} literal colour${count === 1 ? "" : "s"} outside the design tokens, token${count === 1 ? "" : "s"} used as what ${count === 1 ? "it is" : "they are"} not, or pairing${count === 1 ? "" : "s"} under their contrast`,
    );
    process.exit(1);
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) main();
