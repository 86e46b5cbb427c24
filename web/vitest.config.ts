import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

export default defineConfig({
  plugins: [react()],
  test: {
    globals: true,
    environment: "node",
    passWithNoTests: true,
    include: ["src/**/*.test.{ts,tsx}", "host-script/**/*.test.ts"],
  },
});
