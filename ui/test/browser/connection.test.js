import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { startSuite, openPage } from "./harness.js";

let suite;
before(async () => {
  suite = await startSuite();
});
after(async () => {
  await suite?.close();
});

const conn = (fields) => ({ provider: null, cc: "missing", codex: "missing", keyHint: null, active: "none", ...fields });

// A first start: no provider chosen, so the island opens with the chooser.
async function firstRun(replies = {}) {
  const p = await openPage(suite, { clock: true, replies: { get_connection: conn({}), ...replies } });
  await p.page.clock.runFor(900);
  await p.waitView("home");
  await p.page.waitForSelector("#chatPane .first-run");
  return p;
}

// Claude chosen but not signed in: the settings pane's connect button starts the sign-in poll.
async function signingIn(cc) {
  const state = conn({ provider: "claude", cc });
  const p = await openPage(suite, { clock: true, replies: { get_connection: state, recheck_cc: state } });
  await p.page.clock.runFor(900);
  await p.emit("corvane://toggle");
  await p.waitView("home");
  await p.page.clock.runFor(100); // the toggle's focus on the ask box lands first
  await p.page.click("#settingsBtn");
  await p.page.click('#settingsPane [data-conn="connect"]');
  await p.page.waitForSelector("#settingsPane .conn-btn[disabled]");
  return p;
}

const reply = (p, cmd, value) => p.page.evaluate(([c, v]) => window.__fake.reply(c, v), [cmd, value]);
const count = async (p, cmd, n = 0) => (await p.since(n)).filter((c) => c.cmd === cmd).length;
const message = (p) => p.page.textContent(".first-run .conn-msg");


// The island's opening and closing run on real time: its height is read once two looks 150 ms
// apart agree.
async function settledRow(page) {
  await page.evaluate(() => { window.__lastRowHeight = undefined; });
  await page.waitForFunction(() => {
    const h = document.getElementById("row").offsetHeight;
    const settled = window.__lastRowHeight === h;
    window.__lastRowHeight = h;
    return settled;
  }, null, { polling: 150 });
}
describe("connecting", { concurrency: 3 }, () => {
  // The start-up sign-in check waits on a slow agent: the status row says so, and a question
  // typed meanwhile goes to the back end (which holds it until the check answers) instead of
  // the chooser taking the pane without a word.
  for (const [provider, agent] of [["claude", "cc"], ["chatgpt", "codex"]]) {
    test(`${provider}: a question during a slow sign-in check is sent, and the status row tells the check runs`, async () => {
      const checking = conn({ provider, checking: { cc: agent === "cc", codex: agent === "codex" } });
      const p = await openPage(suite, { clock: true, replies: { get_connection: checking } });
      try {
        await p.page.clock.runFor(900);
        await p.waitView("capsule");
        assert.equal(await p.page.textContent("#statusText"), "로그인 확인하는 중");
        await p.emit("corvane://toggle");
        await p.waitView("home");
        await p.page.clock.runFor(100); // the toggle's focus on the ask box lands first
        await p.page.click("#settingsBtn");
        assert.equal(await p.page.textContent("#settingsPane .set-row:nth-child(2) .sub"), "로그인 확인하는 중…");
        await p.page.click("#settingsBtn");
        const n = await p.mark();
        await p.page.fill("#ask", "오늘 일정 알려 줘");
        await p.page.press("#ask", "Enter");
        await p.page.waitForFunction((i) => window.__fake.calls.slice(i).some((c) => c.cmd === "ask"), n);
        const sent = (await p.since(n)).find((c) => c.cmd === "ask");
        assert.equal(sent.args.text, "오늘 일정 알려 줘");
        assert.equal(await p.page.locator("#chatPane .first-run").count(), 0, "the chooser took the pane");

        await reply(p, "get_connection", conn({ provider, [agent]: "plan", active: agent, checking: { cc: false, codex: false } }));
        await p.emit("corvane://conn", null);
        await p.page.waitForFunction(() => document.getElementById("statusText").textContent === "한도 —");
      } finally {
        await p.close();
      }
    });
  }

  test("Claude: the sign-in window opens, the poll sees the plan and the chooser goes", async () => {
    const p = await firstRun({
      set_provider: conn({ provider: "claude", cc: "loggedout" }),
      recheck_cc: conn({ provider: "claude", cc: "loggedout" }),
    });
    try {
      const choice = await p.page.textContent('[data-conn="pick-claude"] .d');
      assert.equal(choice, "아직 안 깔려 있어요 · 누르면 설치부터 로그인까지 이어서 해요");
      const n = await p.mark();
      await p.page.click('[data-conn="pick-claude"]');
      await p.page.waitForFunction(() => document.querySelector(".first-run .conn-msg"));
      assert.equal(await message(p), "브라우저에서 Claude 계정으로 로그인해 주세요. 끝나면 저절로 연결돼요.");
      const sent = (await p.since(n)).filter((c) => !["log_ui", "set_hit_rect", "set_shown"].includes(c.cmd));
      assert.deepEqual(sent.map((c) => c.cmd), ["set_provider", "recheck_cc", "connect_cc"]);
      assert.deepEqual(sent[0].args, { provider: "claude" });

      await reply(p, "recheck_cc", conn({ provider: "claude", cc: "plan", active: "cc" }));
      await p.page.clock.runFor(4000);
      await p.page.waitForFunction(() => !document.querySelector("#chatPane .first-run"));
      assert.equal(await p.page.getAttribute("#center", "data-answer"), "closed");
      assert.equal(await p.page.textContent("#statusText"), "한도 —");
      // The poll has stopped.
      const m = await p.mark();
      await p.page.clock.runFor(12_000);
      assert.equal(await count(p, "recheck_cc", m), 0);
      assert.equal(await p.page.evaluate(() => document.activeElement?.id), "ask");
    } finally {
      await p.close();
    }
  });

  test("ChatGPT: installing Codex first; four minutes without a sign-in end the poll", async () => {
    const p = await firstRun({
      set_provider: conn({ provider: "chatgpt" }),
      recheck_codex: conn({ provider: "chatgpt" }),
    });
    try {
      const n = await p.mark();
      await p.page.click('[data-conn="pick-chatgpt"]');
      await p.page.waitForFunction(() => document.querySelector(".first-run .conn-msg"));
      assert.equal(await message(p), "새 창에서 Codex를 깔고 있어요. 다 깔리면 브라우저가 열리니 로그인만 해 주세요.");
      assert.equal(await count(p, "connect_codex", n), 1);
      await p.page.clock.runFor(236_000);
      assert.equal(await message(p), "새 창에서 Codex를 깔고 있어요. 다 깔리면 브라우저가 열리니 로그인만 해 주세요.");
      await p.page.clock.runFor(8000);
      await p.page.waitForFunction(() => document.querySelector(".first-run .conn-msg")?.textContent.startsWith("아직 로그인이"));
      assert.equal(await message(p), "아직 로그인이 안 됐어요. 다시 [연결하기]를 눌러 주세요.");
      assert.equal(await count(p, "recheck_codex", n), 1 + 61);
      const m = await p.mark();
      await p.page.clock.runFor(8000);
      assert.equal(await count(p, "recheck_codex", m), 0);
      // The settings show the two buttons again.
      await p.page.click("#settingsBtn");
      await p.page.waitForSelector('#settingsPane [data-conn="connect"]');
      assert.equal(await p.page.textContent('#settingsPane [aria-pressed="true"][data-conn]'), "ChatGPT");
    } finally {
      await p.close();
    }
  });

  test("API key: the settings open at the key field; a refused key stays typed, a good one connects", async () => {
    const p = await firstRun({ set_provider: conn({ provider: "apikey" }) });
    try {
      await p.page.click('[data-conn="pick-apikey"]');
      await p.page.waitForSelector("#settingsPane:not([hidden]) #apiKey");
      assert.equal(await p.page.getAttribute("#center", "data-answer"), "closed");
      await p.page.clock.runFor(60);
      assert.equal(await p.page.evaluate(() => document.activeElement?.id), "apiKey");
      // Nothing to save: nothing is sent.
      let n = await p.mark();
      await p.page.press("#apiKey", "Enter");
      assert.equal(await count(p, "set_api_key", n), 0);

      await p.page.evaluate(() => window.__fake.fail("set_api_key", "Error: 키 모양이 맞지 않아요"));
      await p.page.keyboard.type("sk-ant-short");
      n = await p.mark();
      await p.page.press("#apiKey", "Enter");
      await p.page.waitForSelector("#settingsPane .conn-msg");
      assert.equal(await p.page.textContent("#settingsPane .conn-msg"), "키 모양이 맞지 않아요");
      assert.deepEqual((await p.since(n)).find((c) => c.cmd === "set_api_key").args, { key: "sk-ant-short" });
      assert.equal(await p.page.inputValue("#apiKey"), "sk-ant-short");

      await p.page.evaluate(() => window.__fake.fail("set_api_key", null));
      await reply(p, "set_api_key", conn({ provider: "apikey", keyHint: "sk-ant…", active: "api", monthKrw: 1234.4 }));
      await p.page.click('#settingsPane [data-conn="save"]');
      await p.page.waitForFunction(() => document.querySelector("#settingsPane .conn-msg")?.textContent === "API 키 연결 완료됐어요.");
      assert.equal(await p.page.$("#apiKey"), null);
      assert.equal(await p.page.textContent("#statusText"), "이번 달 ₩1,234");
      assert.match(await p.page.textContent("#settingsPane .set-card"), /sk-ant…/);
    } finally {
      await p.close();
    }
  });

  test("a key typed while a poll tick redraws the pane keeps its focus and text", async () => {
    const p = await signingIn("loggedout");
    try {
      await p.page.click("#apiKey");
      await p.page.keyboard.type("sk-ant-api03-abc");
      await p.page.keyboard.press("ArrowLeft");
      const n = await p.mark();
      await p.page.clock.runFor(4000);
      await p.page.waitForFunction((i) => window.__fake.calls.slice(i).some((c) => c.cmd === "recheck_cc"), n);
      await p.page.keyboard.type("Z");
      assert.equal(await p.page.evaluate(() => document.activeElement?.id), "apiKey");
      assert.equal(await p.page.inputValue("#apiKey"), "sk-ant-api03-abZc");
    } finally {
      await p.close();
    }
  });

  test("the sign-in poll sends no re-check while the last one is unanswered, and goes on after its answer", async () => {
    const p = await signingIn("missing");
    try {
      await p.page.evaluate(() => window.__fake.hold("recheck_cc"));
      await p.page.clock.runFor(12_000);
      await p.page.waitForFunction(() => window.__fake.held("recheck_cc") === 1);
      await p.page.clock.runFor(10);
      assert.equal(await p.page.evaluate(() => window.__fake.held("recheck_cc")), 1);
      await p.page.evaluate((c) => window.__fake.settle("recheck_cc", 0, c), conn({ provider: "claude", cc: "loggedout" }));
      await p.page.waitForFunction(() => window.__corvanePage.S.conn.cc === "loggedout");
      await p.page.clock.runFor(4000);
      await p.page.waitForFunction(() => window.__fake.held("recheck_cc") === 2);
    } finally {
      await p.close();
    }
  });

  test("the status line shows the connection's remembered plan use until it is stale", async () => {
    const cases = [
      ["remembered use", { kind: "plan", pct: 40, level: "warn" }, "한도 40%", "status mono warn"],
      ["used up, reset still ahead", { kind: "plan", level: "out", resetsAt: 4_000_000_000 }, /^한도 다 씀 · \d\d:\d\d 풀림$/, "status mono warn"],
      ["used up, reset passed", { kind: "plan", level: "out", resetsAt: 1 }, "한도 —", "status mono"],
      ["not JSON", "{", "한도 —", "status mono"],
    ];
    for (const [name, stored, text, cls] of cases) {
      const raw = typeof stored === "string" ? stored : JSON.stringify(stored);
      const p = await openPage(suite, { storage: { "corvane.plan.cc": raw } });
      try {
        await p.page.waitForFunction(() => window.__fake.calls.some((c) => c.cmd === "get_connection"));
        await p.page.waitForFunction(() => document.getElementById("statusText").textContent !== "연결 필요");
        const shown = await p.page.textContent("#statusText");
        if (text instanceof RegExp) assert.match(shown, text, name);
        else assert.equal(shown, text, name);
        assert.equal(await p.page.getAttribute("#statusText", "class"), cls, name);
      } finally {
        await p.close();
      }
    }
  });
});

describe("the first-run chooser", { concurrency: 3 }, () => {
  test("a saved provider the host names only after the first pause starts folded, never with the chooser", async () => {
    const p = await openPage(suite, { clock: true, replies: { heldFromStart: ["get_connection"] } });
    try {
      await p.page.clock.runFor(5000);
      assert.equal(await p.view(), "hidden", "the page chose its first view before it knew the connection");
      await p.page.evaluate((c) => window.__fake.settle("get_connection", 0, c), conn({ provider: "claude", cc: "plan", active: "cc" }));
      await p.waitView("capsule");
      assert.equal(await p.page.$("#chatPane .first-run"), null);
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
    }
  });

  // Each row: the command that fails, its text, and the message shown under the choices.
  const failures = [
    ["connect_cc", "터미널 창을 열지 못했어요", "터미널 창을 열지 못했어요"],
    ["set_provider", "Error: 설정을 저장하지 못했어요", "설정을 저장하지 못했어요"],
  ];
  for (const [cmd, text, shown] of failures) {
    test(`a failing ${cmd} is told on the chooser, which can be used again`, async () => {
      const loggedOut = conn({ provider: "claude", cc: "loggedout" });
      const p = await firstRun({ set_provider: loggedOut, recheck_cc: loggedOut });
      try {
        await p.page.evaluate(([c, t]) => window.__fake.fail(c, t), [cmd, text]);
        await p.page.click('[data-conn="pick-claude"]');
        await p.page.waitForSelector(".first-run .conn-msg");
        assert.equal(await message(p), shown);
        assert.equal(await p.page.isDisabled('[data-conn="pick-claude"]'), false);
        assert.equal(await p.page.getAttribute('[data-conn="pick-claude"]', "aria-busy"), "false");
      } finally {
        await p.close();
      }
    });
  }

  test("a sign-in check too slow to answer opens no sign-in window, and its re-checks never overlap", async () => {
    const checking = conn({ provider: "claude", cc: "unknown" });
    const p = await firstRun({ set_provider: checking, recheck_cc: checking });
    try {
      const n = await p.mark();
      await p.page.click('[data-conn="pick-claude"]');
      await p.page.waitForSelector(".first-run .conn-msg");
      assert.equal(await message(p), "Claude Code가 늦게 답해서 로그인을 아직 확인하는 중이에요");
      // The next re-check takes as long as the status command: later ticks send none meanwhile.
      await p.page.evaluate(() => window.__fake.hold("recheck_cc"));
      await p.page.clock.runFor(4000);
      await p.page.waitForFunction(() => window.__fake.held("recheck_cc") === 1);
      await p.page.clock.runFor(16_000);
      assert.equal(await p.page.evaluate(() => window.__fake.held("recheck_cc")), 1);
      await p.page.evaluate((c) => window.__fake.settle("recheck_cc", 0, c), conn({ provider: "claude", cc: "plan", active: "cc" }));
      await p.page.waitForFunction(() => !document.querySelector("#chatPane .first-run"));
      assert.equal(await count(p, "connect_cc", n), 0);
      // The poll has stopped.
      const m = await p.mark();
      await p.page.clock.runFor(12_000);
      assert.equal(await count(p, "recheck_cc", m), 0);
    } finally {
      await p.close();
    }
  });

  // Signed in in the window, but the status command is slow: a poll that ends without its answer
  // says the check could not be finished and offers to check again, never that nobody signed in.
  test("a sign-in check still unanswered when the poll ends is told as unfinished, and can be checked again", async () => {
    const loggedOut = conn({ provider: "claude", cc: "loggedout" });
    const p = await firstRun({ set_provider: loggedOut, recheck_cc: loggedOut });
    try {
      await p.page.click('[data-conn="pick-claude"]');
      await p.page.waitForFunction(() => document.querySelector(".first-run .conn-msg")?.textContent.startsWith("브라우저에서"));
      await reply(p, "recheck_cc", conn({ provider: "claude", cc: "unknown" }));
      await p.page.clock.runFor(244_000);
      await p.page.waitForFunction(() => !document.querySelector(".first-run .conn-msg")?.textContent.startsWith("브라우저에서"));
      assert.equal(await message(p), "Claude Code가 끝내 답하지 않아서 로그인을 확인하지 못했어요. [다시 확인]을 눌러 주세요.");
      const m = await p.mark();
      await p.page.clock.runFor(8000);
      assert.equal(await count(p, "recheck_cc", m), 0, "the poll has ended");

      await reply(p, "recheck_cc", conn({ provider: "claude", cc: "plan", active: "cc" }));
      await p.page.click('.first-run .conn-msg + [data-conn="pick-claude"]');
      await p.page.waitForFunction(() => !document.querySelector("#chatPane .first-run"));
      assert.equal(await count(p, "connect_cc", m), 0, "no second sign-in window for a signed-in user");
    } finally {
      await p.close();
    }
  });

  test("while a picked plan's sign-in is checked, the choice says so and takes no second click", async () => {
    const signedIn = conn({ provider: "claude", cc: "plan", active: "cc" });
    const p = await firstRun({ set_provider: signedIn });
    try {
      await p.page.evaluate(() => window.__fake.hold("recheck_cc"));
      await p.page.click('[data-conn="pick-claude"]');
      await p.page.waitForFunction(() => window.__fake.held("recheck_cc") === 1);
      assert.equal(await p.page.textContent('[data-conn="pick-claude"] .d'), "로그인 확인하는 중…");
      assert.equal(await p.page.getAttribute('[data-conn="pick-claude"]', "aria-busy"), "true");
      assert.equal(await p.page.isDisabled('[data-conn="pick-chatgpt"]'), true);
      await p.page.evaluate((c) => window.__fake.settle("recheck_cc", 0, c), signedIn);
      await p.page.waitForFunction(() => !document.querySelector("#chatPane .first-run"));
    } finally {
      await p.close();
    }
  });

  test("a shortcut the desktop binds after the page asked replaces the advice to bind one, and back", async () => {
    const advice = "데스크톱의 키보드 설정에서 corvane 명령에 키를 지정하면 그 키로 열고 닫아요";
    const p = await firstRun({ get_shortcut: "" });
    const bind = (shown) => p.page.waitForSelector(`#chatPane .first-run .shortcut-bind${shown ? ":not([hidden])" : "[hidden]"}`,
      { state: "attached" });
    const settingsShow = (text) => p.page.waitForFunction(
      (t) => !document.querySelector("#settingsPane").hidden && document.querySelector("#settingsPane").textContent.includes(t), text);
    try {
      await bind(true);
      assert.equal(await p.page.textContent("#chatPane .first-run .shortcut-bind"), advice);
      await p.emit("corvane://shortcut", "Ctrl+Alt+K");
      await bind(false);
      await p.page.click("#settingsBtn");
      await settingsShow("Ctrl+Alt+K");
      // The settings the user is reading stay in front while the label changes under them.
      await p.emit("corvane://shortcut", "");
      await settingsShow(advice);
      await bind(true);
    } finally {
      await p.close();
    }
  });

  test("an answer to the page's first question that comes after a newer label does not replace it", async () => {
    const p = await firstRun({ heldFromStart: ["get_shortcut"] });
    try {
      await p.emit("corvane://shortcut", "Ctrl+Alt+K");
      await p.page.evaluate(() => window.__fake.settle("get_shortcut", 0, ""));
      await p.page.click("#settingsBtn");
      await p.page.waitForFunction(() => !document.querySelector("#settingsPane").hidden);
      assert.match(await p.page.textContent("#settingsPane"), /Ctrl\+Alt\+K/);
      assert.ok(await p.page.$("#chatPane .first-run .shortcut-bind[hidden]"));
    } finally {
      await p.close();
    }
  });

  test("the chooser closing under a still pointer keeps the island until the pointer has left it", async () => {
    const signedIn = conn({ provider: "claude", cc: "plan", active: "cc" });
    const p = await firstRun({ set_provider: signedIn, recheck_cc: signedIn });
    try {
      const rect = async () => (await p.calls()).filter((c) => c.cmd === "set_hit_rect").pop().args.rect;
      const row = () => p.page.evaluate(() => document.getElementById("row").offsetHeight);
      await p.emit("corvane://hover", true);
      await settledRow(p.page);
      const open = { rect: await rect(), height: await row() };
      await p.page.click('[data-conn="pick-claude"]');
      await p.page.waitForFunction(() => !document.querySelector("#chatPane .first-run"));
      // The closing starts on the page's clock once the pick has settled, which on a loaded
      // machine can come after a single step of the clock: step it until the island shrinks.
      const until = Date.now() + 60000; // as long as the suite waits for anything
      while ((await row()) >= open.height / 2) {
        assert.ok(Date.now() < until, "the island never shrank to its ask bar");
        await p.page.clock.runFor(100);
        await new Promise((done) => setTimeout(done, 50));
      }
      await settledRow(p.page);
      // The island has shrunk to its ask bar; the rectangle still holds where the pointer is.
      assert.ok((await rect()).h >= open.rect.h, JSON.stringify([await rect(), open.rect]));
      await p.page.clock.runFor(5000);
      assert.equal(await p.view(), "home");

      await p.emit("corvane://hover", false);
      const shrunk = await rect();
      assert.equal(shrunk.h, (await row()) + 8);
      await p.page.clock.runFor(1799);
      assert.equal(await p.view(), "home");
      await p.page.clock.runFor(1);
      await p.waitView("hidden");
    } finally {
      await p.close();
    }
  });
});
