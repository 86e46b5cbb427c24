#!/usr/bin/env node
// Fails when a colour is written out anywhere but in the design tokens: every
// rule of the stylesheet and every colour attribute or style in a component
// takes its colours from the --tw- custom properties, so a theme or a preset
// reaches all of it. Transparent and currentColor are the only words allowed.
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

export function checkCss(text, isTokenFile) {
  const problems = [];
  const source = withoutComments(text);
  // Innermost blocks hold declarations only (rules, keyframe steps, font faces).
  for (const block of source.matchAll(/\{([^{}]*)\}/g)) {
    let offset = (block.index ?? 0) + 1;
    for (const declaration of block[1].split(";")) {
      const colon = declaration.indexOf(":");
      if (colon > 0) {
        const property = declaration.slice(0, colon).trim();
        const value = declaration.slice(colon + 1);
        const isToken = property.startsWith("--tw-");
        if (!(isTokenFile && isToken)) {
          const colour = literalColour(value, property);
          if (colour !== null) problems.push({ line: lineAt(source, offset + colon), colour, property });
        }
      }
      offset += declaration.length + 1;
    }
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

function main() {
  const folder = join(webRoot, process.argv[2] ?? "src");
  let count = 0;
  for (const path of files(folder)) {
    const name = relative(folder, path).replaceAll("\\", "/");
    let problems;
    if (path.endsWith(".css")) problems = checkCss(readFileSync(path, "utf8"), name === TOKEN_FILE);
    else if (/\.tsx?$/.test(path) && !/\.test\.tsx?$/.test(path)) problems = checkScript(readFileSync(path, "utf8"));
    else continue;
    for (const problem of problems) {
      count += 1;
      console.error(
        `${relative(webRoot, path)}:${problem.line}: literal colour ${problem.colour} in ${problem.property}; use a --tw- token`,
      );
    }
  }
  if (count > 0) {
    console.error(`${count} literal colour${count === 1 ? "" : "s"} outside the design tokens`);
    process.exit(1);
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) main();
