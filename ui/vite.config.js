import { defineConfig } from "vite";

// One script module and one stylesheet under assets/, the fonts copied from public/ to fonts/.
export default defineConfig({
  base: "/",
  build: {
    outDir: "dist",
    assetsDir: "assets",
    emptyOutDir: true,
    modulePreload: { polyfill: false },
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    // The host's WebKitGTK 2.4x and current Chromium both run this.
    target: ["es2022", "safari16", "chrome110"],
    rollupOptions: { output: { inlineDynamicImports: true, assetFileNames: "assets/index-[hash][extname]" } },
  },
  test: {
    include: ["test/*.test.js"],
    environment: "node",
  },
});
