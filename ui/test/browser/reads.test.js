// What the user reads: while a turn waits on them or on the agent, and after it (Escape on a waiting
// confirmation, a question sent while a turn still runs, a turn that ends out of sight), and a
// status notice, whole. Screenshots in both themes and languages go to artifacts/ to be looked at.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { startSuite, startedPage } from "./harness.js";

let suite;
let tables;
before(async () => {
  // The page's own texts, as the build makes them for this system.
  globalThis.__CORVANE_PLATFORM__ = "linux";
  ({ tables } = await import("../../src/core/texts.js"));
  suite = await startSuite();
});
after(async () => {
  await suite?.close();
});

const artifacts = process.env.CORVANE_ARTIFACTS ?? fileURLToPath(new URL("../../../artifacts/", import.meta.url));
mkdirSync(artifacts, { recursive: true });

async function unfolded({ theme = "dark", lang = "ko" } = {}) {
  const p = await startedPage(suite, { storage: { "corvane.theme": theme, "corvane.lang": lang } });
  await p.emit("corvane://toggle");
  await p.waitView("home");
  return p;
}

const agent = (p, event) => p.emit("corvane://agent", event);
const asks = async (p) => (await p.calls()).filter((c) => c.cmd === "ask").map((c) => c.args.text);
const refusals = async (p) => (await p.calls()).filter((c) => c.cmd === "answer_confirm").map((c) => c.args);
const answerState = (p) => p.page.getAttribute("#center", "data-answer");
const cardText = (p) => p.page.evaluate(() => {
  const card = document.querySelector("#isle:not([hidden]) .c.answer");
  return card ? card.querySelector(".prev").textContent : null;
});

async function typeAndEnter(p, text) {
  await p.page.fill("#ask", text);
  await p.page.press("#ask", "Enter");
}

// The page's part of the window, its motion run to its end.
async function shot(p, name) {
  await p.page.clock.runFor(1000);
  await p.page.screenshot({ path: path.join(artifacts, `page-${name}.png`), animations: "disabled", clip: { x: 240, y: 0, width: 700, height: 420 } });
}

describe("a confirmation and Escape", { concurrency: 2 }, () => {
  const cases = [["dark", "ko"], ["paper", "en"], ["paper", "ko"], ["dark", "en"]];
  for (const [theme, lang] of cases) {
    test(`${theme}, ${lang}: Escape refuses at once, a question sent meanwhile says why it waits, the end shows folded`, async () => {
      const p = await unfolded({ theme, lang });
      const t = (key) => tables[lang][key];
      try {
        await typeAndEnter(p, "바탕화면의 a.tmp 지워 줘");
        await p.page.waitForFunction(() => window.__fake.calls.some((c) => c.cmd === "ask"));
        await agent(p, { t: "tool_start", id: "d1", label: "휴지통으로 보내는 중", code: 'delete_path(path: "a.tmp")' });
        await agent(p, { t: "confirm", id: "d1", title: "Move this file to the Trash?", detail: "/home/me/Desktop/a.tmp" });
        await p.page.waitForSelector("#chatPane .confirm");

        await p.page.keyboard.press("Escape");
        assert.deepEqual(await refusals(p), [{ id: "d1", ok: false }], "Escape on the confirmation answered it");
        assert.equal(await answerState(p), "closed", "Escape still closes the pane");

        // The agent has not taken the refusal in yet: the question waits, and says on what.
        await typeAndEnter(p, "다른 질문");
        assert.deepEqual(await asks(p), ["바탕화면의 a.tmp 지워 줘"], "a second question went out while the first ran");
        assert.equal(await p.page.inputValue("#ask"), "다른 질문", "the held question left the ask box");
        assert.equal(await answerState(p), "open", "the pane did not open on the running turn");
        assert.equal(await p.page.textContent("#chatPane .foot .wait"), t("chat.waitConfirm"));
        await shot(p, `wait-confirm-${theme}-${lang}`);
        await agent(p, { t: "tool_end", id: "d1", ok: false });
        assert.equal(await p.page.textContent("#chatPane .foot .wait"), t("chat.waitTurn"));
        await p.page.click("#sendBtn");
        assert.equal((await asks(p)).length, 1, "the send button sent while the first ran");

        // The pane closed again, the turn ends out of sight; folding shows how it ended.
        await p.page.keyboard.press("Escape");
        assert.equal(await answerState(p), "closed");
        await agent(p, { t: "text", delta: "Nothing was deleted: a.tmp is still on the desktop." });
        await agent(p, { t: "done" });
        assert.equal(await p.page.locator("#chatPane .foot .wait").count(), 0, "the reason to wait stayed after the turn ended");
        await p.page.clock.runFor(2400);
        await p.page.keyboard.press("Escape");
        await p.waitView("hidden");
        await p.page.waitForSelector('#isle[data-kind="answer"]:not([hidden])');
        assert.equal(await cardText(p), "Nothing was deleted: a.tmp is still on the desktop.");
        await shot(p, `ended-folded-${theme}-${lang}`);
        assert.equal((await refusals(p)).length, 1, "a later Escape answered again");

        // Unfolded, the kept question goes out.
        await p.emit("corvane://toggle");
        await p.waitView("home");
        await p.page.press("#ask", "Enter");
        assert.deepEqual(await asks(p), ["바탕화면의 a.tmp 지워 줘", "다른 질문"]);
        assert.deepEqual(p.errors, []);
      } finally {
        await p.close();
      }
    });
  }

  test("a confirmation that comes while folded: its own pill over any card, opened with its box, Escape caught folded says no", async () => {
    const p = await unfolded();
    const pill = () => p.page.evaluate(() => {
      const isle = document.querySelector("#isle:not([hidden])");
      return isle ? `${isle.dataset.kind}: ${isle.querySelector(".pill-t")?.textContent ?? ""}` : "nothing";
    });
    const lastShown = async () => (await p.calls()).filter((c) => c.cmd === "set_shown").at(-1).args;
    try {
      await typeAndEnter(p, "바탕화면의 a.tmp 지워 줘");
      await p.page.keyboard.press("Escape"); // the pane closes; nothing waits yet
      await p.emit("corvane://toggle");
      await p.waitView("hidden");
      await agent(p, { t: "tool_start", id: "d1", label: "명령 실행 중", code: 'run_command(command: "rm -f a.tmp")' });
      assert.equal(await pill(p), `working: ${tables.ko["isle.writing"]}`);
      await agent(p, { t: "confirm", id: "d1", title: "지우거나 제거하는 명령이에요. 실행할까요?", detail: "rm -f a.tmp" });
      assert.equal(await pill(p), `asking: ${tables.ko["isle.asking"]}`, "the folded island hid the waiting confirmation");
      assert.deepEqual(await lastShown(), { shown: true, folded: true, asking: true });
      // Where the desktop lets no one catch Escape for it, the pill says to press it instead.
      await p.emit("corvane://escape_held", false);
      assert.equal(await pill(p), `asking: ${tables.ko["isle.askingPress"]}`, "the pill kept promising Escape");
      await p.emit("corvane://escape_held", true);
      assert.equal(await pill(p), `asking: ${tables.ko["isle.asking"]}`);
      // A card that comes meanwhile waits behind it, and so does a status flash.
      await p.emit("corvane://clip", "copied words");
      await p.emit("corvane://sys", { kind: "audio", name: "Headphones" });
      await p.emit("corvane://sys", { kind: "notice", ko: "알림 하나", en: "A notice" });
      assert.equal(await pill(p), `asking: ${tables.ko["isle.asking"]}`, "a card, flash or notice covered the confirmation");
      // Longer than the card's and the notice's times: both wait behind the pill, unread.
      await p.page.clock.runFor(9000);
      assert.equal(await pill(p), `asking: ${tables.ko["isle.asking"]}`);

      // Opened (the toggle here; a press on the pill alike), the box is there to answer.
      await p.emit("corvane://toggle");
      await p.waitView("home");
      assert.equal(await answerState(p), "open");
      await p.page.waitForSelector("#chatPane .turn:last-child .confirm");
      assert.ok(!("asking" in (await lastShown())), "the open island still asked for Escape");

      // Folded again: Escape, caught by the window layer, answers no and nothing else.
      await p.emit("corvane://toggle");
      await p.waitView("hidden");
      await p.emit("corvane://escape");
      assert.deepEqual(await refusals(p), [{ id: "d1", ok: false }]);
      assert.equal(await p.view(), "hidden");
      await agent(p, { t: "tool_end", id: "d1", ok: false });
      assert.equal(await pill(p), "clip: ", "the copied-text card did not come back once answered");
      // The notice waited unread behind the pill and the card.
      await p.page.click('#isle [data-isle="close"]');
      assert.equal(await pill(p), "sys: 알림 하나");
      assert.ok(!("asking" in (await lastShown())), "Escape was still asked for after the answer");
      await p.emit("corvane://escape");
      assert.equal((await refusals(p)).length, 1, "an Escape with nothing waiting answered again");
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
    }
  });

  test("every way a turn ends while folded shows as the folded island's card", async () => {
    // Each row: the turn's events and the card's text.
    const cases = [
      ["a done action", [
        { t: "tool_start", id: "a1", label: "앱 여는 중", code: 'open_app(name: "메모장")' }, { t: "tool_end", id: "a1", ok: true },
        { t: "text", delta: "메모장 열었어요" }, { t: "done" }], "메모장 열었어요"],
      ["a refusal with no words", [
        { t: "tool_start", id: "d1", label: "휴지통으로 보내는 중", code: 'delete_path(path: "a.tmp")' },
        { t: "confirm", id: "d1", title: "이 파일을 휴지통으로 보낼까요?", detail: "/tmp/a.tmp" },
        { t: "tool_end", id: "d1", ok: false }, { t: "done" }], "다 했어요"],
      ["an error", [{ t: "text", delta: "찾아보는" }, { t: "error", kind: "offline", text: "인터넷 연결이 끊겼어요" }], "인터넷 연결이 끊겼어요"],
      ["an answer", [{ t: "text", delta: "**답**은 이거예요.\n- 하나" }, { t: "done" }], "답은 이거예요. 하나"],
    ];
    const p = await unfolded();
    try {
      for (const [what, events, text] of cases) {
        await typeAndEnter(p, `질문: ${what}`);
        await p.emit("corvane://toggle");
        await p.waitView("hidden");
        for (const e of events) await agent(p, e);
        assert.equal(await cardText(p), text, what);
        await p.page.clock.runFor(3000);
        await p.emit("corvane://toggle");
        await p.waitView("home");
      }
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
    }
  });
});

describe("a status notice", { concurrency: 2 }, () => {
  // The notices a list file sends, as the back end words them: one set aside, one not saved.
  const setAside = {
    kind: "notice",
    ko: "reminders.json에서 읽지 못한 항목 1개를 빼고 나머지로 시작했어요. 원래 파일은 reminders.json.bad(으)로 남겨 두었어요",
    en: "Couldn't read 1 item in reminders.json; the rest are kept, and the original file is kept as reminders.json.bad",
  };
  const notSaved = {
    kind: "notice",
    ko: "todos.json에 저장하지 못했어요 (디스크에 남은 자리가 없어요: /home/me/.local/share/kr.corvane.app/todos.json.tmp 를 쓰다가 멈췄어요). 잠시 뒤 다시 저장해 볼게요",
    en: "Couldn't save todos.json (no space left on the device: writing /home/me/.local/share/kr.corvane.app/todos.json.tmp stopped after 4096 of 18112 bytes, and the file as it was is left in place); trying again shortly",
  };
  // The notice's text as drawn: its lines, and whether any of it is cut off.
  const drawn = (p) => p.page.evaluate(() => {
    const pill = document.querySelector("#isle:not([hidden]) .isle-pill.sys");
    const t = pill?.querySelector(".pill-t");
    if (!t) return null;
    const r = pill.getBoundingClientRect();
    return {
      text: t.textContent, lines: Math.round(t.getBoundingClientRect().height / parseFloat(getComputedStyle(t).lineHeight)),
      cut: t.scrollWidth > t.clientWidth + 1 || t.scrollHeight > t.clientHeight + 1, box: { left: r.left, right: r.right, bottom: r.bottom },
    };
  });
  const lastRect = async (p) => (await p.calls()).filter((c) => c.cmd === "set_hit_rect").pop().args.rect;
  const covers = (rect, box) => rect.x <= box.left && rect.x + rect.w >= box.right && rect.h >= box.bottom;

  for (const [theme, lang] of [["dark", "ko"], ["paper", "en"], ["paper", "ko"], ["dark", "en"]]) {
    test(`${theme}, ${lang}: a set-aside notice shows its whole sentence; a longer one shows all of it when pressed`, async () => {
      const p = await startedPage(suite, { media: { reducedMotion: "reduce" }, storage: { "corvane.theme": theme, "corvane.lang": lang } });
      try {
        await p.page.keyboard.press("Escape");
        await p.waitView("hidden");
        await p.emit("corvane://sys", setAside);
        let seen = await drawn(p);
        assert.equal(seen.text, setAside[lang]);
        assert.ok(!seen.cut && seen.lines <= 2, `${JSON.stringify(seen)}: the sentence is cut`);
        await p.page.screenshot({ path: path.join(artifacts, `page-notice-${theme}-${lang}.png`), clip: { x: 240, y: 0, width: 700, height: 120 } });

        await p.page.clock.runFor(8000);
        await p.emit("corvane://sys", notSaved);
        seen = await drawn(p);
        assert.equal(seen.lines, 2, `${JSON.stringify(seen)}: a long notice in more than two lines before it is pressed`);
        await p.page.clock.runFor(6000);
        await p.page.click("#isle .isle-pill.note");
        seen = await drawn(p);
        assert.ok(!seen.cut && seen.lines > 2, `${JSON.stringify(seen)}: the pressed notice is still cut`);
        assert.ok(covers(await lastRect(p), seen.box), "the window does not catch the pointer over the whole notice");
        await p.page.screenshot({ path: path.join(artifacts, `page-notice-whole-${theme}-${lang}.png`), clip: { x: 240, y: 0, width: 700, height: 160 } });
        // Pressed, it stays a whole notice's time from the press.
        await p.page.clock.runFor(7900);
        assert.equal((await drawn(p))?.text, notSaved[lang], "the pressed notice left before its time");
        await p.page.clock.runFor(200);
        assert.equal(await drawn(p), null);
        assert.deepEqual(p.errors, []);
      } finally {
        await p.close();
      }
    });
  }
});

describe("a large answer after a read one", { concurrency: 2 }, () => {
  // Sections of a heading line, a paragraph of three lines and a list of three items.
  const sections = (from, size) => {
    let text = "";
    for (let i = from; text.length < size; i++) {
      text += `**${i}절** 정리\n${[1, 2, 3].map((j) => `${i}-${j} ${"가나다라 ".repeat(12)}끝.`).join("\n")}\n\n` +
        `${[1, 2, 3].map((j) => `- 항목 ${i}.${j}: \`code_${j}\` ${"마바사 ".repeat(12)}`).join("\n")}\n\n`;
    }
    return text;
  };
  const pane = (p) => p.page.$eval("#chatPane", (e) => {
    const a = e.querySelector(".turn:last-child .a");
    return {
      top: e.scrollTop, gap: e.scrollHeight - e.scrollTop - e.clientHeight,
      // Whether the answer's last block is on screen.
      end: Boolean(a?.lastElementChild) && a.lastElementChild.getBoundingClientRect().top < e.getBoundingClientRect().bottom,
      filling: Boolean(a) && [...a.childNodes].some((n) => n.nodeType === Node.COMMENT_NODE),
      typing: e.querySelector(".turn:last-child")?.classList.contains("streaming") ?? false,
    };
  });

  for (const theme of ["dark", "paper"]) {
    test(`${theme}: a 60 KB answer in one piece, the previous one read to its middle, ends at its end`, async () => {
      const p = await unfolded({ theme });
      try {
        await p.emit("corvane://hover", true);
        await typeAndEnter(p, "짧게 설명해 줘");
        const small = sections(1, 3000);
        for (let i = 0; i < 20; i++) await agent(p, { t: "text", delta: small.slice(i * 150, (i + 1) * 150) });
        await agent(p, { t: "done" });
        await p.page.clock.runFor(3000);
        await p.page.$eval("#chatPane", (e) => { e.scrollTop = (e.scrollHeight - e.clientHeight) / 2; });

        await typeAndEnter(p, "아주 길게 설명해 줘");
        // The question's flight from the ask box is held where it starts, as on a machine busy
        // enough that the answer comes before it lands.
        const held = await p.page.evaluate(() => {
          const flights = document.getAnimations().filter((a) => a.animationName === "q-fly");
          for (const a of flights) {
            a.pause();
            a.currentTime = 0;
          }
          return flights.length;
        });
        assert.equal(held, 1, "the question did not fly in");
        const big = sections(1, 60_000);
        await agent(p, { t: "text", delta: big });
        await agent(p, { t: "done" });
        const seen = [];
        for (let i = 0; i < 400; i++) {
          await p.page.clock.runFor(32);
          const now = await pane(p);
          seen.push(now);
          if (!now.typing && !now.filling) break;
        }
        await p.page.evaluate(() => { for (const a of document.getAnimations()) if (a.animationName === "q-fly") a.finish(); });
        const last = await pane(p);
        const shownAt = seen.findIndex((s) => s.end);
        assert.ok(shownAt !== -1, `the answer's end never came on screen: ${JSON.stringify(seen.slice(-3))}`);
        const left = seen.slice(shownAt).find((s) => !s.end);
        assert.equal(left, undefined, `the pane left the answer's end once it showed: ${JSON.stringify(left)}`);
        assert.ok(last.end && last.gap <= 1 && last.top > 0, `the pane ended away from the answer's end: ${JSON.stringify(last)}`);
        assert.deepEqual(p.errors, []);
      } finally {
        await p.close();
      }
    });
  }
});
