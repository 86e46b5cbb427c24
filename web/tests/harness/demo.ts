// A wired page on a demo project, for trying things by hand: the test host
// with a seeded project, Chromium on its page (with a window when
// TARNWICK_HEADED=1 and there is a display), and a screenshot. Runs until
// Ctrl-C, or ends after the screenshot with --once.
import { Harness } from "./browser";

export async function main(argv: string[]): Promise<void> {
  const once = argv.includes("--once");
  const shot = argv.find((arg) => arg.endsWith(".png")) ?? "web-demo.png";
  const harness = await Harness.start();
  const demo = await harness.host.seed({ name: "Demo", key: "DEMO", tickets: 12, degraded: 1 });
  const wired = await harness.open();
  await wired.page.waitForLoadState("networkidle");
  await wired.page.screenshot({ path: shot });
  console.log(`page:        ${harness.host.url}`);
  console.log(`project:     ${demo.project.name} (${demo.project.id}) in ${demo.project.rootPath}`);
  console.log(`work folder: ${harness.host.workFolder}`);
  console.log(`screenshot:  ${shot}`);
  const faults = [...wired.violations.map((v) => `policy: ${v.directive} ${v.blockedURI}`), ...wired.pageErrors];
  for (const fault of faults) console.log(`fault:       ${fault}`);
  if (!once) {
    console.log("Ctrl-C ends the demo.");
    await new Promise<void>((resolve) => {
      process.once("SIGINT", resolve);
      wired.page.once("close", () => resolve());
    });
  }
  await harness.stop();
  if (faults.length > 0) process.exitCode = 1;
}
