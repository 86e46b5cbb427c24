// The import zones of eslint.config.js, tried on the imports they are there
// to refuse: each as a declaration and as an import() call, which the rule
// alone would let through.
import { ESLint } from "eslint";
import { fileURLToPath } from "node:url";

const web = fileURLToPath(new URL("../..", import.meta.url));
const eslint = new ESLint({ cwd: web });

async function refusals(file: string, code: string): Promise<string[]> {
  const [result] = await eslint.lintText(code, { filePath: `${web}${file}` });
  return (result?.messages ?? []).map((message) => message.message);
}

describe("the page's import zones", () => {
  it.each([
    ["src/features/views/probe.ts", "../panel/ticket-panel"],
    ["src/features/views/probe.test.ts", "../../features/panel/ticket-panel"],
    ["src/features/views/probe.ts", "../../app/frame"],
    ["src/components/probe.ts", "../store/app-store"],
    ["src/host/probe.ts", "../features/panel"],
    ["host-script/probe.ts", "../src/store/app-store"],
  ])("%s may not import %s, statically or by import()", async (file, path) => {
    const written = [
      `export * from "${path}";`,
      `export const load = () => import("${path}");`,
      `export const load = () => import(\`${path}\`);`,
    ];
    for (const code of written) {
      const found = await refusals(file, code);
      expect(found, code).toHaveLength(1);
      expect(found[0], code).toContain(`'${path}' import is restricted from being used by a pattern`);
    }
  });

  it("lets a folder's own files be loaded by import()", async () => {
    expect(await refusals("src/features/views/probe.ts", `export const load = () => import("./cards");`)).toEqual([]);
    expect(await refusals("host-script/probe.ts", `export const load = () => import("./packed-answer");`)).toEqual([]);
  });
});
