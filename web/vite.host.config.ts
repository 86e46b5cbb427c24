// The host script the desktop program injects into its page: one classic
// script, no imports left, built apart from the page.
import { defineConfig } from "vite";

export default defineConfig({
  build: {
    outDir: "dist-host",
    emptyOutDir: true,
    minify: false,
    lib: {
      entry: "host-script/entry.ts",
      formats: ["iife"],
      name: "tarnwickDesktopHost",
      fileName: () => "desktop-host.js",
    },
  },
});
