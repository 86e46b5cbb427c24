// The boundaries that hold the page together: only src/host/ touches the host
// object; the folders import downwards only (model/ and components/, then
// host/, then store/, then the features, then the shell in app/); features
// never import each other; and no module reaches itself again through its
// imports. The zones hold for import() calls as for import declarations.
import js from "@eslint/js";
import tseslint from "typescript-eslint";
import globals from "globals";
import reactHooks from "eslint-plugin-react-hooks";
import { createNodeResolver, importX } from "eslint-plugin-import-x";
import { readdirSync } from "node:fs";
import { builtinRules } from "eslint/use-at-your-own-risk";

// An import rule that also judges import() calls: the rule itself reads
// declarations only, so a dynamic import("../panel/ticket-panel") would pass
// a zone the static import is refused by. Each call with a fixed path is
// handed to the rule as the import declaration it stands for, so the same
// options decide both.
function withImportCalls(rule) {
  return {
    meta: rule.meta,
    create(context) {
      const listeners = rule.create(context);
      return {
        ImportExpression(node) {
          const source = node.source;
          const path =
            source.type === "Literal"
              ? source.value
              : source.type === "TemplateLiteral" && source.expressions.length === 0
                ? source.quasis[0].value.cooked
                : undefined;
          if (typeof path !== "string") return;
          listeners.ImportDeclaration({
            ...node,
            type: "ImportDeclaration",
            importKind: "value",
            specifiers: [],
            source: { ...source, type: "Literal", value: path, raw: JSON.stringify(path) },
          });
        },
      };
    },
  };
}
const importCalls = {
  rules: {
    "no-restricted-imports": withImportCalls(builtinRules.get("no-restricted-imports")),
    "no-restricted-ts-imports": withImportCalls(tseslint.plugin.rules["no-restricted-imports"]),
  },
};
// A zone's imports, in import declarations and import() calls alike.
const restrictedImports = (options) => ({
  "no-restricted-imports": ["error", options],
  "import-calls/no-restricted-imports": ["error", options],
});

const features = readdirSync(new URL("./src/features", import.meta.url), { withFileTypes: true })
  .filter((entry) => entry.isDirectory())
  .map((entry) => entry.name);

const hostScriptImports = {
  patterns: [
    {
      regex: "^(?!\\./[^/]+$|vitest$|\\.\\./src/model/[^/]+$)",
      message: "The host script imports only its own files and the page's model types.",
    },
    {
      regex: "^\\.\\./src/model/",
      allowTypeImports: true,
      message: "The host script takes only types from the page's model.",
    },
  ],
};

export default tseslint.config(
  { ignores: ["dist", "dist-host", "node_modules"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    plugins: { "react-hooks": reactHooks, "import-calls": importCalls },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "no-restricted-properties": [
        "error",
        { object: "window", property: "__TARNWICK_HOST__", message: "Only src/host/ talks to the host." },
      ],
      "no-restricted-syntax": [
        "error",
        { selector: "Identifier[name='__TARNWICK_HOST__']", message: "Only src/host/ talks to the host." },
        { selector: "JSXAttribute[name.name='dangerouslySetInnerHTML']", message: "Render text as React nodes." },
        { selector: "MemberExpression[property.name='innerHTML']", message: "Render text as React nodes." },
      ],
    },
  },
  // The folders below the features, each knowing only those beneath it: a
  // component or a model utility knows neither the stores (with the write
  // pipeline), the host, the features nor the shell; the host's door knows
  // no store; the stores know no feature and not the shell.
  ...[
    { folders: ["src/components/**", "src/model/**"], above: ["store", "host", "features", "app"] },
    { folders: ["src/host/**"], above: ["store", "features", "app"] },
    { folders: ["src/store/**"], above: ["features", "app"] },
  ].map(({ folders, above }) => ({
    files: folders,
    rules: restrictedImports({ patterns: above.flatMap((folder) => [`**/${folder}`, `**/${folder}/**`]) }),
  })),
  {
    files: ["src/**/*.ts", "src/**/*.tsx"],
    plugins: { "import-x": importX },
    settings: {
      "import-x/parsers": { "@typescript-eslint/parser": [".ts", ".tsx"] },
      "import-x/resolver-next": [createNodeResolver({ extensions: [".ts", ".tsx", ".js"] })],
    },
    rules: { "import-x/no-cycle": ["error", { ignoreExternal: true }] },
  },
  // The desktop's user script runs in the page's window before the page,
  // which it never loads: it knows its own files and, as types only, the
  // page's model records.
  {
    files: ["host-script/**"],
    rules: {
      "@typescript-eslint/no-restricted-imports": ["error", hostScriptImports],
      "import-calls/no-restricted-ts-imports": ["error", hostScriptImports],
    },
  },
  {
    files: ["src/host/**", "host-script/**", "tests/**", "src/testing/**", "dev/**", "bench/**"],
    rules: { "no-restricted-properties": "off", "no-restricted-syntax": "off" },
  },
  // The shortcut's test lays out its fields from markup, as it did beside the host.
  { files: ["src/store/undo-shortcut.test.ts"], rules: { "no-restricted-syntax": "off" } },
  ...features.flatMap((feature) => {
    const others = features
      .filter((other) => other !== feature)
      // From a feature's folder a sibling is also "../other".
      .flatMap((other) => [`**/features/${other}`, `**/features/${other}/**`, `../${other}`, `../${other}/**`]);
    const folder = `src/features/${feature}/**`;
    const tests = [`${folder}/*.test.ts`, `${folder}/*.test.tsx`];
    return [
      // The shell (app/) sits above the features: it hands them what they
      // need, they never reach up into it. A test may load what it exercises.
      {
        files: [folder],
        ignores: tests,
        rules: restrictedImports({ patterns: [...others, "**/app", "**/app/**"] }),
      },
      { files: tests, rules: restrictedImports({ patterns: others }) },
    ];
  }),
);
