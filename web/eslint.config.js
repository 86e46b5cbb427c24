// Two boundaries hold the page together: only src/host/ touches the host
// object, and features never import each other.
import js from "@eslint/js";
import tseslint from "typescript-eslint";
import globals from "globals";
import reactHooks from "eslint-plugin-react-hooks";
import { readdirSync } from "node:fs";

const features = readdirSync(new URL("./src/features", import.meta.url), { withFileTypes: true })
  .filter((entry) => entry.isDirectory())
  .map((entry) => entry.name);

export default tseslint.config(
  { ignores: ["dist", "dist-host", "node_modules"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    plugins: { "react-hooks": reactHooks },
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
  {
    files: ["src/host/**", "host-script/**", "tests/**", "src/testing/**", "dev/**", "bench/**"],
    rules: { "no-restricted-properties": "off", "no-restricted-syntax": "off" },
  },
  ...features.map((feature) => ({
    files: [`src/features/${feature}/**`],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: features
            .filter((other) => other !== feature)
            .flatMap((other) => [`**/features/${other}`, `**/features/${other}/**`]),
        },
      ],
    },
  })),
);
