// The page is embedded in the desktop program under fixed asset names: the
// entry page, one script and one stylesheet. Fonts and other assets keep
// hashed names and are always emitted as files (the page's policy refuses
// data: fonts).
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

export default defineConfig({
  plugins: [react()],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: false,
    rollupOptions: {
      output: {
        entryFileNames: "assets/index-B0SdwIdA.js",
        chunkFileNames: "assets/[name]-[hash].js",
        assetFileNames: (info) =>
          info.names.some((name) => name.endsWith(".css"))
            ? "assets/index-DG5KHV7v.css"
            : "assets/[name]-[hash][extname]",
      },
    },
  },
  server: { port: 1420, strictPort: true },
});
