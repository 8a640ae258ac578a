import { defineConfig } from "vite";

// The system whose facilities the page's texts name (platform-texts.js). The desktop build
// targets Linux; a misspelt name must not quietly fall back to it.
const platform = process.env.CORVANE_PLATFORM || "linux";
if (platform !== "linux" && platform !== "windows") {
  throw new Error(`CORVANE_PLATFORM is "${platform}"; the page is worded for "linux" or "windows"`);
}

// One script module and one stylesheet under assets/, the fonts copied from public/ to fonts/.
export default defineConfig({
  base: "/",
  define: { __CORVANE_PLATFORM__: JSON.stringify(platform) },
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
