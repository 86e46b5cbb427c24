import { defineConfig } from "vitest/config";

// The browser suite: Chromium and the Node side of the command layer on the
// C++ test host (TARNWICK_WEB_HOST names its program; ctest sets it). Files
// run one at a time, each with a host of its own.
export default defineConfig({
  test: {
    globals: true,
    environment: "node",
    include: ["tests/harness/**/*.test.ts"],
    fileParallelism: false,
    // A two-core machine runs these beside the C++ tests: give a flow time,
    // and let a polled expectation wait for what a busy page does late.
    testTimeout: 120000,
    hookTimeout: 120000,
    expect: { poll: { timeout: 20000 } },
  },
});
