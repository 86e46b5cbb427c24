// node tests/harness/run.mjs <demo | round-trip> [arguments]
// Runs one of the harness's hand-run scripts (demo.ts, round-trip.ts)
// through Vite's module runner, since Node 20 does not read TypeScript
// itself. TARNWICK_WEB_HOST names the test host program.
import { runnerImport } from "vite";

const [name, ...rest] = process.argv.slice(2);
if (name !== "demo" && name !== "round-trip") {
  console.error("usage: node tests/harness/run.mjs <demo | round-trip> [arguments]");
  process.exit(2);
}
const { module } = await runnerImport(new URL(`./${name}.ts`, import.meta.url).pathname, {
  configFile: false,
  logLevel: "warn",
});
await module.main(rest);
