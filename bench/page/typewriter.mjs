// Driven by typewriter.sh: node typewriter.mjs TOP RUNS.
import { createRequire } from "node:module";
import path from "node:path";
import { readFileSync } from "node:fs";
import { pathToFileURL, fileURLToPath } from "node:url";

const [top, runsArg] = process.argv.slice(2);
const runs = Number(runsArg) || 3;
const ui = path.join(top, "ui");
const { chromium } = createRequire(path.join(ui, "package.json"))("playwright-core");
const { serve } = await import(pathToFileURL(path.join(ui, "test/browser/server.js")));
const { fakeBridge } = await import(pathToFileURL(path.join(ui, "test/browser/fake-bridge.js")));

const sizes = [["2 KB", 2048], ["200 KB", 204_800]];
const script = readFileSync(path.join(path.dirname(fileURLToPath(import.meta.url)), "answer.js"), "utf8");

const browser = await chromium.launch({
  executablePath: process.env.CORVANE_CHROMIUM ?? "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--js-flags=--jitless"],
});
const pages = [["now", path.join(ui, "dist")]];
if (process.env.CORVANE_BEFORE) pages.push(["before", path.resolve(process.env.CORVANE_BEFORE)]);
const servers = [];
for (const [, root] of pages) servers.push(await serve(root));

// One answer typed out: the time from its arrival to its last character on screen, and the gaps
// between the frames drawn meanwhile.
async function typeOut(url, size) {
  const context = await browser.newContext({ viewport: { width: 1180, height: 520 }, locale: "ko-KR" });
  try {
    const page = await context.newPage();
    await page.addInitScript(fakeBridge, {});
    await page.goto(url, { waitUntil: "domcontentloaded" });
    await page.waitForFunction(() => window.__fake.calls.some((c) => c.cmd === "get_shortcut"));
    await page.evaluate(() => window.__fake.emit("corvane://hover", true));
    await page.evaluate(() => window.__fake.emit("corvane://toggle"));
    await page.waitForFunction(() => document.body.dataset.view === "home");
    await page.evaluate(`${script}; benchAsk(); benchTypeOut(${size});`);
    const handle = await page.waitForFunction(() => window.__bench, null, { timeout: 600_000, polling: 250 });
    return await handle.jsonValue();
  } finally {
    await context.close();
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? (s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2) : 0;
};
const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor(q * s.length))] : 0;
};

const results = new Map();
for (let run = 0; run < runs; run++) {
  // Alternating: each turn starts with the other size, each page build in turn.
  const order = run % 2 ? [...sizes].reverse() : sizes;
  for (const [name, size] of order) {
    for (let i = 0; i < pages.length; i++) {
      const key = `${pages[i][0]} ${name}`;
      const r = await typeOut(servers[i].url, size);
      const gaps = r.frames.slice(1).map((t, k) => t - r.frames[k]);
      if (!results.has(key)) results.set(key, []);
      results.get(key).push({ ms: r.ms, frames: r.frames.length, median: median(gaps), p95: quantile(gaps, 0.95), max: Math.max(0, ...gaps) });
    }
  }
}
await browser.close();
for (const s of servers) s.close();

const fixed = (v) => v.toFixed(1).padStart(9);
console.log(`typewriter: one answer in one piece, Chromium without the JIT, medians of ${runs} runs`);
console.log(`${"page and answer".padEnd(18)}${"typing ms".padStart(11)}${"frames".padStart(8)}${"ms/frame".padStart(10)}${"p95".padStart(9)}${"longest".padStart(9)}`);
const perFrame = new Map();
for (const [key, rows] of results) {
  const m = (f) => median(rows.map(f));
  perFrame.set(key, m((r) => r.median));
  console.log(`${key.padEnd(18)}${fixed(m((r) => r.ms)).padStart(11)}${String(Math.round(m((r) => r.frames))).padStart(8)}` +
    `${fixed(m((r) => r.median)).padStart(10)}${fixed(m((r) => r.p95))}${fixed(m((r) => r.max))}`);
}
for (const [label] of pages) {
  const ratio = perFrame.get(`${label} 200 KB`) / perFrame.get(`${label} 2 KB`);
  console.log(`${label}: time per frame, 200 KB / 2 KB = ${ratio.toFixed(2)}`);
}
