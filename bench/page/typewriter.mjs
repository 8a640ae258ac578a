// Driven by typewriter.sh: node typewriter.mjs TOP RUNS.
import { createRequire } from "node:module";
import path from "node:path";
import { pathToFileURL } from "node:url";

const [top, runsArg] = process.argv.slice(2);
const runs = Number(runsArg) || 3;
const ui = path.join(top, "ui");
const { chromium } = createRequire(path.join(ui, "package.json"))("playwright-core");
const { serve } = await import(pathToFileURL(path.join(ui, "test/browser/server.js")));
const { fakeBridge } = await import(pathToFileURL(path.join(ui, "test/browser/fake-bridge.js")));

// An answer of the size given, shaped like a long one: numbered sections of a bold title line, a
// paragraph of three lines and a list of three items with inline code.
function answer(size) {
  let text = "";
  for (let i = 1; text.length < size; i++) {
    text += `**${i}. 절의 제목** 정리\n`;
    for (let j = 1; j <= 3; j++) text += `${i}-${j} 이 줄은 긴 답의 한 줄이에요. The quick brown fox jumps over the lazy dog ${i * j}.\n`;
    text += "\n";
    for (let j = 1; j <= 3; j++) text += `- 항목 ${i}.${j}: \`value_${j}\` 를 바꿨어요\n`;
    text += "\n";
  }
  return text.slice(0, size);
}

const sizes = [["2 KB", answer(2048)], ["200 KB", answer(204_800)]];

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
async function typeOut(url, text) {
  const context = await browser.newContext({ viewport: { width: 1180, height: 520 }, locale: "ko-KR" });
  try {
    const page = await context.newPage();
    await page.addInitScript(fakeBridge, {});
    await page.goto(url, { waitUntil: "domcontentloaded" });
    await page.waitForFunction(() => window.__fake.calls.some((c) => c.cmd === "get_shortcut"));
    await page.evaluate(() => window.__fake.emit("corvane://hover", true));
    await page.evaluate(() => window.__fake.emit("corvane://toggle"));
    await page.waitForFunction(() => document.body.dataset.view === "home");
    await page.fill("#ask", "길게 설명해 줘");
    await page.press("#ask", "Enter");
    await page.waitForFunction(() => document.querySelector("#chatPane .turn"));
    return await page.evaluate((delta) => new Promise((resolve) => {
      const turn = document.querySelector("#chatPane .turn:last-child");
      const frames = [];
      const start = performance.now();
      window.__fake.emit("corvane://agent", { t: "text", delta });
      const tick = (now) => {
        frames.push(now);
        if (turn.classList.contains("streaming")) requestAnimationFrame(tick);
        else resolve({ ms: performance.now() - start, frames });
      };
      requestAnimationFrame(tick);
    }), text);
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
  for (const [name, text] of order) {
    for (let i = 0; i < pages.length; i++) {
      const key = `${pages[i][0]} ${name}`;
      const r = await typeOut(servers[i].url, text);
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
