// Round trips through the browser harness, timed inside the page from the
// call to the moment the caller goes on: a small call, a 10 MB JSON call,
// and 10 MB of raw bytes as attach_bytes sends them. Prints the medians.
import { Harness } from "./browser";

const SMALL_ROUNDS = 200;
const LARGE_ROUNDS = 15;
const LARGE = 10 * 1024 * 1024;

export async function main(): Promise<void> {
  const harness = await Harness.start();
  try {
    const { project } = await harness.host.seed({ name: "Timing", key: "TIME", tickets: 1 });
    const wired = await harness.open();
    const medians = await wired.page.evaluate(
      async ({ small, large, size, projectId }) => {
        const host = window.__TARNWICK_HOST__!;
        const median = (values: number[]) => {
          const sorted = [...values].sort((a, b) => a - b);
          return sorted[Math.floor(sorted.length / 2)]!;
        };
        const time = async (rounds: number, call: () => Promise<unknown>) => {
          const spent: number[] = [];
          for (let i = 0; i < rounds; ++i) {
            const start = performance.now();
            await call();
            spent.push(performance.now() - start);
          }
          return median(spent);
        };
        const json = JSON.stringify({ rootPath: "/".padEnd(size, "x") });
        const bytes = new Uint8Array(size);
        for (let i = 0; i < size; ++i) bytes[i] = i % 251;
        const headers = {
          "x-project-id": encodeURIComponent(projectId),
          "x-ticket-key": "TIME-1",
          "x-file-name": "big.bin",
          "x-expected-hash": "0".repeat(64),
        };
        const answer = await host.invoke("attach_bytes", bytes, headers);
        return {
          small: await time(small, () => host.invoke("home_dir", "{}")),
          largeJson: await time(large, () => host.invoke("folder_holds_project", json)),
          largeBytes: await time(large, () => host.invoke("attach_bytes", bytes, headers)),
          attachAnswer: `${answer.status} ${answer.body.slice(0, 120)}`,
        };
      },
      { small: SMALL_ROUNDS, large: LARGE_ROUNDS, size: LARGE, projectId: project.id },
    );
    console.log(`small call (home_dir), median of ${SMALL_ROUNDS}: ${medians.small.toFixed(2)} ms`);
    console.log(
      `10 MB JSON call (folder_holds_project), median of ${LARGE_ROUNDS}: ${medians.largeJson.toFixed(1)} ms`,
    );
    console.log(`10 MB bytes (attach_bytes), median of ${LARGE_ROUNDS}: ${medians.largeBytes.toFixed(1)} ms`);
    console.log(`attach_bytes answered: ${medians.attachAnswer}`);
    wired.assertClean();
    await wired.close();
  } finally {
    await harness.stop();
  }
}
