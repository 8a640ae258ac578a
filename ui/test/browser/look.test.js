// The page as it is drawn: boxes, carets, rings and cut texts measured in Chromium in both themes,
// and screenshots of a tool-using answer, the working mode and the tray's alerts kept in artifacts/
// to be looked at (not compared pixel for pixel).
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { startSuite, startedPage, openPage } from "./harness.js";
import { renderMarkdownLite } from "../../src/chat/markdown.js";

let suite;
before(async () => {
  suite = await startSuite();
});
after(async () => {
  await suite?.close();
});

const artifacts = process.env.CORVANE_ARTIFACTS ?? fileURLToPath(new URL("../../../artifacts/", import.meta.url));
mkdirSync(artifacts, { recursive: true });

const THEMES = ["dark", "paper"];

async function unfolded(theme, options = {}) {
  const p = await startedPage(suite, { ...options, storage: { "corvane.theme": theme, ...options.storage } });
  await p.emit("corvane://toggle");
  await p.waitView("home");
  return p;
}

async function ask(p, text) {
  await p.page.fill("#ask", text);
  await p.page.press("#ask", "Enter");
  await p.page.waitForFunction(() => window.__fake.calls.some((c) => c.cmd === "ask"));
}

const agent = (p, event) => p.emit("corvane://agent", event);

// The island's part of the window, with every running transition run to its end.
async function shot(p, name) {
  const box = await p.page.$eval("#center", (e) => {
    const r = e.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  });
  const pad = 40;
  await p.page.screenshot({
    path: path.join(artifacts, `page-${name}.png`),
    animations: "disabled",
    clip: { x: Math.max(0, box.x - pad), y: 0, width: box.width + 2 * pad, height: box.y + box.height + pad },
  });
}

// Waits until an element's width has stopped changing: the island widens on real time.
const settled = (p, sel) => p.page.waitForFunction((s) => {
  const w = document.querySelector(s).offsetWidth;
  const still = window.__lastWidth === w;
  window.__lastWidth = w;
  return still;
}, sel, { polling: 150 });

// A box as drawn: its rectangle and what a card style would give it.
const drawn = (p, sel) => p.page.$eval(sel, (e) => {
  const r = e.getBoundingClientRect();
  const s = getComputedStyle(e);
  return { top: r.top, bottom: r.bottom, height: r.height, width: r.width, shadow: s.boxShadow, radius: s.borderRadius, padding: s.padding };
});

describe("tool calls are lines of text", { concurrency: 2 }, () => {
  for (const theme of THEMES) {
    test(`${theme}: the ticker fits the head and a tool row's call is one plain line`, async () => {
      const p = await unfolded(theme);
      try {
        await ask(p, "바탕화면 정리해 줘");
        await agent(p, { t: "tool_start", id: "f1", label: "파일 찾는 중", code: 'find_files(query: "*.tmp", under: "~/Desktop")' });
        await p.page.clock.runFor(600); // the call's reveal ends
        assert.equal(await p.page.getAttribute("#center", "data-mode"), "working");
        const head = await drawn(p, "#center .head");
        const ticker = await drawn(p, "#tickerText");
        assert.equal(ticker.shadow, "none");
        assert.equal(ticker.radius, "0px");
        assert.ok(ticker.top >= head.top - 0.5 && ticker.bottom <= head.bottom + 0.5, `ticker ${JSON.stringify(ticker)} in head ${JSON.stringify(head)}`);
        assert.ok(ticker.height <= 20, `ticker ${ticker.height} px tall`);
        await shot(p, `working-${theme}`);

        await agent(p, { t: "tool_end", id: "f1", ok: true });
        await agent(p, { t: "tool_start", id: "d1", label: "휴지통으로 보내는 중", code: 'delete_path(path: "~/Desktop/a.tmp")' });
        await agent(p, { t: "tool_end", id: "d1", ok: true });
        await agent(p, { t: "text", delta: "바탕화면에서 **임시 파일 2개**를 찾아 휴지통으로 보냈어요.\n\n- `a.tmp` 보냄\n- `b.tmp` 보냄\n\n휴지통에서 되살릴 수 있어요." });
        await agent(p, { t: "done" });
        await p.page.clock.runFor(3000);
        assert.equal(await p.page.getAttribute("#center", "data-mode"), "normal");
        for (const sel of ["#chatPane .tool:first-child .c", "#chatPane .tool:last-child .c"]) {
          const row = await drawn(p, sel.replace(" .c", ""));
          const code = await drawn(p, sel);
          assert.equal(code.shadow, "none", sel);
          assert.equal(code.padding, "0px", sel);
          assert.ok(code.height <= row.height + 0.5 && code.height <= 20, `${sel}: ${JSON.stringify(code)} in ${JSON.stringify(row)}`);
        }
        await shot(p, `answer-with-tools-${theme}`);
        assert.deepEqual(p.errors, []);
      } finally {
        await p.close();
      }
    });
  }
});

describe("alerts", { concurrency: 2 }, () => {
  for (const theme of THEMES) {
    test(`${theme}: an empty ring draws its track alone; a ring that runs out while shown empties`, async () => {
      const p = await unfolded(theme, { storage: { "corvane.feat": "alert" } });
      try {
        const now = await p.page.evaluate(() => Date.now());
        await p.emit("corvane://reminders", [
          { id: "plain", atMs: now + 1_500_000, label: "회의", kind: "reminder", totalMs: 0 },
          { id: "overdue", atMs: now - 5000, label: "라면", kind: "timer", totalMs: 180_000 },
          { id: "ending", atMs: now + 2500, label: "차", kind: "timer", totalMs: 600_000 },
          { id: "half", atMs: now + 300_000, label: "빨래", kind: "timer", totalMs: 600_000 },
        ]);
        await p.page.click("#moreBtn");
        await p.page.clock.runFor(200);
        await p.page.waitForSelector('#alertPane .rem-row[data-rem="half"] .ring');
        // A ring looks as it would with its arc taken away: only then is no dot painted.
        const bareTrack = async (id) => {
          const ring = p.page.locator(`#alertPane .rem-row[data-rem="${id}"] .ring`);
          const drawnRing = await ring.screenshot({ animations: "disabled" });
          await ring.locator(".arc").evaluate((arc) => { arc.style.display = "none"; });
          const track = await ring.screenshot({ animations: "disabled" });
          await ring.locator(".arc").evaluate((arc) => { arc.style.display = ""; });
          return drawnRing.equals(track);
        };
        assert.deepEqual(
          { plain: await bareTrack("plain"), overdue: await bareTrack("overdue"), ending: await bareTrack("ending"), half: await bareTrack("half") },
          { plain: true, overdue: true, ending: false, half: false });
        await p.page.clock.runFor(3000);
        assert.equal(await bareTrack("ending"), true);
        await shot(p, `tray-rings-${theme}`);
        assert.deepEqual(p.errors, []);
      } finally {
        await p.close();
      }
    });
  }
});

describe("texts are never cut where they decide something", { concurrency: 3 }, () => {
  test("a confirmation shows the whole command, wrapped, and scrolls past four lines", async () => {
    const p = await unfolded("dark");
    try {
      await ask(p, "정리해 줘");
      const short = "sh -c 'rm -rf junk/cache && rm -rf junk/logs/old && find . -name \"*.tmp\" -delete'";
      const long = Array.from({ length: 12 }, (_, i) => `rm -rf "/home/me/프로젝트/build-${i}/out"`).join(" && ");
      const details = [];
      for (const [id, detail] of [["c1", short], ["c2", long]]) {
        await agent(p, { t: "tool_start", id, label: "명령 실행", code: "run_command()" });
        await agent(p, { t: "confirm", id, title: "이 명령을 실행할까요?", detail });
        await settled(p, "#center");
        details.push(await p.page.$eval("#chatPane .confirm .detail", (d) => {
          const lineHeight = parseFloat(getComputedStyle(d).lineHeight);
          const [yes, no] = [...document.querySelectorAll("#chatPane .confirm .btns button")].map((b) => b.getBoundingClientRect());
          return {
            text: d.textContent, lines: Math.round(d.clientHeight / lineHeight), allShown: d.scrollHeight <= d.clientHeight + 1,
            cutSideways: d.scrollWidth > d.clientWidth + 1, scrolls: getComputedStyle(d).overflowY,
            // What shows past the last whole line: the top of the next one, drawn as a row of dots.
            partLine: d.clientHeight - Math.floor(d.clientHeight / lineHeight) * lineHeight,
            buttons: { sameRow: Math.abs(yes.top - no.top) < 1 && Math.abs(yes.bottom - no.bottom) < 1, gap: no.left - yes.right },
          };
        }));
        await agent(p, { t: "tool_end", id, ok: false });
      }
      assert.equal(details[0].text, short);
      assert.equal(details[0].cutSideways, false);
      assert.equal(details[0].allShown, true);
      assert.equal(details[1].text, long);
      assert.equal(details[1].cutSideways, false);
      assert.deepEqual([details[1].lines, details[1].allShown, details[1].scrolls], [4, false, "auto"]);
      for (const d of details) {
        assert.ok(d.partLine < 0.5, `${d.partLine} px of a cut line under the last whole one`);
        assert.ok(d.buttons.sameRow && d.buttons.gap >= 0 && d.buttons.gap <= 12, `buttons ${JSON.stringify(d.buttons)}`);
      }
    } finally {
      await p.close();
    }
  });

  test("an attached file's long name gives way in its middle; its extension and its icon stay", async () => {
    const p = await unfolded("dark");
    try {
      const name = "반도체_탐구보고서_최종_수정본_진짜_마지막_v3.pdf";
      await p.page.evaluate((n) => {
        const { S, bus } = window.__corvanePage;
        S.file = { name: n, path: `/home/me/${n}` };
        bus.emit("compose:sync");
      }, name);
      await p.page.waitForSelector("#chip:not([hidden])");
      assert.equal(await p.page.textContent("#chipName"), name);
      // Where the name's first and last characters are laid out, against the box that clips it.
      const seen = await p.page.$eval("#chipName", (box) => {
        const clip = box.getBoundingClientRect();
        const walker = document.createTreeWalker(box, NodeFilter.SHOW_TEXT);
        const texts = [];
        for (let n = walker.nextNode(); n; n = walker.nextNode()) texts.push(n);
        const at = (node, i) => {
          const range = document.createRange();
          range.setStart(node, i);
          range.setEnd(node, i + 1);
          return range.getBoundingClientRect();
        };
        const first = at(texts[0], 0);
        const lastNode = texts[texts.length - 1];
        const last = at(lastNode, lastNode.length - 1);
        // The chip's layout width: the rectangles above may be scaled a little by its entering spring.
        return {
          firstIn: first.left >= clip.left - 1, lastIn: last.right <= clip.right + 1, chipWidth: document.getElementById("chip").offsetWidth,
          icon: document.querySelector("#chip > svg").getBoundingClientRect().width,
        };
      });
      assert.deepEqual([seen.firstIn, seen.lastIn], [true, true]);
      // 13 px as drawn, never squeezed by the name; its entering spring may still scale it a little.
      assert.ok(seen.icon >= 12, `icon ${seen.icon} px wide`);
      assert.ok(seen.chipWidth <= 200, `chip ${seen.chipWidth} px`);
    } finally {
      await p.close();
    }
  });

  test("the head's Korean status line puts one narrow blank between its words", async () => {
    const none = { provider: null, cc: "missing", codex: "missing", keyHint: null, active: "none" };
    const p = await openPage(suite, { clock: true, replies: { get_connection: none } });
    try {
      await p.page.clock.runFor(900);
      await p.waitView("home");
      await p.page.evaluate(() => document.fonts.ready);
      const blank = await p.page.$eval("#statusText", (el) => {
        const text = el.firstChild;
        const range = document.createRange();
        range.setStart(text, 2);
        range.setEnd(text, 3);
        return { text: text.data, width: range.getBoundingClientRect().width, em: parseFloat(getComputedStyle(el).fontSize) };
      });
      assert.equal(blank.text, "연결 필요");
      // A monospaced blank is 0.6 em, as wide as a letter; a text blank about a quarter.
      assert.ok(blank.width < 0.4 * blank.em, `blank ${blank.width} px at ${blank.em} px`);
    } finally {
      await p.close();
    }
  });
});

// Settings beside an open answer: every row can be scrolled to and the island ends inside the window.
async function openAnswer(p, lines) {
  await ask(p, "길게 알려 줘");
  await agent(p, { t: "text", delta: Array.from({ length: lines }, (_, i) => `답의 ${i + 1}번째 줄`).join("\n") });
  await agent(p, { t: "done" });
}

describe("what is open fits the window", { concurrency: 2 }, () => {
  for (const theme of THEMES) {
    test(`${theme}: settings under an open answer scroll to their last row and the island keeps its corners`, async () => {
      const p = await unfolded(theme);
      try {
        await openAnswer(p, 30);
        await p.page.click("#settingsBtn");
        await p.page.clock.runFor(1000);
        await settled(p, "#center");
        await p.page.$eval("#settingsPane", (e) => { e.scrollTop = e.scrollHeight; });
        const seen = await p.page.evaluate(() => {
          const box = (sel) => document.querySelector(sel).getBoundingClientRect();
          const pane = box("#settingsPane");
          const last = document.querySelector("#settingsPane").lastElementChild.getBoundingClientRect();
          return { window: innerHeight, island: box("#center").bottom, paneBottom: pane.bottom, lastBottom: last.bottom, answer: box("#answer").height };
        });
        // Room under the island for its shadow; the last row (the footer) whole inside the pane.
        assert.ok(seen.island <= seen.window - 16, `island ends at ${seen.island} in a ${seen.window} px window`);
        assert.ok(seen.lastBottom <= seen.paneBottom + 1, `last row ends at ${seen.lastBottom}, pane at ${seen.paneBottom}`);
        assert.ok(seen.answer > 120, `answer left ${seen.answer} px`);
        await shot(p, `settings-over-answer-${theme}`);
      } finally {
        await p.close();
      }
    });
  }

  test("Tab and Shift+Tab go round what shows, with a ring on each stop", async () => {
    const p = await unfolded("dark");
    try {
      await p.page.fill("#ask", "질문");
      await p.page.focus("#ask");
      const stops = [];
      for (const key of ["Tab", "Tab", "Tab", "Tab", "Tab", "Shift+Tab", "Shift+Tab"]) {
        await p.page.keyboard.press(key);
        stops.push(await p.page.evaluate(() => {
          const a = document.activeElement;
          const s = getComputedStyle(a);
          const ring = s.outlineStyle !== "none" || document.getElementById("row").matches(":focus-within");
          return `${a.id}${ring && a.getClientRects().length ? "" : " (unseen)"}`;
        }));
      }
      assert.deepEqual(stops, ["attachBtn", "sendBtn", "moreBtn", "settingsBtn", "ask", "settingsBtn", "moreBtn"]);
    } finally {
      await p.close();
    }
  });
});

describe("small boxes keep their content", { concurrency: 3 }, () => {
  test("the music card's times stay on one line up to 9:59:59", async () => {
    const p = await startedPage(suite, { media: { reducedMotion: "reduce" } });
    try {
      await p.page.keyboard.press("Escape");
      await p.waitView("hidden");
      const rows = [];
      for (const durMs of [3_600_000 * 10 - 1000, 732_000, 1000]) {
        await p.emit("corvane://media", { app: "Rhythmbox", title: "곡", artist: "가수", album: "앨범", playing: false, posMs: 0, durMs, at: 0, thumb: null });
        await p.page.evaluate(() => window.__corvanePage.isle.controller.showMusic());
        await p.page.waitForSelector("#isle .c.music .prog [data-left]");
        rows.push(await p.page.$eval("#isle [data-left]", (e) => ({
          text: e.textContent, lines: e.getClientRects().length, height: e.getBoundingClientRect().height,
          line: parseFloat(getComputedStyle(e).lineHeight) || 1.3 * parseFloat(getComputedStyle(e).fontSize),
        })));
      }
      for (const r of rows) assert.ok(r.lines === 1 && r.height < 1.5 * r.line, `"${r.text}" drawn ${r.height} px high`);
      assert.deepEqual(rows.map((r) => r.text), ["-599:59", "-12:12", "-0:01"]);
    } finally {
      await p.close();
    }
  });

  test("the Korean done line puts narrow blanks between its words; the tray button is in Korean", async () => {
    const p = await unfolded("dark");
    try {
      await p.page.evaluate(() => document.fonts.ready);
      assert.equal(await p.page.textContent("#moreLabel"), "작업 흐름");
      await ask(p, "2분 타이머 맞춰 줘");
      await agent(p, { t: "tool_start", id: "t1", label: "타이머", code: "set_timer(minutes: 2)" });
      await agent(p, { t: "tool_end", id: "t1", ok: true });
      await agent(p, { t: "text", delta: "2분 타이머 맞췄어요." });
      await agent(p, { t: "done" });
      await p.page.waitForSelector(".ticker.done");
      const blank = await p.page.$eval("#tickerText", (el) => {
        const range = document.createRange();
        range.setStart(el.firstChild, 2);
        range.setEnd(el.firstChild, 3);
        return { text: el.textContent, width: range.getBoundingClientRect().width, em: parseFloat(getComputedStyle(el).fontSize) };
      });
      assert.equal(blank.text, "2분 타이머 맞췄어요.");
      assert.ok(blank.width < 0.4 * blank.em, `blank ${blank.width} px at ${blank.em} px`);
      await p.page.evaluate(() => window.__corvanePage.bus.emit("click:data-lang", "en"));
      assert.equal(await p.page.textContent("#moreLabel"), "Trace");
    } finally {
      await p.close();
    }
  });
});

describe("the typing caret", { concurrency: 2 }, () => {
  // Each row: the answer so far, and the element whose end carries the caret.
  const cases = [
    ["two lists with a paragraph between", "- 하나\n- 둘\n\n그리고\n\n- 셋\n- 넷", "ul:last-child > li:last-child"],
    ["a list, then a paragraph being written", "- 하나\n- 둘\n\n이제 마지막 문단", "p:last-child"],
  ];
  for (const [name, text, where] of cases) {
    test(`one caret while an answer streams: ${name}`, async () => {
      const p = await unfolded("dark");
      try {
        await ask(p, "목록 보여 줘");
        await agent(p, { t: "text", delta: text });
        await p.page.clock.runFor(2000);
        // Typed out, the answer waits for more: any event of the running turn shows the caret.
        await agent(p, { t: "usage", status: { kind: "plan", pct: 10 } });
        const carets = () => p.page.$$eval("#chatPane .turn:last-child .a .caret", (els) =>
          els.map((e) => ({ in: e.parentElement.tagName + ":" + e.parentElement.textContent, last: e === e.parentElement.lastChild,
                            opacity: e.style.opacity || "1" })));
        const expected = await p.page.$eval(`#chatPane .turn:last-child .a > ${where}`, (e) => e.tagName + ":" + e.textContent);
        const before = await carets();
        assert.deepEqual(before.map(({ opacity, ...at }) => at), [{ in: expected, last: true }]);
        await p.page.clock.runFor(250);
        const after = await carets();
        assert.equal(after.length, 1);
        assert.notEqual(after[0].opacity, before[0].opacity, "the caret blinks");
        // The turn's end takes the caret away and leaves the markup the whole text gives.
        await agent(p, { t: "done" });
        await p.page.clock.runFor(1000);
        assert.deepEqual(await carets(), []);
        const markup = await p.page.$eval("#chatPane .turn:last-child .a", (e) => e.innerHTML);
        assert.equal(markup, renderMarkdownLite(text));
      } finally {
        await p.close();
      }
    });
  }
});
