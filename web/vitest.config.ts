import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// The model's day arithmetic and texts work in local time, so its tests run
// twice, each time in a zone with daylight saving: one whose change skips
// midnight itself (Santiago), one whose change falls in the night (Berlin).
// The record contract check does not depend on the zone and runs once.
const modelTests = ["src/model/**/*.test.ts"];
const zoneFree = ["src/**/*.contract.test.ts"];
const zones = ["America/Santiago", "Europe/Berlin"];

export default defineConfig({
  plugins: [react()],
  test: {
    globals: true,
    environment: "node",
    passWithNoTests: true,
    // The suite runs beside the C++ tests, on machines with as few as two
    // cores: a test that renders a whole view or walks random text may wait
    // long for a core without being wrong. Hangs still fail.
    testTimeout: 30_000,
    setupFiles: ["src/testing/setup.ts"],
    projects: [
      {
        extends: true,
        test: {
          name: "page",
          // Worker threads start a file faster than processes do; the zone
          // projects below need a process each, for their own TZ.
          pool: "threads",
          include: ["src/**/*.test.{ts,tsx}", "host-script/**/*.test.ts"],
          exclude: modelTests.map((pattern) => pattern.replace("*.test.ts", "!(*.contract).test.ts")),
          benchmark: { include: ["src/**/*.bench.ts", "src/**/*.bench.tsx"] },
        },
      },
      ...zones.map((zone) => ({
        extends: true as const,
        test: {
          name: `model ${zone}`,
          include: modelTests,
          exclude: zoneFree,
          env: { TZ: zone },
          benchmark: { include: [] },
        },
      })),
    ],
  },
});
