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
    testTimeout: 30000,
    hookTimeout: 60000,
  },
});
