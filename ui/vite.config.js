import { readFileSync } from "node:fs";
import { defineConfig } from "vite";

// The system whose facilities the page's texts name (platform-texts.js). The desktop build
// targets Linux; a misspelt name must not quietly fall back to it.
const platform = process.env.CORVANE_PLATFORM || "linux";
if (platform !== "linux" && platform !== "windows") {
  throw new Error(`CORVANE_PLATFORM is "${platform}"; the page is worded for "linux" or "windows"`);
}

// The program's version is written once, in CMake's project() line; the page shows it before
// the host's appVersion() answers and in preview mode, where there is no host to ask.
const cmakeLists = readFileSync(new URL("../CMakeLists.txt", import.meta.url), "utf8");
const programVersion = cmakeLists.match(/^project\(corvane VERSION ([0-9.]+)/m)?.[1];
if (!programVersion) throw new Error("vite.config.js: no project(corvane VERSION …) line in ../CMakeLists.txt");

// The built markup asks for the script and the stylesheet before the font it preloads: the page
// waits for those two to start, the font only for its first drawing, and the engine asks for the
// files in the order the markup names them.
const fontPreloadLast = {
  name: "corvane-font-preload-last",
  transformIndexHtml: {
    order: "post",
    handler(html) {
      const preload = html.match(/[ \t]*<link rel="preload"[^>]*>\n?/);
      if (!preload) throw new Error("vite.config.js: index.html lost its font preload");
      return html.replace(preload[0], "").replace("</head>", `  ${preload[0].trim()}\n  </head>`);
    },
  },
};

// One script module and one stylesheet under assets/, the fonts copied from public/ to fonts/.
export default defineConfig({
  base: "/",
  plugins: [fontPreloadLast],
  define: {
    __CORVANE_PLATFORM__: JSON.stringify(platform),
    __CORVANE_VERSION__: JSON.stringify(programVersion),
  },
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
