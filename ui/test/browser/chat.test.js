import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { startSuite, startedPage, openPage } from "./harness.js";
import { renderMarkdownLite } from "../../src/chat/markdown.js";

let suite;
before(async () => {
  suite = await startSuite();
});
after(async () => {
  await suite?.close();
});

const noProvider = { provider: null, cc: "missing", codex: "missing", keyHint: null, active: "none" };

async function unfolded(options) {
  const p = await startedPage(suite, options);
  await p.emit("corvane://toggle");
  await p.waitView("home");
  return p;
}

async function ask(p, text) {
  const n = await p.mark();
  await p.page.fill("#ask", text);
  await p.page.press("#ask", "Enter");
  await p.page.waitForFunction((i) => window.__fake.calls.slice(i).some((c) => c.cmd === "ask"), n);
  return (await p.since(n)).find((c) => c.cmd === "ask");
}

const agent = (p, event) => p.emit("corvane://agent", event);

// Attaches a file as the folded island's file card does when the user asks from it.
const attach = (p, path) => p.page.evaluate((file) => {
  const { S, bus } = window.__corvanePage;
  S.file = { name: file.split(/[\\/]/).pop(), path: file };
  bus.emit("compose:sync");
}, path);
const lastTurn = (p, sel) => p.page.locator(`#chatPane .turn:last-child ${sel}`);

describe("a question", { concurrency: 3 }, () => {
  test("streams its answer with tool steps and two confirmations, then ends with usage and done", async () => {
    const p = await unfolded();
    try {
      const call = await ask(p, "  바탕화면 정리해 줘  ");
      assert.deepEqual(call.args, { text: "바탕화면 정리해 줘", screen: false, files: [], confirmOn: false, krwRate: 1400 });
      assert.equal(await p.page.inputValue("#ask"), "");
      assert.equal(await lastTurn(p, ".q").textContent(), "바탕화면 정리해 줘");
      assert.equal(await p.page.getAttribute("#center", "class"), "island thinking");

      await agent(p, { t: "tool_start", id: "f1", label: "파일 찾는 중", code: "find_files(query: \"*.tmp\")" });
      await agent(p, { t: "tool_end", id: "f1", ok: true });
      await agent(p, { t: "tool_start", id: "d1", label: "휴지통으로 보내는 중", code: "delete_path(path: \"a.tmp\")" });
      await agent(p, { t: "confirm", id: "d1", title: "이 파일을 휴지통으로 보낼까요?", detail: "/home/me/Desktop/a.tmp" });
      // A confirmation takes the island out of working mode and shows its two buttons.
      assert.equal(await p.page.getAttribute("#center", "data-mode"), "normal");
      assert.equal(await lastTurn(p, ".confirm strong").textContent(), "이 파일을 휴지통으로 보낼까요?");
      let n = await p.mark();
      await lastTurn(p, '.confirm [data-ok="1"]').click();
      assert.deepEqual((await p.since(n)).filter((c) => c.cmd === "answer_confirm").map((c) => c.args), [{ id: "d1", ok: true }]);
      // The box stays until its call ends.
      assert.equal(await lastTurn(p, ".confirm").count(), 1);
      await agent(p, { t: "tool_end", id: "d1", ok: true });
      assert.equal(await lastTurn(p, ".confirm").count(), 0);

      await agent(p, { t: "tool_start", id: "d2", label: "휴지통으로 보내는 중", code: "delete_path(path: \"b.tmp\")" });
      await agent(p, { t: "confirm", id: "d2", title: "이것도 보낼까요?", detail: "/home/me/Desktop/b.tmp" });
      n = await p.mark();
      await lastTurn(p, '.confirm [data-ok="0"]').click();
      assert.deepEqual((await p.since(n)).filter((c) => c.cmd === "answer_confirm").map((c) => c.args), [{ id: "d2", ok: false }]);
      await agent(p, { t: "tool_end", id: "d2", ok: false });

      for (const delta of ["**a.tmp**는 ", "보냈고 <b>b.tmp</b>는 두었어요.\n\n", "- 보낸 것: 1개\n", "- 둔 것: `1개`"]) {
        await agent(p, { t: "text", delta });
      }
      await agent(p, { t: "usage", status: { kind: "plan", pct: 64 } });
      await agent(p, { t: "done" });
      // The typewriter runs on timers, driven by the page clock.
      await p.page.clock.runFor(3000);

      const rows = await p.page.$$eval("#chatPane .turn:last-child .tools .tool", (els) =>
        els.map((e) => [e.dataset.id, e.dataset.state, e.querySelector(".st").textContent, e.getAttribute("aria-label")]));
      assert.deepEqual(rows, [
        ["f1", "ok", "ok", "파일 찾는 중"],
        ["d1", "ok", "ok", "휴지통으로 보내는 중"],
        ["d2", "fail", "fail", "휴지통으로 보내는 중"],
      ]);
      assert.equal(await lastTurn(p, ".tools .tool .c").last().textContent(), 'delete_path(path: "b.tmp")');
      assert.equal(await lastTurn(p, ".a").innerHTML(),
        "<p><strong>a.tmp</strong>는 보냈고 &lt;b&gt;b.tmp&lt;/b&gt;는 두었어요.</p><ul><li>보낸 것: 1개</li><li>둔 것: <code>1개</code></li></ul>");
      assert.equal(await p.page.getAttribute("#chatPane .turn:last-child", "class"), "turn acting");
      assert.equal(await p.page.textContent("#statusText"), "한도 64%");
      assert.equal(await p.page.evaluate(() => localStorage.getItem("corvane.plan.cc")), '{"kind":"plan","pct":64}');
      assert.equal(await p.page.getAttribute("#center", "class"), "island");
      assert.equal(await p.page.evaluate(() => window.__corvanePage.S.chat.busy), false);
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
    }
  });

  test("a short action ends in the done line, which folds the island and then closes the chat", async () => {
    const p = await unfolded();
    try {
      await ask(p, "메모장 켜 줘");
      await agent(p, { t: "tool_start", id: "a1", label: "메모장 여는 중", code: "open_app(name: \"메모장\")" });
      assert.equal(await p.page.getAttribute("#center", "data-mode"), "working");
      await agent(p, { t: "tool_end", id: "a1", ok: true });
      assert.equal(await p.page.getAttribute("#tickerSt", "class"), "st ok");
      await agent(p, { t: "text", delta: "메모장 열었어요" });
      await agent(p, { t: "done" });
      assert.equal(await p.page.getAttribute("#ticker", "class"), "ticker mono done");
      assert.equal(await p.page.textContent("#tickerText"), "메모장 열었어요");
      assert.equal(await p.page.getAttribute("#center", "data-mode"), "working");
      await p.page.clock.runFor(2399);
      assert.equal(await p.view(), "home");
      await p.page.clock.runFor(1);
      await p.waitView("hidden");
      assert.equal(await p.page.getAttribute("#center", "data-answer"), "open");
      await p.page.clock.runFor(600);
      assert.equal(await p.page.getAttribute("#center", "data-answer"), "closed");
      assert.equal(await p.page.getAttribute("#center", "data-mode"), "normal");
      assert.equal(await p.page.getAttribute("#ticker", "class"), "ticker mono");
    } finally {
      await p.close();
    }
  });

  test("the done line leaves an island folded and opened again before it ends open", async () => {
    const p = await unfolded();
    try {
      await ask(p, "붙여 넣어 줘");
      await agent(p, { t: "tool_start", id: "a1", label: "붙여넣는 중", code: "paste_text(text: \"글\")" });
      await agent(p, { t: "tool_end", id: "a1", ok: true });
      await agent(p, { t: "done" });
      assert.equal(await p.page.getAttribute("#ticker", "class"), "ticker mono done");
      await p.page.clock.runFor(1000);
      // The user folds the island and opens it again to ask something else.
      await p.emit("corvane://toggle");
      await p.waitView("hidden");
      await p.emit("corvane://toggle");
      await p.waitView("home");
      await p.page.clock.runFor(2000);
      assert.equal(await p.view(), "home", "the done line folded the island the user had just opened");
      assert.equal(await p.page.getAttribute("#ticker", "class"), "ticker mono");
    } finally {
      await p.close();
    }
  });

  test("many answers leave the page holding no more than the second did", async () => {
    const p = await unfolded();
    try {
      await p.emit("corvane://hover", true);
      const held = () => p.page.evaluate(() => ({
        elements: document.getElementsByTagName("*").length,
        turns: window.__corvanePage.S.chat.turns.length,
      }));
      let second;
      for (let n = 1; n <= 12; n++) {
        await ask(p, `질문 ${n}`);
        await agent(p, { t: "tool_start", id: `t${n}`, label: "찾는 중", code: `find_files(query: "${n}")` });
        await agent(p, { t: "confirm", id: `t${n}`, title: "할까요?", detail: `/tmp/${n}` });
        await agent(p, { t: "tool_end", id: `t${n}`, ok: true });
        await agent(p, { t: "text", delta: `**${n}번** 답이에요.\n\n- 하나: \`${n}\`\n- 둘\n` });
        await agent(p, { t: "done" });
        await p.page.clock.runFor(3000);
        if (n === 2) second = await held();
      }
      assert.deepEqual(await held(), second);
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
    }
  });

  // In the app, every answer typed by animation frames left the engine's web process some 0.4 MiB
  // bigger for good; the page's own moves step on timers instead (the memory bench measures it).
  test("an answer with tool rows, typed out open and drawn only once shown folded, asks the engine for no animation frame", async () => {
    const p = await unfolded();
    try {
      await p.emit("corvane://hover", true);
      await p.page.evaluate(() => {
        window.__frames = [];
        const request = window.requestAnimationFrame.bind(window);
        window.requestAnimationFrame = (fn) => {
          window.__frames.push(new Error().stack.split("\n").slice(1, 3).join(" ").trim());
          return request(fn);
        };
      });
      for (const folded of [false, true]) {
        await ask(p, folded ? "접힌 채로 정리해 줘" : "정리해 줘");
        if (folded) await p.emit("corvane://toggle");
        for (const id of ["r1", "r2"]) {
          await agent(p, { t: "tool_start", id, label: "읽는 중", code: `read_file(path: "/tmp/${id}.txt")` });
          await p.page.clock.runFor(120);
          await agent(p, { t: "tool_end", id, ok: true });
        }
        for (let i = 1; i <= 6; i++) {
          await agent(p, { t: "text", delta: `**${i}절** 답의 한 줄이에요 \`value_${i}\`.\n\n- 항목 ${i}\n\n` });
          await p.page.clock.runFor(40);
        }
        await agent(p, { t: "done" });
        await p.page.clock.runFor(3000);
        if (folded) {
          await p.page.waitForFunction(() => document.getElementById("isle").dataset.mode === "card");
          // Folded, no one sees the turn: nothing of it is drawn until it shows.
          assert.deepEqual(await p.page.evaluate(() => {
            const turn = document.querySelector("#chatPane .turn:last-child");
            return { rows: turn.querySelectorAll(".tool:not(.deeper)").length, answer: turn.querySelector(".a").childNodes.length };
          }), { rows: 0, answer: 0 }, "drawn in the folded island");
          await p.emit("corvane://toggle");
          await p.waitView("home");
          await p.page.clock.runFor(2000);
          assert.match(await lastTurn(p, ".a").textContent(), /항목 6$/);
          assert.equal(await lastTurn(p, ".tool:not(.deeper)").count(), 2);
        }
      }
      assert.equal(await p.page.evaluate(() => document.querySelector("#chatPane .turn:last-child").classList.contains("streaming")), false,
        "the answer was typed out");
      assert.deepEqual(await p.page.evaluate(() => [...new Set(window.__frames)]), [], "where the page asked for animation frames");
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
    }
  });

  // Every frame of a motion costs the app's web view a full repaint: a breath started again by
  // the answer's end kept it busy for ten seconds after each answer.
  test("an answer leaves no motion of its own running once its short entrances are over", async () => {
    const p = await unfolded();
    try {
      // The open layer's own breaths count from before the question once the engine has started
      // them (on a busy machine that can be a frame or two after the layer shows).
      await p.page.waitForFunction(() => document.getAnimations().every((a) => a.startTime !== null));
      const since = await p.page.evaluate(() => document.timeline.currentTime);
      await ask(p, "정리해 줘");
      await agent(p, { t: "tool_start", id: "r1", label: "읽는 중", code: 'read_file(path: "/tmp/r1.txt")' });
      await p.page.clock.runFor(120);
      await agent(p, { t: "tool_end", id: "r1", ok: true });
      for (let i = 1; i <= 4; i++) {
        await agent(p, { t: "text", delta: `**${i}절** 답의 한 줄이에요 \`value_${i}\`.\n\n- 항목 ${i}\n\n` });
        await p.page.clock.runFor(40);
      }
      await agent(p, { t: "done" });
      await p.page.clock.runFor(3000);
      // The entrances (a second at most) run on the engine's own time, not the page clock.
      const running = (t0) => document.getAnimations()
        .filter((a) => a.playState === "running" && a.startTime !== null && a.startTime >= t0)
        .map((a) => `${a.animationName ?? a.transitionProperty} on ${a.effect?.target?.className ?? "?"}${a.effect?.pseudoElement ?? ""}`);
      const over = await p.page.waitForFunction((t0) => !document.getAnimations()
        .some((a) => a.playState === "running" && a.startTime !== null && a.startTime >= t0), since, { timeout: 6000 })
        .then(() => true, () => false);
      assert.ok(over, `expected no motion started by the answer still running; running: ${JSON.stringify(await p.page.evaluate(running, since))}`);
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
    }
  });

  // WebKit draws a stepped motion only when it steps: each of these frames is a repaint of the
  // whole web view, some 20 ms of a CPU in the app.
  test("the motions that last (breaths, thinking, the working pill) repaint at most a dozen times a second", async () => {
    const rates = (p) => p.page.evaluate(() => document.getAnimations()
      .filter((a) => a instanceof CSSAnimation && a.playState === "running")
      .filter((a) => a.effect.getTiming().iterations === Infinity || a.effect.getTiming().duration * a.effect.getTiming().iterations >= 1000)
      .map((a) => {
        const { duration } = a.effect.getTiming();
        const frames = a.effect.getKeyframes();
        let most = 0;
        for (let i = 0; i + 1 < frames.length; i++) {
          const steps = /^steps\((\d+)/.exec(frames[i].easing);
          const span = (frames[i + 1].computedOffset - frames[i].computedOffset) * duration;
          most = Math.max(most, steps ? (1000 * Number(steps[1])) / span : Infinity);
        }
        return [a.animationName, most];
      }));
    const p = await unfolded();
    try {
      const seen = { open: await rates(p) };
      await ask(p, "정리해 줘");
      await agent(p, { t: "tool_start", id: "r1", label: "읽는 중", code: 'read_file(path: "/tmp/r1.txt")' });
      seen.thinking = await rates(p);
      await p.emit("corvane://toggle");
      await p.waitView("hidden");
      await agent(p, { t: "text", delta: "답의 첫 줄" });
      await p.page.waitForFunction(() => document.getElementById("isle").dataset.mode === "pill");
      seen.folded = await rates(p);
      for (const [when, list] of Object.entries(seen)) {
        assert.ok(list.length > 0, `expected some lasting motion ${when}`);
        for (const [name, rate] of list) assert.ok(rate <= 12, `${when}: ${name} repaints ${rate.toFixed(1)} times a second`);
      }
    } finally {
      await p.close();
    }
  });

  // Each step of any motion is a frame of the whole web view in the app, wherever it is: motions
  // that step out of step with each other add up their frames.
  test("the working pill's motions step together, at most three frames a second", async () => {
    const p = await unfolded();
    try {
      await ask(p, "정리해 줘");
      await p.emit("corvane://toggle");
      await p.waitView("hidden");
      await agent(p, { t: "text", delta: "답의 첫 줄" });
      await p.page.waitForFunction(() => document.getElementById("isle").dataset.kind === "working");
      await p.page.waitForFunction(() => document.getElementById("isle").getAnimations({ subtree: true }).every((a) => a.startTime !== null));
      // The instants at which any of the pill's lasting motions steps, over five seconds of it.
      const seen = await p.page.evaluate((windowMs) => {
        const pill = document.querySelector("#isle .isle-pill.working");
        const lasting = document.getAnimations().filter((a) => a instanceof CSSAnimation && a.playState === "running" &&
          pill.contains(a.effect.target) && a.effect.getTiming().iterations === Infinity);
        const from = Math.max(...lasting.map((a) => a.startTime + a.effect.getTiming().delay));
        const instants = new Set();
        for (const a of lasting) {
          const { duration, delay } = a.effect.getTiming();
          const frames = a.effect.getKeyframes();
          for (let k = 0; a.startTime + delay + k * duration < from + windowMs; k++) {
            for (let i = 0; i + 1 < frames.length; i++) {
              const steps = /^steps\((\d+)/.exec(frames[i].easing);
              if (!steps) return { names: [a.animationName], rate: Infinity };
              const span = (frames[i + 1].computedOffset - frames[i].computedOffset) * duration;
              const at = a.startTime + delay + k * duration + frames[i].computedOffset * duration;
              for (let j = 0; j < Number(steps[1]); j++) {
                const t = at + (j * span) / Number(steps[1]);
                if (t >= from && t < from + windowMs) instants.add(Math.round(t));
              }
            }
          }
        }
        return { names: lasting.map((a) => a.animationName), rate: (instants.size * 1000) / windowMs };
      }, 4800);
      assert.ok(seen.names.length >= 2, `expected the pill's glow and dots to move; saw ${JSON.stringify(seen.names)}`);
      assert.ok(seen.rate <= 3, `the pill's motions (${seen.names.join(", ")}) make ${seen.rate.toFixed(1)} frames a second`);
    } finally {
      await p.close();
    }
  });

  test("folded, the working mode and the ticker change at once: no transition, no reveal", async () => {
    const p = await unfolded();
    try {
      await ask(p, "정리해 줘");
      await p.emit("corvane://toggle");
      await p.waitView("hidden");
      // The fold's own motions end first.
      await p.page.waitForFunction(() => document.getAnimations()
        .every((a) => a.playState !== "running" || (a instanceof CSSAnimation && a.effect.getTiming().iterations === Infinity)));
      const code = 'read_file(path: "/tmp/r1.txt")';
      await agent(p, { t: "tool_start", id: "r1", label: "읽는 중", code });
      assert.equal(await p.page.getAttribute("#center", "data-mode"), "working");
      const moving = () => p.page.evaluate(() => document.getAnimations()
        .filter((a) => a instanceof CSSTransition && a.playState === "running")
        .map((a) => `${a.transitionProperty} on ${a.effect.target.id || a.effect.target.className}`));
      assert.deepEqual(await moving(), [], "easing in the folded island as its working mode came");
      assert.equal(await p.page.textContent("#tickerText"), code, "the ticker's text, set at once");
      await p.page.clock.runFor(1000);
      await agent(p, { t: "tool_end", id: "r1", ok: true });
      await agent(p, { t: "text", delta: "답이 길어져서 작업 모드를 벗어나는 첫 줄이에요. 그리고 조금 더 이어져요." });
      assert.equal(await p.page.getAttribute("#center", "data-mode"), "normal");
      assert.deepEqual(await moving(), [], "easing in the folded island as its working mode went");
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
    }
  });

  // Each step of the typing is a layout and a repaint of the whole web view in the app.
  test("an answer is typed in at most sixteen steps a second", async () => {
    const p = await unfolded();
    try {
      await ask(p, "정리해 줘");
      await p.page.evaluate(() => {
        window.__steps = [];
        const a = document.querySelector("#chatPane .turn:last-child .a");
        new MutationObserver(() => window.__steps.push(performance.now())).observe(a, { childList: true, subtree: true, characterData: true });
      });
      for (let i = 1; i <= 10; i++) {
        await agent(p, { t: "text", delta: `${i}절: 답의 한 줄이 이어져요, 조금 더 길게 써 봐요. ` });
        await p.page.clock.runFor(40);
      }
      await agent(p, { t: "done" });
      await p.page.clock.runFor(2000);
      const steps = await p.page.evaluate(() => window.__steps);
      assert.match(await lastTurn(p, ".a").textContent(), /10절/);
      const rate = ((steps.length - 1) * 1000) / (steps[steps.length - 1] - steps[0]);
      assert.ok(steps.length > 3 && rate <= 16, `${steps.length} steps, ${rate.toFixed(1)} a second`);
    } finally {
      await p.close();
    }
  });

  // Each change of the page is a frame of the whole web view in the app: the end mark's blink
  // takes its turn in the typing's steps while they run, and changes on its own only once the
  // typing has caught up.
  test("while an answer is typed, its end mark blinks in the typing's steps, and on its own once it has caught up", async () => {
    const p = await unfolded();
    try {
      await ask(p, "정리해 줘");
      await p.page.evaluate(() => {
        window.__batches = [];
        const a = document.querySelector("#chatPane .turn:last-child .a");
        const isMark = (r) => r.type === "attributes" && r.target.classList.contains("caret");
        new MutationObserver((records) => window.__batches.push({
          at: performance.now(),
          markOnly: records.every(isMark),
          looks: records.filter(isMark).map((r) => r.target.style.opacity),
        })).observe(a, { childList: true, subtree: true, characterData: true, attributes: true, attributeFilter: ["style"] });
      });
      for (let i = 1; i <= 12; i++) {
        await agent(p, { t: "text", delta: `${i}절: 답의 한 줄이 이어져요, 조금 더 길게 써 봐요.\n` });
        await p.page.clock.runFor(150);
      }
      await p.page.clock.runFor(2000);
      const batches = await p.page.evaluate(() => window.__batches.splice(0));
      const typed = batches.filter((b) => !b.markOnly);
      assert.match(await lastTurn(p, ".a").textContent(), /12절/);
      const lastTyped = typed[typed.length - 1].at;
      const ownWhileTyped = batches.filter((b) => b.markOnly && b.at < lastTyped).map((b) => Math.round(b.at));
      assert.deepEqual(ownWhileTyped, [], "the end mark changed in frames of its own while the answer was typed");
      const looksWhileTyped = new Set(typed.flatMap((b) => b.looks));
      assert.ok(looksWhileTyped.size >= 3, `expected the mark to blink while typed; its looks: ${[...looksWhileTyped]}`);
      // The turn goes on with nothing left to type (here a usage report): the mark blinks alone.
      await agent(p, { t: "usage", status: { kind: "none" } });
      await p.page.clock.runFor(3000);
      const ownAfter = (await p.page.evaluate(() => window.__batches)).filter((b) => b.markOnly).length;
      assert.ok(ownAfter >= 8, `expected the mark to blink on alone with nothing to type; it changed ${ownAfter} times in 3 s`);
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
    }
  });

  test("a refused question shows the back end's own words, and the next one goes out", async () => {
    const p = await unfolded();
    try {
      await p.page.evaluate(() => window.__fake.fail("ask", "아직 앞의 질문에 답하는 중이에요"));
      await ask(p, "하나 더");
      await p.page.waitForSelector("#chatPane .turn:last-child .foot .err");
      assert.equal(await lastTurn(p, ".foot .err").textContent(), "아직 앞의 질문에 답하는 중이에요");
      assert.equal(await p.page.evaluate(() => window.__corvanePage.S.chat.turns.at(-1).errorKind), "other");
      // A thrown error's "Error:" is not part of what the user reads.
      await p.page.evaluate(() => window.__fake.fail("ask", "Error: 파일을 못 읽었어요"));
      await ask(p, "다시");
      await p.page.waitForFunction(() => document.querySelector("#chatPane .turn:last-child .err")?.textContent === "파일을 못 읽었어요");
      await p.page.evaluate(() => window.__fake.fail("ask", null));
      const call = await ask(p, "이번엔 될까?");
      assert.equal(call.args.text, "이번엔 될까?");
    } finally {
      await p.close();
    }
  });

  test("after the chat resets, the next question stands alone; with a file the question names it", async () => {
    const p = await unfolded();
    try {
      await ask(p, "옛 질문");
      await agent(p, { t: "text", delta: "옛 답" });
      await agent(p, { t: "done" });
      // Ten minutes away resets the chat when the island comes back.
      await p.page.keyboard.press("Escape");
      await p.page.keyboard.press("Escape");
      await p.waitView("hidden");
      await p.page.clock.runFor(600_001);
      await p.emit("corvane://toggle");
      await p.waitView("home");
      await attach(p, "/home/me/보고서.hwp");
      const call = await ask(p, "");
      assert.deepEqual([call.args.text, call.args.files], ["이 파일 봐 줘", ["/home/me/보고서.hwp"]]);
      const qs = await p.page.$$eval("#chatPane .q", (els) => els.map((e) => e.textContent));
      assert.deepEqual(qs, ["이 파일 봐 줘\n(붙인 파일: 보고서.hwp)"]);
      assert.equal(await p.page.isHidden("#chip"), true);
      assert.equal(await lastTurn(p, ".a").textContent(), "");
    } finally {
      await p.close();
    }
  });

  test("continuing a work asks with its prompt; plan usage is kept per connection, API cost is not", async () => {
    const work = {
      title: "열섬 보고서", path: "/home/me/문서/열섬", days: 9, last: "9일 전",
      files: [{ name: "3장.docx", path: "a", when: "어제" }, { name: "표.xlsx", path: "b", when: "9일 전" }],
    };
    const p = await unfolded({
      replies: { scan_trace: [work], get_connection: { provider: "chatgpt", cc: "missing", codex: "plan", keyHint: null, active: "codex" } },
    });
    try {
      await p.page.click("#moreBtn");
      await p.page.clock.runFor(200);
      await p.page.waitForSelector('[data-continue="0"]');
      const n = await p.mark();
      await p.page.click('[data-continue="0"]');
      await p.page.waitForFunction((i) => window.__fake.calls.slice(i).some((c) => c.cmd === "ask"), n);
      const call = (await p.since(n)).find((c) => c.cmd === "ask");
      assert.equal(call.args.text,
        "\"열섬 보고서\" 작업을 이어서 하려고 해. 폴더: /home/me/문서/열섬\n최근 파일: 3장.docx (어제), 표.xlsx (9일 전)\n" +
        "마지막으로 고친 지 9일 됐어. 다음에 할 일을 같이 정리해 줘.");
      assert.deepEqual(await p.page.evaluate(() => window.__corvanePage.S.traceJob), { title: "열섬 보고서", path: "/home/me/문서/열섬" });
      await agent(p, { t: "usage", status: { kind: "plan", pct: 12, level: "ok" } });
      await agent(p, { t: "usage", status: { kind: "api", krw: 500 } });
      await agent(p, { t: "done" });
      assert.equal(await p.page.evaluate(() => localStorage.getItem("corvane.plan.codex")), '{"kind":"plan","pct":12,"level":"ok"}');
      assert.equal(await p.page.evaluate(() => localStorage.getItem("corvane.plan.cc")), null);
      assert.equal(await p.page.textContent("#statusText"), "이번 달 ₩500");
      assert.equal(await p.page.evaluate(() => window.__corvanePage.S.traceJob), null);
    } finally {
      await p.close();
    }
  });

  test("without a connection a question opens the chooser and keeps the typed text", async () => {
    const p = await openPage(suite, { clock: true, replies: { get_connection: noProvider } });
    try {
      await p.page.clock.runFor(900);
      await p.waitView("home");
      await p.page.waitForSelector("#chatPane .first-run");
      await p.page.keyboard.press("Escape");
      assert.equal(await p.page.getAttribute("#center", "data-answer"), "closed");
      await p.page.fill("#ask", "안녕");
      const n = await p.mark();
      await p.page.press("#ask", "Enter");
      await p.page.waitForSelector('#center[data-answer="open"] #chatPane .first-run');
      assert.equal(await p.page.inputValue("#ask"), "안녕");
      assert.deepEqual((await p.since(n)).filter((c) => c.cmd === "ask"), []);
    } finally {
      await p.close();
    }
  });
});

// The shortcut and a second launch give the window the keyboard before the page hears the toggle,
// and the ask box takes the focus a moment after the island shows (the page clock is paused here,
// so keys typed after the toggle come in that moment).
describe("keys typed as the island opens", { concurrency: 3 }, () => {
  async function typeKeys(p, keys) {
    for (const key of keys) {
      if (key === "\n") await p.page.keyboard.press("Enter");
      else await p.page.keyboard.type(key);
    }
  }

  const cases = [
    { name: "a whole question and its Enter before the toggle", before: "mem 14\n", after: "" },
    { name: "the first letters before the toggle, the rest and Enter after", before: "me", after: "m 14\n" },
    { name: "the letters before the toggle, the Enter after", before: "mem 14", after: "\n" },
    { name: "everything after the toggle, before the ask box has the focus", before: "", after: "mem 14\n" },
  ];
  for (const c of cases) {
    test(`${c.name}: the question is sent whole`, async () => {
      const p = await startedPage(suite);
      try {
        await p.emit("corvane://toggle");
        await p.waitView("home");
        await p.emit("corvane://toggle");
        await p.waitView("hidden");
        const n = await p.mark();
        await typeKeys(p, c.before);
        await p.emit("corvane://toggle");
        await p.waitView("home");
        await typeKeys(p, c.after);
        await p.page.waitForFunction((i) => window.__fake.calls.slice(i).some((x) => x.cmd === "ask"), n, { timeout: 5000 })
          .catch(async () => assert.fail(`no question sent; the ask box holds ${JSON.stringify(await p.page.inputValue("#ask"))}`));
        const call = (await p.since(n)).find((x) => x.cmd === "ask");
        assert.equal(call.args.text, "mem 14");
        assert.equal(await p.page.inputValue("#ask"), "");
      } finally {
        await p.close();
      }
    });
  }

  test("keys typed into the folded island long before it opens are not typed into it", async () => {
    const p = await startedPage(suite);
    try {
      await p.emit("corvane://toggle");
      await p.waitView("home");
      await p.emit("corvane://toggle");
      await p.waitView("hidden");
      const n = await p.mark();
      await typeKeys(p, "stray\n");
      await p.page.clock.runFor(5000);
      await p.emit("corvane://toggle");
      await p.waitView("home");
      await p.page.clock.runFor(100);
      assert.equal(await p.page.inputValue("#ask"), "");
      assert.deepEqual((await p.since(n)).filter((x) => x.cmd === "ask"), []);
    } finally {
      await p.close();
    }
  });
});

describe("compose bar and settings", { concurrency: 3 }, () => {
  test("the send button and placeholder follow the text and the attachment", async () => {
    const p = await unfolded();
    try {
      assert.equal(await p.page.isDisabled("#sendBtn"), true);
      await p.page.fill("#ask", "   ");
      assert.equal(await p.page.isDisabled("#sendBtn"), true);
      await attach(p, "C:\\Users\\me\\표.xlsx");
      await p.page.waitForSelector("#chip:not([hidden])");
      assert.equal(await p.page.textContent("#chipName"), "표.xlsx");
      assert.equal(await p.page.isDisabled("#sendBtn"), false);
      assert.equal(await p.page.getAttribute("#ask", "placeholder"), "이 파일에 대해 물어보세요");
      await p.page.click("#chipX");
      assert.equal(await p.page.isHidden("#chip"), true);
      assert.equal(await p.page.isDisabled("#sendBtn"), true);
      assert.equal(await p.page.evaluate(() => document.activeElement?.id), "ask");
    } finally {
      await p.close();
    }
  });

  test("the attach button takes the full path from the shell's dialog; no choice attaches nothing", async () => {
    const p = await unfolded();
    try {
      await p.page.evaluate(() => window.__fake.hold("pick_file"));
      await p.page.click("#attachBtn");
      await p.page.waitForFunction(() => window.__fake.held("pick_file") === 1);
      // A second press while the dialog is open opens no second one.
      await p.page.click("#attachBtn");
      await p.page.evaluate(() => window.__fake.settle("pick_file", 0, null));
      assert.equal(await p.page.isHidden("#chip"), true);
      assert.equal(await p.page.evaluate(() => window.__fake.held("pick_file")), 1);

      await p.page.click("#attachBtn");
      await p.page.waitForFunction(() => window.__fake.held("pick_file") === 2);
      await p.page.evaluate(() => window.__fake.settle("pick_file", 1, { name: "보고서.hwp", path: "/home/me/보고서.hwp" }));
      await p.page.waitForSelector("#chip:not([hidden])");
      assert.equal(await p.page.textContent("#chipName"), "보고서.hwp");
      await p.page.fill("#ask", "요약해 줘");
      const n = await p.mark();
      await p.page.press("#ask", "Enter");
      await p.page.waitForFunction(() => window.__fake.calls.some((c) => c.cmd === "ask"));
      const asked = (await p.since(n)).find((c) => c.cmd === "ask");
      assert.deepEqual(asked.args.files, ["/home/me/보고서.hwp"]);
    } finally {
      await p.close();
    }
  });

  test("the settings button keeps an open chat; the tray button closes the settings, then the drawer", async () => {
    const p = await unfolded();
    try {
      await ask(p, "질문");
      assert.equal(await p.page.getAttribute("#center", "data-answer"), "open");
      await p.page.click("#settingsBtn");
      await p.page.waitForSelector("#settingsPane:not([hidden]) .set-group");
      assert.equal(await p.page.getAttribute("#center", "data-tray"), "open");
      assert.equal(await p.page.getAttribute("#center", "data-answer"), "open");
      assert.equal(await p.page.$("#settingsPane [data-link^='https://corvane.kr/donate']") !== null, true);
      assert.equal(await p.page.$$eval("#settingsPane h3", (hs) => hs.map((h) => h.textContent).includes("업데이트")), false);
      await p.page.click("#moreBtn");
      assert.equal(await p.page.isHidden("#settingsPane"), true);
      assert.equal(await p.page.getAttribute("#center", "data-tray"), "open");
      await p.page.click("#moreBtn");
      assert.equal(await p.page.getAttribute("#center", "data-tray"), "closed");
    } finally {
      await p.close();
    }
  });

  test("switches: start at login waits for the shell; the confirmation setting goes with the next question", async () => {
    const p = await unfolded({ replies: { set_autostart: true } });
    try {
      await p.page.click("#settingsBtn");
      const autostart = '#settingsPane [data-toggle="autostart"]';
      await p.page.waitForSelector(autostart);
      await p.page.evaluate(() => window.__fake.fail("set_autostart", "설정을 못 바꿨어요: 읽기 전용"));
      let n = await p.mark();
      await p.page.click(autostart);
      await p.page.waitForFunction((i) => window.__fake.calls.slice(i).some((c) => c.args?.msg?.startsWith("같이 켜기 실패")), n);
      assert.equal(await p.page.getAttribute(autostart, "aria-checked"), "false");
      await p.page.evaluate(() => window.__fake.fail("set_autostart", null));
      n = await p.mark();
      await p.page.click(autostart);
      await p.page.waitForSelector(`${autostart}[aria-checked="true"]`);
      assert.deepEqual((await p.since(n)).find((c) => c.cmd === "set_autostart").args, { on: true });

      for (const [name, key] of [["confirm", "corvane.confirm2"], ["clip", "corvane.clip"]]) {
        await p.page.click(`#settingsPane [data-toggle="${name}"]`);
        assert.equal(await p.page.evaluate((k) => localStorage.getItem(k), key), name === "confirm" ? "1" : "0", name);
      }
      await p.page.fill("#krwRate", "1234");
      await p.page.dispatchEvent("#krwRate", "change");
      const call = await ask(p, "덮어써 줘");
      assert.deepEqual([call.args.confirmOn, call.args.krwRate], [true, 1234]);
    } finally {
      await p.close();
    }
  });
});

describe("preview mode", { concurrency: 3 }, () => {
  test("the scripted agent asks before deleting and answers the refusal", async () => {
    const p = await openPage(suite, { bridge: false, query: "?view=chat&confirm=1" });
    try {
      await p.page.waitForSelector('#chatPane .confirm [data-ok="0"]');
      assert.equal(await p.page.textContent("#chatPane .q"), "바탕화면 test.txt 지워 줘");
      await p.page.click('#chatPane .confirm [data-ok="0"]');
      await p.page.waitForFunction(() => document.querySelector("#chatPane .turn .a")?.textContent === "알겠어요, 안 지웠어요.");
      await p.page.waitForFunction(() => window.__corvanePage.S.chat.busy === false);
      assert.equal(await p.page.$("#chatPane .confirm"), null);
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
    }
  });
});

describe("the ticker with its reveals running", { concurrency: 2 }, () => {
  const LIST_DIR = 'list_dir(path: "/home/me/문서/프로젝트/보고서/2026년/3월", depth: 2, hidden: off)';
  const OPEN_APP = 'open_app(name: "메모장")';
  // Each row: the agent's events with the page time let pass between them, and what the ticker
  // shows 700 ms after the last, when every reveal has long ended.
  const cases = [
    ["a second call while the first is still revealed", [
      { t: "tool_start", id: "l1", label: "폴더 보는 중", code: LIST_DIR }, 100,
      { t: "tool_start", id: "o1", label: "앱 여는 중", code: OPEN_APP },
    ], OPEN_APP],
    ["the done line right after a call", [
      { t: "tool_start", id: "o1", label: "앱 여는 중", code: OPEN_APP }, 30,
      { t: "tool_end", id: "o1", ok: true }, { t: "text", delta: "열었어요" }, { t: "done" },
    ], "열었어요"],
  ];
  for (const [name, steps, shown] of cases) {
    test(name, async () => {
      const p = await unfolded();
      try {
        assert.equal(LIST_DIR.length, 70);
        await ask(p, "폴더 보고 메모장 열어 줘");
        for (const step of steps) {
          if (typeof step === "number") await p.page.clock.runFor(step);
          else await agent(p, step);
        }
        await p.page.clock.runFor(700);
        assert.equal(await p.page.textContent("#tickerText"), shown);
      } finally {
        await p.close();
      }
    });
  }
});

describe("long answers", { concurrency: 2 }, () => {
  // Sections of a heading line, a paragraph of three lines and a list of three items.
  const sections = (n, words) => Array.from({ length: n }, (_, i) =>
    `**${i + 1}절** 정리\n${Array.from({ length: 3 }, (_, j) => `${i + 1}-${j + 1} ${"가나다라 ".repeat(words)}끝.`).join("\n")}\n\n` +
    `${Array.from({ length: 3 }, (_, j) => `- 항목 ${i + 1}.${j + 1}: \`code_${j}\` ${"마바사 ".repeat(words)}`).join("\n")}\n\n`);

  // The markup of a whole answer drawn at once, as the page's parser makes it.
  const markupOf = (p, text) => p.page.evaluate((html) => {
    const d = document.createElement("div");
    d.innerHTML = html;
    return d.innerHTML;
  }, renderMarkdownLite(text));

  const answerHtml = (p) => p.page.$eval("#chatPane .turn:last-child .a", (a) => a.innerHTML);
  const typing = (p) => p.page.evaluate(() => document.querySelector("#chatPane .turn:last-child")?.classList.contains("streaming"));
  // Whether lines the typing leapt over wait to be filled in: their place is marked by a comment.
  const gapLeft = (p) => p.page.$eval("#chatPane .turn:last-child .a", (a) => [...a.childNodes].some((n) => n.nodeType === Node.COMMENT_NODE));

  async function typeOut(p) {
    for (let i = 0; i < 100 && ((await typing(p)) || (await gapLeft(p))); i++) await p.page.clock.runFor(500);
  }

  test("a long answer arriving at once types out drawing each line once, with the markup of drawing it whole", async () => {
    const p = await unfolded();
    try {
      await p.emit("corvane://hover", true);
      await ask(p, "길게 설명해 줘");
      // Counts the characters each step puts on the page.
      await p.page.evaluate(() => {
        window.__written = 0;
        const a = document.querySelector("#chatPane .turn:last-child .a");
        new MutationObserver((records) => {
          for (const r of records) for (const n of r.addedNodes) window.__written += n.textContent.length;
        }).observe(a, { childList: true, subtree: true });
      });
      const text = sections(60, 12).join("");
      await agent(p, { t: "text", delta: text });
      await typeOut(p);
      await agent(p, { t: "done" });
      const shown = await p.page.$eval("#chatPane .turn:last-child .a", (a) => a.textContent.length);
      const written = await p.page.evaluate(() => window.__written);
      // Drawing the whole prefix at every step writes the answer dozens of times over.
      assert.ok(written < 2 * shown, `${written} characters written for ${shown} shown`);
      assert.equal(await answerHtml(p), await markupOf(p, text));
    } finally {
      await p.close();
    }
  });

  test("a long line streamed in pieces is extended, not drawn again, and ends with the markup of drawing it whole", async () => {
    // Each row: the line's repeated words (marks pairing across any cut: a bold phrase with
    // inline code in it, and asterisks and backticks left open), and how many times. What follows
    // a mark still open is drawn again at each step until the mark pairs: the long bold phrase
    // stays open for some 400 characters.
    const cases = [
      ["plain", "가나다 The quick brown fox jumps over the lazy dog. ", 2000],
      ["marked", "단어 `value_1` 와 **굵은 말 `code` 안** 그리고 * 별 하나, ` 홀로 선 backtick 다음 `짝`. ", 1200],
      ["a bold phrase open for long", "**열림 " + "긴 문장이 이어져요. ".repeat(36) + "닫힘** 끝. ", 120],
      ["bullet", "- 항목: " + "`a` 그리고 **b** ".repeat(3000), 1],
    ];
    const p = await unfolded();
    try {
      await p.emit("corvane://hover", true);
      for (const [name, words, times] of cases) {
        await ask(p, "한 줄로 길게");
        await p.page.evaluate(() => {
          window.__written = 0;
          window.__first = null;
          const a = document.querySelector("#chatPane .turn:last-child .a");
          new MutationObserver((records) => {
            for (const r of records) for (const n of r.addedNodes) window.__written += n.textContent.length;
            // The line's first text, once much more follows it: a line extended keeps it to the end.
            if (!window.__first && a.textContent.length > 4000) {
              window.__first = document.createTreeWalker(a, NodeFilter.SHOW_TEXT).nextNode();
            }
          }).observe(a, { childList: true, subtree: true });
        });
        const text = words.repeat(times);
        const pieces = 40;
        const cut = Math.ceil(text.length / pieces);
        for (let i = 0; i < pieces; i++) {
          await agent(p, { t: "text", delta: text.slice(i * cut, (i + 1) * cut) });
          await p.page.clock.runFor(50);
        }
        await typeOut(p);
        await agent(p, { t: "done" });
        const shown = await p.page.$eval("#chatPane .turn:last-child .a", (a) => a.textContent.length);
        const written = await p.page.evaluate(() => window.__written);
        assert.ok(written < 2 * shown, `${name}: ${written} characters written for ${shown} shown`);
        assert.equal(await p.page.evaluate(() => window.__first?.isConnected), true, `${name}: the line's first text was drawn again`);
        assert.equal(await answerHtml(p), await markupOf(p, text), name);
      }
    } finally {
      await p.close();
    }
  });

  test("a very long line streamed in pieces writes only its last runs, and copies and reads as the one line it is", async () => {
    // Each row: the line, a paragraph's or a list item's.
    const sentence = (i) => `문장 ${i}는 \`value_${i}\` 와 **굵은 말** 을 담아요, the quick brown fox. `;
    const line = Array.from({ length: 400 }, (_, i) => sentence(i)).join("").trimEnd();
    const cases = [["a paragraph", `첫 줄\n${line}`, "p"], ["a list item", `- ${line}`, "li"],
      ["a line without spaces", "한글과English".repeat(2000), "p"]];
    const p = await unfolded();
    try {
      await p.emit("corvane://hover", true);
      for (const [name, text, block] of cases) {
        await ask(p, "한 줄로 길게");
        // Each step's changes, by the run they fall in: only the run being written when the step
        // began and the runs the step opens may change.
        await p.page.evaluate(() => {
          window.__strays = [];
          const a = document.querySelector("#chatPane .turn:last-child .a");
          let writing = null;
          new MutationObserver((records) => {
            const opened = new Set(records.flatMap((r) => [...r.addedNodes]).filter((n) => n.className === "run"));
            for (const r of records) {
              const run = (r.target.nodeType === Node.ELEMENT_NODE ? r.target : r.target.parentElement).closest(".run");
              if (run && run !== writing && !opened.has(run)) window.__strays.push(run.textContent.slice(0, 40));
              for (const n of r.removedNodes) if (n.className === "run") window.__strays.push(`removed ${n.textContent.slice(0, 40)}`);
            }
            const runs = a.querySelectorAll(".run");
            writing = runs[runs.length - 1] ?? null;
          }).observe(a, { childList: true, subtree: true, characterData: true });
        });
        const pieces = 60;
        const cut = Math.ceil(text.length / pieces);
        for (let i = 0; i < pieces; i++) {
          await agent(p, { t: "text", delta: text.slice(i * cut, (i + 1) * cut) });
          await p.page.clock.runFor(50);
        }
        await typeOut(p);
        await agent(p, { t: "done" });
        // What a selection of the line gives: its text as drawn, with no space or line break
        // between runs. (The island keeps a drag from selecting the answer; a selection made by
        // script shows what the engine makes of the runs all the same.)
        const shown = await p.page.$eval("#chatPane .turn:last-child .a", (a, sel) => {
          const el = a.querySelector(`${sel}:last-child`);
          a.style.userSelect = "text";
          const range = document.createRange();
          range.selectNodeContents(el);
          getSelection().removeAllRanges();
          getSelection().addRange(range);
          const drawn = [...el.childNodes].map((n) => (n.nodeName === "BR" ? "\n" : n.textContent)).join("");
          return { runs: el.querySelectorAll(":scope > .run").length, copied: getSelection().toString(), drawn };
        }, block);
        assert.ok(shown.runs >= text.length / 3000, `${name}: ${shown.runs} runs`);
        assert.deepEqual(await p.page.evaluate(() => window.__strays), [], `${name}: runs written again after they ended`);
        assert.ok(shown.drawn.length > text.length * 0.8, `${name}: ${shown.drawn.length} characters drawn`);
        assert.equal(shown.copied, shown.drawn, `${name}: the copied text`);
        assert.equal(await answerHtml(p), await markupOf(p, text), name);
        // Read out, the runs are the text of one paragraph or item, not groups of their own.
        const read = await p.page.locator(`#chatPane .turn:last-child .a ${block}:last-child`).ariaSnapshot();
        assert.ok(!/group|generic/.test(read), `${name}: read as ${read.slice(0, 200)}`);
      }
    } finally {
      await p.close();
    }
  });

  test("while the user types, a typing far behind waits for the keys, and a short one goes on", async () => {
    // Each row: the answer's length, and whether its typing waits while keys come.
    const cases = [[400_000, true], [3_000, false]];
    // Plain words, so that what is on screen counts as many characters as the text.
    const sentence = (i) => `문장 ${i}는 그냥 말을 담아요, the quick brown fox. `;
    const p = await unfolded();
    try {
      await p.emit("corvane://hover", true);
      for (const [size, waits] of cases) {
        await ask(p, "한 줄로 길게");
        const line = Array.from({ length: Math.ceil(size / 30) }, (_, i) => sentence(i)).join("").slice(0, size);
        await agent(p, { t: "text", delta: line });
        await p.page.clock.runFor(70);
        const shown = () => p.page.$eval("#chatPane .turn:last-child .a", (a) => a.textContent.length);
        const before = await shown();
        assert.ok(before > 0 && before < size, `${size}: ${before} characters typed before the keys`);
        await p.page.focus("#ask");
        await p.page.keyboard.type("next");
        const atKeys = await shown();
        await p.page.clock.runFor(300);
        const meanwhile = await shown();
        assert.equal(await p.page.inputValue("#ask"), "next", `${size}: the keys in the ask field`);
        if (waits) assert.equal(meanwhile, atKeys, `${size}: typed on while keys came`);
        else assert.ok(meanwhile > atKeys, `${size}: the short answer held up by the keys at ${atKeys} characters`);
        // Once the keys stop, the typing goes on to the end.
        await typeOut(p);
        assert.equal(await shown(), size, `${size}: typed to the end after the keys`);
        await agent(p, { t: "done" });
        await p.page.fill("#ask", "");
      }
    } finally {
      await p.close();
    }
  });

  test("the end of an answer is on screen within a second of its last piece, however long", async () => {
    // Each row: pieces, the milliseconds between them, and the characters of each.
    const cases = [[1, 0, 200_000], [2, 100, 100_000], [20, 50, 1000], [200, 5, 1000]];
    for (const [pieces, gapMs, size] of cases) {
      const p = await unfolded();
      try {
        await p.emit("corvane://hover", true);
        await ask(p, "길게 설명해 줘");
        const text = sections(Math.ceil((pieces * size) / 700), 12).join("").slice(0, pieces * size);
        for (let i = 0; i < pieces; i++) {
          await agent(p, { t: "text", delta: text.slice(i * size, (i + 1) * size) });
          if (gapMs) await p.page.clock.runFor(gapMs);
        }
        await p.page.clock.runFor(1000);
        const shown = await p.page.$eval("#chatPane .turn:last-child .a", (a) => a.textContent.length);
        assert.equal(await typing(p), false, `${pieces} × ${size}: still typing, ${shown} characters shown`);
        await typeOut(p);
        assert.equal(await answerHtml(p), await markupOf(p, text));
      } finally {
        await p.close();
      }
    }
  });

  test("answers streamed in pieces end with the markup of drawing them whole", async () => {
    // Lines that tempt a drawing split at any point: unclosed and crossing pairs, markers alone.
    const fixtures = [
      "**굵게** 와 `코드`\n- 하나\n- 둘\n\n끝 **열림\n닫힘**",
      "`a **b` c** d\n`x**y` z `w** v`\n-\n- \n-x\n1. 번호\n\n\n   - 들여쓴 항목\n• 점",
      "<b>태그</b> & \"따옴표\" 'x'\n  \n\t\n마지막 줄 ``\n```\n코드 블록```",
    ];
    let seed = 29;
    const random = () => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed / 2147483648;
    };
    const alphabet = ["a", "가", " ", "*", "**", "`", "-", "- ", "\n", "\n\n", "<", "&", "•"];
    for (let i = 0; i < 12; i++) {
      fixtures.push(Array.from({ length: 20 + Math.floor(random() * 80) }, () => alphabet[Math.floor(random() * alphabet.length)]).join(""));
    }
    const p = await unfolded();
    try {
      await p.emit("corvane://hover", true);
      for (const text of fixtures) {
        await ask(p, "다음");
        for (let at = 0; at < text.length;) {
          const next = Math.min(text.length, at + 1 + Math.floor(random() * 12));
          await agent(p, { t: "text", delta: text.slice(at, next) });
          if (random() < 0.5) await p.page.clock.runFor(Math.floor(random() * 100));
          at = next;
        }
        await typeOut(p);
        await agent(p, { t: "done" });
        assert.equal(await answerHtml(p), await markupOf(p, text), JSON.stringify(text));
      }
    } finally {
      await p.close();
    }
  });

  test("the answer takes no room until its first character, and none again when the answer begins anew", async () => {
    const p = await unfolded();
    try {
      await p.emit("corvane://hover", true);
      await ask(p, "설명해 줘");
      const shown = () => p.page.$eval("#chatPane .turn:last-child .a", (a) => getComputedStyle(a).display !== "none");
      assert.equal(await shown(), false, "an answer box before any text");
      await agent(p, { t: "text", delta: "첫 줄\n" });
      await typeOut(p);
      assert.equal(await shown(), true, "no answer box after the first line");
      await agent(p, { t: "escalated" });
      await typeOut(p);
      assert.equal(await shown(), false, "the first answer's box stayed after it began anew");
      await agent(p, { t: "text", delta: "- 다시" });
      await typeOut(p);
      assert.equal(await shown(), true, "no answer box for the new answer");
      assert.equal(await answerHtml(p), await markupOf(p, "- 다시"));
    } finally {
      await p.close();
    }
  });

  const pane = (p) => p.page.$eval("#chatPane", (e) => ({ top: e.scrollTop, gap: e.scrollHeight - e.scrollTop - e.clientHeight, height: e.scrollHeight }));

  test("a 30,000-character answer streamed in 35 sections ends with its end on screen", async () => {
    const p = await unfolded();
    try {
      await p.emit("corvane://hover", true);
      await ask(p, "아주 길게");
      const parts = sections(35, 40);
      assert.ok(parts.join("").length >= 30_000);
      for (const part of parts) {
        await agent(p, { t: "text", delta: part });
        await p.page.clock.runFor(100);
      }
      await agent(p, { t: "done" });
      await typeOut(p);
      const end = await pane(p);
      assert.ok(end.height > 5000, `${end.height} px of answer`);
      assert.ok(end.gap <= 1, `${end.gap} px of the answer below the pane`);
    } finally {
      await p.close();
    }
  });

  test("a huge piece shows its end first, then fills in what it leapt over without moving what the reader sees", async () => {
    // Each row: where the reader is while it fills in, the theme and the language.
    const cases = [["at the end", "dark", "ko"], ["a little above the end", "paper", "en"], ["back at the start", "paper", "ko"]];
    // The piece goes on with the list the head ended in, whose last item was still being written.
    const head = `${sections(6, 12).join("")}목록\n- 하나\n- 둘`;
    const piece = `의 끝\n- 셋\n\n${sections(260, 12).join("").trimEnd()}`;
    for (const [reader, theme, lang] of cases) {
      const what = `${reader}, ${theme}, ${lang}`;
      const p = await unfolded({ storage: { "corvane.theme": theme } });
      try {
        if (lang === "en") await p.page.evaluate(() => window.__corvanePage.bus.emit("click:data-lang", "en"));
        await p.emit("corvane://hover", true);
        await ask(p, "아주 길게");
        await agent(p, { t: "text", delta: head });
        await typeOut(p);
        if (reader === "back at the start") await p.page.$eval("#chatPane", (e) => { e.scrollTop = 0; });
        await agent(p, { t: "text", delta: piece });
        let ms = 0;
        for (; ms < 5000 && (await typing(p)); ms += 32) await p.page.clock.runFor(32);
        assert.ok(ms <= 1000, `${what}: the end typed ${ms} ms after it arrived`);
        const text = await p.page.$eval("#chatPane .turn:last-child .a", (a) => a.textContent);
        assert.ok(text.endsWith(piece.slice(-40)), `${what}: the answer ends with ${JSON.stringify(text.slice(-40))}`);
        assert.equal(await gapLeft(p), true, `${what}: nothing left to fill in once the end showed`);
        if (reader === "a little above the end") await p.page.$eval("#chatPane", (e) => { e.scrollTop -= 150; });
        // The answer slides in, and the island's drawer opens, on the engine's own time, which the
        // page clock does not hold: a measure taken before they end would count their last pixels.
        await p.page.evaluate(() => Promise.all(document.getAnimations()
          .filter((a) => a.effect?.getComputedTiming().endTime !== Infinity).map((a) => a.finished.catch(() => {}))));
        // Where the block the reader sees lies in the pane, and the pane's scroll place.
        const place = () => p.page.$eval("#chatPane", (pane, start) => {
          const a = pane.querySelector(".turn:last-child .a");
          const block = start ? a.firstElementChild : a.lastElementChild;
          return { at: block.getBoundingClientRect().top - pane.getBoundingClientRect().top, top: pane.scrollTop,
                   gap: pane.scrollHeight - pane.scrollTop - pane.clientHeight, height: pane.scrollHeight };
        }, reader === "back at the start");
        const seen = await place();
        let steps = 0;
        for (let i = 0; i < 300 && (await gapLeft(p)); i++) {
          await p.page.clock.runFor(16);
          const now = await place();
          if (now.height !== seen.height) steps += 1;
          assert.ok(Math.abs(now.at - seen.at) <= 1, `${what}: the block seen moved from ${seen.at} to ${now.at} px`);
          if (reader === "at the end") assert.ok(now.gap <= 1, `${what}: ${now.gap} px below the pane while it filled in`);
          if (reader === "back at the start") assert.equal(now.top, seen.top, `${what}: the pane scrolled`);
        }
        assert.equal(await gapLeft(p), false, `${what}: still filling in`);
        assert.ok(steps >= 2, `${what}: filled in ${steps} steps`);
        assert.equal(await answerHtml(p), await markupOf(p, head + piece), what);
      } finally {
        await p.close();
      }
    }
  });

  test("a reader who scrolls up while the answer streams stays there; back at the bottom, the pane follows", async () => {
    const p = await unfolded();
    try {
      await p.emit("corvane://hover", true);
      await ask(p, "아주 길게");
      const parts = sections(20, 20);
      for (const part of parts.slice(0, 8)) {
        await agent(p, { t: "text", delta: part });
        await p.page.clock.runFor(300);
      }
      const read = await p.page.$eval("#chatPane", (e) => {
        e.scrollTop = Math.max(0, e.scrollTop - 400);
        return e.scrollTop;
      });
      for (const part of parts.slice(8, 14)) {
        await agent(p, { t: "text", delta: part });
        await p.page.clock.runFor(300);
      }
      assert.equal((await pane(p)).top, read);
      await p.page.$eval("#chatPane", (e) => { e.scrollTop = e.scrollHeight; });
      for (const part of parts.slice(14)) {
        await agent(p, { t: "text", delta: part });
        await p.page.clock.runFor(300);
      }
      await agent(p, { t: "done" });
      await typeOut(p);
      assert.ok((await pane(p)).gap <= 1);
    } finally {
      await p.close();
    }
  });
});

describe("a provider pick", { concurrency: 2 }, () => {
  test("clears the old conversation from the screen at once", async () => {
    const chatgpt = { provider: "chatgpt", cc: "plan", codex: "plan", keyHint: null, active: "codex" };
    const p = await unfolded({ replies: { set_provider: chatgpt } });
    try {
      await ask(p, "옛 질문");
      await agent(p, { t: "text", delta: "옛 답" });
      await agent(p, { t: "done" });
      await p.page.click("#settingsBtn");
      await p.page.click('#settingsPane [data-conn="pick-chatgpt"]');
      await p.page.waitForFunction(() => window.__corvanePage.S.conn.provider === "chatgpt");
      assert.equal(await p.page.locator("#chatPane .turn").count(), 0);
      assert.equal(await p.page.textContent("#chatPane"), "");
    } finally {
      await p.close();
    }
  });
});
