// The stylesheet read as text: the token families are complete in every
// block that must carry them, the faces are files of the page's own origin,
// and no rule writes a colour of its own.

import { readdirSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import {
  checkCss,
  checkPairings,
  checkScript,
  checkTokenKinds,
  literalColour,
  tokensFor,
} from "../../scripts/check-colours.mjs";

const folder = fileURLToPath(new URL(".", import.meta.url));
const read = (name: string) => readFileSync(`${folder}${name}`, "utf8");
const stylesheets = readdirSync(folder).filter((name) => name.endsWith(".css"));

interface Rule {
  selectors: string[];
  declarations: Map<string, string>;
}

/** The rules of a stylesheet without nesting beyond one at-rule. */
function rules(text: string): Rule[] {
  const source = text.replace(/\/\*[\s\S]*?\*\//g, "");
  return [...source.matchAll(/([^{}]+)\{([^{}]*)\}/g)].map((match) => ({
    selectors: (match[1] ?? "")
      .replace(/^.*\{/s, "")
      .split(",")
      .map((selector) => selector.trim().replace(/\s+/g, " ")),
    declarations: new Map(
      (match[2] ?? "")
        .split(";")
        .filter((declaration) => declaration.includes(":"))
        .map((declaration) => {
          const colon = declaration.indexOf(":");
          return [
            declaration.slice(0, colon).trim(),
            declaration
              .slice(colon + 1)
              .trim()
              .replace(/\s+/g, " ")
              .replace(/\( /g, "(")
              .replace(/ \)/g, ")"),
          ];
        }),
    ),
  }));
}

const tokenRules = rules(read("tokens.css"));
const tokenNames = (rule: Rule) => [...rule.declarations.keys()].filter((name) => name.startsWith("--tw-"));
const ruleFor = (selector: string) => {
  const found = tokenRules.filter((rule) => rule.selectors.includes(selector));
  expect(found.length, selector).toBeGreaterThan(0);
  return found;
};
const PRESETS = ["indigo", "clay", "slate", "plum", "graphite"];
const ACCENTS = [
  "--tw-accent-human",
  "--tw-accent-human-text",
  "--tw-on-accent-human",
  "--tw-accent-agent",
  "--tw-accent-agent-text",
  "--tw-on-accent-agent",
];

describe("design tokens", () => {
  it("defines 206 tokens: 108 fixed ones, 65 colours per appearance, 6 accents per preset, 27 derived", () => {
    const all = new Set(tokenRules.flatMap(tokenNames));
    expect(all.size).toBe(206);

    const fixed = tokenRules.filter((rule) => rule.selectors.join() === ":root").flatMap(tokenNames);
    expect(new Set(fixed).size).toBe(108);

    const [light] = tokenRules.filter((rule) => rule.declarations.has("--tw-bg"));
    const dark = ruleFor('[data-theme="dark"]').find((rule) => rule.declarations.has("--tw-bg"));
    expect(light?.selectors).toEqual([":root", '[data-theme="light"]']);
    expect(tokenNames(light as Rule)).toHaveLength(65);
    expect(tokenNames(dark as Rule)).toEqual(tokenNames(light as Rule));
    expect(light?.declarations.get("color-scheme")).toBe("light");
    expect(dark?.declarations.get("color-scheme")).toBe("dark");

    const derived = ruleFor("[data-theme]");
    expect(derived).toHaveLength(1);
    expect(derived[0]?.selectors).toEqual([":root", "[data-theme]"]);
    expect(tokenNames(derived[0] as Rule)).toHaveLength(27);
  });

  it("gives every preset its accents in both appearances, with the same agent green", () => {
    const green = {
      light: ["#12946a", "#0b7d59", "#fff"],
      dark: ["#66d4a1", "#66d4a1", "#101116"],
    };
    for (const appearance of ["light", "dark"] as const) {
      for (const preset of PRESETS) {
        const [rule] = ruleFor(`[data-theme="${appearance}"][data-tw-theme="${preset}"]`);
        expect(tokenNames(rule as Rule), `${appearance} ${preset}`).toEqual(ACCENTS);
        expect(ACCENTS.slice(3).map((name) => rule?.declarations.get(name))).toEqual(green[appearance]);
      }
    }
    // The page without attributes is light indigo.
    const [bare] = ruleFor(":root").filter((rule) => rule.declarations.has("--tw-accent-human"));
    expect(bare?.declarations.get("--tw-accent-human")).toBe("#5b4def");
    const [darkPlum] = ruleFor('[data-theme="dark"][data-tw-theme="plum"]');
    expect(darkPlum?.declarations.get("--tw-accent-human")).toBe("#d48bd0");
  });

  it("mixes derived colours in Oklab from the tokens, never from fixed colours", () => {
    const [derived] = ruleFor("[data-theme]");
    for (const [name, value] of derived?.declarations ?? []) {
      if (value.startsWith("color-mix("))
        expect(value, name).toMatch(
          /^color-mix\(in oklab, var\(--tw-[a-z-]+\) var\(--tw-mix-[a-z-]+\), (var\(--tw-[a-z-]+\)|transparent)\)$/,
        );
      else expect(value, name).toMatch(/var\(--tw-/);
    }
  });
});

describe("fonts", () => {
  const faces = rules(read("fonts.css")).filter((rule) => rule.selectors.includes("@font-face"));

  it("declares each face upright and italic, over files of the page's own origin", () => {
    const upright = [
      '"Familjen Grotesk" 600',
      '"Familjen Grotesk" 700',
      '"Geist" 400',
      '"Geist" 500',
      '"Geist" 600',
      '"JetBrains Mono" 400',
      '"JetBrains Mono" 500',
      '"JetBrains Mono" 600',
    ];
    const declared = faces.map(
      (face) =>
        `${face.declarations.get("font-family")} ${face.declarations.get("font-weight")} ${face.declarations.get("font-style")}`,
    );
    expect(declared.toSorted()).toEqual(upright.flatMap((face) => [`${face} italic`, `${face} normal`]).toSorted());
    // An italic face is drawn from the family's italic file, never from the upright one.
    for (const face of faces) {
      const style = face.declarations.get("font-style");
      expect(face.declarations.get("src"), style).toContain(style === "italic" ? "-italic.woff2" : "-normal.woff2");
    }
    for (const face of faces) {
      expect(face.declarations.get("src")).toMatch(/^url\("@fontsource[^"]+\.woff2"\) format\("woff2"\)$/);
      expect(face.declarations.get("font-display")).toBe("swap");
      expect(face.declarations.get("unicode-range")).toBe(
        "U+??, U+131, U+152-153, U+2BB-2BC, U+2C6, U+2DA, U+2DC, U+304, U+308, U+329, U+2000-206F, U+20AC, U+2122, U+2191, U+2193, U+2212, U+2215, U+FEFF, U+FFFD",
      );
    }
  });
});

describe("motion", () => {
  const motion = read("motion.css");

  it("defines the seven animations and stills the five durations for reduced motion", () => {
    const names = [...motion.matchAll(/@keyframes ([\w-]+)/g)].map((match) => match[1]);
    expect(names).toEqual([
      "tw-pulse",
      "tw-pulse-human",
      "tw-pulse-warn",
      "tw-menu-in",
      "tw-panel-in",
      "tw-write-spin",
      "tw-palette-in",
    ]);
    const reduced = motion.slice(motion.indexOf("prefers-reduced-motion"));
    const [root] = rules(reduced).filter((rule) => rule.selectors.includes(":root"));
    expect([...(root?.declarations ?? [])]).toEqual(
      ["fast", "state", "panel", "pulse-duration", "spinner"].map((name) => [`--tw-motion-${name}`, "0s"]),
    );
  });
});

describe("colours outside the tokens", () => {
  it("finds none in the stylesheet", () => {
    for (const name of stylesheets) expect(checkCss(read(name), name === "tokens.css"), name).toEqual([]);
  });

  it.each([
    ["#fff", "color", "#fff"],
    ["0 1px 2px #1719230a", "box-shadow", "#1719230a"],
    ["rgb(0 0 0 / 40%)", "background", "rgb("],
    ["1px solid White", "border", "White"],
    ["transparent", "background", null],
    ["currentColor", "fill", null],
    ["var(--tw-label-red)", "background", null],
    ["color-mix(in oklab, var(--tw-ink) 34%, transparent)", "background", null],
    ['"Red Hat", sans-serif', "font-family", null],
    ["tw-pulse 1s", "animation", null],
  ])("reads %s in %s as %s", (value, property, colour) => {
    expect(literalColour(value, property)).toBe(colour);
  });

  it("allows literal colours only as token definitions in the token file", () => {
    const css = ":root { --tw-ink: #171923; --other: #fff; }\n.a { color: #000; }";
    expect(checkCss(css, true).map((problem) => [problem.line, problem.colour])).toEqual([
      [1, "#fff"],
      [2, "#000"],
    ]);
    expect(checkCss(css, false)).toHaveLength(3);
  });

  it("reads colour attributes and style members of components", () => {
    const script =
      'const a = <path fill="#ff0000" stroke="currentColor" />;\nconst b = { background: "navy", color: "none" };';
    expect(checkScript(script).map((problem) => [problem.line, problem.colour])).toEqual([
      [1, "#ff0000"],
      [2, "navy"],
    ]);
  });
});

describe("tokens used as what they hold", () => {
  const tokens = tokensFor(read("tokens.css"), "light", "indigo");

  it("finds none taken for another kind in the stylesheet", () => {
    for (const name of stylesheets) expect(checkTokenKinds(read(name), tokens), name).toEqual([]);
  });

  // Each of these the browser drops whole, leaving the property unset: a
  // focused field without its accent border, a drop target that never lights.
  it.each([
    ["border-color: var(--tw-border-focus)", "--tw-border-focus", "length"],
    ["outline: 3px solid var(--tw-focus-ring)", "--tw-focus-ring", "shadow"],
    ["box-shadow: 0 0 0 3px var(--tw-focus-ring)", "--tw-focus-ring", "shadow"],
    ["color: var(--tw-motion-fast)", "--tw-motion-fast", "other"],
  ])("refuses %s", (declaration, token, kind) => {
    expect(checkTokenKinds(`.a {\n  ${declaration};\n}`, tokens)).toEqual([
      { line: 2, token, kind, property: declaration.slice(0, declaration.indexOf(":")) },
    ]);
  });

  it.each([
    "border-color: var(--tw-accent-human)",
    "box-shadow: var(--tw-focus-ring)",
    "box-shadow: inset var(--tw-focus-ring), var(--tw-shadow-card)",
    "outline: var(--tw-border-focus) solid var(--tw-accent-human)",
    "background: color-mix(in oklab, var(--tw-ink) 34%, transparent)",
  ])("takes %s", (declaration) => {
    expect(checkTokenKinds(`.a { ${declaration}; }`, tokens)).toEqual([]);
  });
});

describe("contrast of the token pairings", () => {
  const tokens = read("tokens.css");

  it("meets every pairing's contrast in every preset and appearance", () => {
    expect(checkPairings(tokens)).toEqual([]);
  });

  it("measures the mixes as the page paints them", () => {
    // The third ink on a selected card's wash: 4.36:1 in dark indigo, as the page measured it.
    const thirdInk = checkPairings(tokens, [["--tw-ink-3", "--tw-accent-human-wash", 4.5, "a selected card's key"]]);
    expect(thirdInk.find((found) => found.appearance === "dark" && found.preset === "indigo")?.ratio).toBe(4.36);
    expect(thirdInk.filter((found) => found.appearance === "light")).toEqual([]);
    expect(thirdInk).toHaveLength(5);
  });

  it("reads a shadow token by its colour, mixed over transparent", () => {
    const faint = tokens.replace(
      /--tw-focus-ring: [^;]+;/,
      "--tw-focus-ring: 0 0 0 var(--tw-border-focus) var(--tw-accent-human-ring);",
    );
    const found = checkPairings(faint, [["--tw-focus-ring", "--tw-surface", 3, "a ring"]]);
    expect(found).toHaveLength(10);
    for (const problem of found) expect(problem.ratio).toBeLessThan(1.5);
  });
});
