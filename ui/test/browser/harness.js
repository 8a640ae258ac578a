// Shared set-up of the browser suite: the built page on a loopback server, Debian's Chromium
// driven headless, and one fresh context (empty storage) per test.
import { chromium } from "playwright-core";
import { fileURLToPath } from "node:url";
import { serve } from "./server.js";
import { fakeBridge } from "./fake-bridge.js";

const dist = fileURLToPath(new URL("../../dist/", import.meta.url));

export async function startSuite() {
  const server = await serve(dist);
  // Playwright gives every launch its own new, empty profile folder.
  const browser = await chromium.launch({
    executablePath: process.env.CORVANE_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  return {
    server,
    browser,
    async close() {
      await browser.close();
      server.close();
    },
  };
}

// Opens the page with the fake bridge (unless bridge is false). clock: install the page clock
// paused at load, so every page timer moves only when the test says so.
export async function openPage(suite, { bridge = true, replies = {}, storage = {}, clock = false, media = {}, query = "" } = {}) {
  const context = await suite.browser.newContext({ viewport: { width: 1180, height: 520 }, locale: "ko-KR", ...media });
  // Generous: the suite shares the machine with builds and other suites (a wait of 20 s ran out
  // on a 2-core run beside two more); a real hang still ends the test.
  context.setDefaultTimeout(60_000);
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.addInitScript((items) => {
    // The page's own storage: a frame it makes (sandboxed, with none) is left alone.
    if (globalThis !== globalThis.top) return;
    for (const [k, v] of Object.entries(items)) localStorage.setItem(k, v);
  }, storage);
  if (bridge) await page.addInitScript(fakeBridge, replies);
  if (clock) {
    const t0 = Date.parse("2026-03-02T09:00:00Z");
    await page.clock.install({ time: t0 });
    // The installed clock runs until it is paused; on a loaded machine a second can pass before
    // the pause arrives, and a pause in the past is refused.
    await page.clock.pauseAt(t0 + 30_000);
  }
  await page.goto(suite.server.url + query, { waitUntil: "domcontentloaded" });
  if (bridge) await page.waitForFunction(() => window.__fake.calls.some((c) => c.cmd === "get_shortcut"));
  return {
    page,
    errors,
    close: () => context.close(),
    view: () => page.evaluate(() => document.body.dataset.view),
    calls: () => page.evaluate(() => window.__fake.calls),
    mark: () => page.evaluate(() => window.__fake.calls.length),
    since: (n) => page.evaluate((i) => window.__fake.calls.slice(i), n),
    emit: (name, payload) => page.evaluate(([n, p]) => window.__fake.emit(n, p), [name, payload]),
    waitView: (v) => page.waitForFunction((want) => document.body.dataset.view === want, v).catch(async (e) => {
      // Say where the page went instead: its view now and the last lines it logged.
      const seen = await page.evaluate(() => ({
        view: document.body.dataset.view,
        log: (window.__fake?.calls ?? []).filter((c) => c.cmd === "log_ui").slice(-8).map((c) => c.args.msg),
      })).catch(() => null);
      throw new Error(`expected the view "${v}"; ${seen ? `it is "${seen.view}", after ${JSON.stringify(seen.log)}` : "the page is gone"}`, { cause: e });
    }),
  };
}

// A page past its start-up step: a provider is chosen, so the capsule is out, and the page clock
// stands still until the test moves it.
export async function startedPage(suite, options = {}) {
  const p = await openPage(suite, { ...options, clock: true });
  await p.page.clock.runFor(900);
  await p.waitView("capsule");
  return p;
}

// The calls a view change sends: its log line, the shown flag and the rectangle. A size change of
// a layer may send a further rectangle at any time, so those are left out after the first.
export function transitionCalls(calls) {
  const out = [];
  for (const c of calls) {
    if (c.cmd === "log_ui" && c.args.msg.startsWith("view ")) out.push(c);
    else if (c.cmd === "set_shown") out.push(c);
    else if (c.cmd === "set_hit_rect" && out.length && out[out.length - 1].cmd === "set_shown") out.push(c);
  }
  return out;
}
