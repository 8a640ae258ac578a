// The tray's tabs and row actions, a dropped file's way to the folded island, and preview mode.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { startSuite, startedPage, openPage } from "./harness.js";

let suite;
before(async () => {
  suite = await startSuite();
});
after(async () => {
  await suite?.close();
});

async function unfolded(options) {
  const p = await startedPage(suite, options);
  await p.emit("corvane://toggle");
  await p.waitView("home");
  return p;
}

async function openTray(p) {
  await p.page.click("#moreBtn");
  await p.page.clock.runFor(200); // the scan starts once the drawer has begun to open
}

const calls = async (p, n, cmd) => (await p.since(n)).filter((c) => c.cmd === cmd).map((c) => c.args);
const logged = async (p, n) => (await p.since(n)).filter((c) => c.cmd === "log_ui").map((c) => c.args.msg);
const texts = (p, sel) => p.page.$$eval(sel, (els) => els.map((e) => e.textContent));

const work = (i) => ({
  title: `작업 ${i}`, folder: `문서/작업 ${i}`, path: `/home/me/문서/작업 ${i}`, state: i === 1 ? "paused" : "active",
  status: i === 1 ? "9일 멈춤" : "진행 중", count: i + 1, days: i, last: "오늘 14:20",
  files: i === 3 ? [] : [{ name: `${i}장.docx`, path: `/home/me/문서/작업 ${i}/${i}장.docx`, when: "14:20" }],
});

describe("tray", { concurrency: 3 }, () => {
  test("works: four rows of six; titles and files open, a failure is only logged, continue asks for its own work", async () => {
    const p = await unfolded({ replies: { scan_trace: [1, 2, 3, 4, 5, 6].map(work) } });
    try {
      let n = await p.mark();
      await openTray(p);
      await p.page.waitForSelector("#works .wrow:not(.sk)");
      assert.equal((await calls(p, n, "scan_trace")).length, 1);
      assert.deepEqual(await texts(p, "#works .wtitle"), ["작업 1", "작업 2", "작업 3", "작업 4"]);
      assert.deepEqual(await texts(p, "#works .wmeta"), ["9일 멈춤 · 1장.docx · 파일 2", "진행 중 · 2장.docx · 파일 3", "진행 중 · 파일 4", "진행 중 · 4장.docx · 파일 5"]);
      assert.equal(await p.page.getAttribute("#works .wrow:nth-child(1)", "class"), "wrow paused");
      assert.equal(await p.page.getAttribute("#works .wtitle >> nth=0", "title"), "문서/작업 1 열기");

      n = await p.mark();
      await p.page.click("#works .wrow:nth-child(2) .wtitle");
      await p.page.click("#works .wrow:nth-child(2) .wfile");
      assert.deepEqual(await calls(p, n, "open_path"), [{ path: "/home/me/문서/작업 2" }, { path: "/home/me/문서/작업 2/2장.docx" }]);
      await p.page.evaluate(() => window.__fake.fail("open_path", "없는 폴더예요"));
      n = await p.mark();
      await p.page.click("#works .wrow:nth-child(1) .wtitle");
      await p.page.waitForFunction((i) => window.__fake.calls.slice(i).some((c) => c.cmd === "log_ui" && c.args.msg.startsWith("open_path")), n);
      assert.ok((await logged(p, n)).includes("open_path 실패: 없는 폴더예요"));

      n = await p.mark();
      await p.page.click('#works [data-continue="3"]');
      await p.page.waitForFunction((i) => window.__fake.calls.slice(i).some((c) => c.cmd === "ask"), n);
      assert.match((await calls(p, n, "ask"))[0].text, /^"작업 4" 작업을 이어서 하려고 해\. 폴더: \/home\/me\/문서\/작업 4\n/);
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
    }
  });

  test("to-dos: the tab is kept, rows sort open first, toggle and remove send their ids, the host's list redraws", async () => {
    const p = await unfolded();
    try {
      await p.emit("corvane://todos", [
        { id: "t1", text: "보고서 쓰기", done: false, createdMs: 1 },
        { id: "t3", text: "메일 보내기", done: true, createdMs: 3 },
        { id: "t2", text: "그래프 바꾸기", done: false, createdMs: 2 },
      ]);
      await openTray(p);
      assert.deepEqual(await texts(p, "#featTabs .feat-tab"), ["작업 흐름", "할 일2", "알림"]);
      assert.equal(await p.page.$$eval("#moreDots i", (d) => d.map((i) => i.className).join(",")), "");
      await p.page.click('[data-feat="todo"]');
      assert.equal(await p.page.evaluate(() => localStorage.getItem("corvane.feat")), "todo");
      assert.equal(await p.page.isHidden("#works"), true);
      assert.deepEqual(await texts(p, "#todoPane .name"), ["그래프 바꾸기", "보고서 쓰기", "메일 보내기"]);
      assert.equal(await p.page.getAttribute('[data-todo="t3"]', "aria-label"), "메일 보내기 끝남");

      let n = await p.mark();
      await p.page.click('[data-todo="t2"]');
      await p.page.hover("#todoPane .todo-row:nth-child(3)");
      await p.page.click('[data-todo-del="t3"]');
      assert.deepEqual((await p.since(n)).filter((c) => /_todo$/.test(c.cmd)).map((c) => [c.cmd, c.args]),
        [["toggle_todo", { id: "t2" }], ["remove_todo", { id: "t3" }]]);
      // Only the host's next list changes the rows.
      assert.equal(await p.page.getAttribute('[data-todo="t2"]', "aria-checked"), "false");
      await p.emit("corvane://todos", [{ id: "t2", text: "그래프 바꾸기", done: true, createdMs: 2 }]);
      assert.equal(await p.page.getAttribute('[data-todo="t2"]', "aria-checked"), "true");
      assert.deepEqual(await texts(p, "#featTabs .feat-tab"), ["작업 흐름", "할 일", "알림"]);

      await p.page.evaluate(() => window.__fake.fail("remove_todo", "못 지웠어요"));
      n = await p.mark();
      await p.page.hover("#todoPane .todo-row");
      await p.page.click('[data-todo-del="t2"]');
      await p.page.waitForFunction((i) => window.__fake.calls.slice(i).some((c) => c.cmd === "log_ui"), n);
      assert.deepEqual(await logged(p, n), ["remove_todo 실패: 못 지웠어요"]);
      await p.emit("corvane://todos", []);
      assert.equal(await p.page.textContent("#todoPane .sheet.solo .empty-text"),
        "아직 할 일이 없어요. 아래 칸에 \"할 일에 보고서 쓰기 넣어 줘\"라고 써 보세요.");
    } finally {
      await p.close();
    }
  });

  test("alerts: ring and countdown tick each second while shown; +5 minutes and stop send their ids", async () => {
    const p = await unfolded({ storage: { "corvane.feat": "alert" } });
    try {
      const now = await p.page.evaluate(() => Date.now());
      await p.emit("corvane://reminders", [
        { id: "r1", atMs: now + 150_000, label: "라면", kind: "timer", totalMs: 600_000 },
        { id: "r2", atMs: now + 3_909_000, label: "회의", kind: "reminder", totalMs: 0 },
      ]);
      await openTray(p);
      assert.equal(await p.page.getAttribute('[data-feat="alert"]', "aria-selected"), "true");
      assert.equal(await p.page.$$eval("#moreDots i", (d) => d.map((i) => i.className).join(",")), "a");
      const lefts = () => texts(p, "#alertPane .left");
      const arcs = () => p.page.$$eval("#alertPane .arc", (a) => a.map((e) => e.getAttribute("stroke-dasharray")));
      assert.deepEqual(await lefts(), ["02:30", "1:05:09"]);
      assert.deepEqual(await arcs(), ["22.0 88.0", "0.0 88.0"]);
      await p.page.clock.runFor(1000);
      assert.deepEqual(await lefts(), ["02:29", "1:05:08"]);
      await p.page.clock.runFor(75_000);
      assert.deepEqual(await lefts(), ["01:14", "1:03:53"]);
      assert.deepEqual(await arcs(), ["10.8 88.0", "0.0 88.0"]);

      const n = await p.mark();
      await p.page.click('[data-rem-add="r1"]');
      await p.page.click('[data-rem-off="r2"]');
      assert.deepEqual((await p.since(n)).filter((c) => /_reminder$/.test(c.cmd)).map((c) => [c.cmd, c.args]),
        [["extend_reminder", { id: "r1", minutes: 5 }], ["cancel_reminder", { id: "r2" }]]);
      // Stop is drawn in red, apart from +5 minutes.
      const colour = (sel) => p.page.$eval(sel, (b) => getComputedStyle(b).color);
      assert.notEqual(await colour('[data-rem-off="r1"]'), await colour('[data-rem-add="r1"]'));

      // Folded, nothing ticks; unfolding shows the right time at once.
      await p.emit("corvane://toggle");
      await p.waitView("hidden");
      await p.page.clock.runFor(10_000);
      assert.deepEqual(await lefts(), ["01:14", "1:03:53"]);
      await p.emit("corvane://toggle");
      await p.waitView("home");
      assert.deepEqual(await lefts(), ["01:04", "1:03:43"]);
      // A closed drawer ticks no more than a folded island.
      await p.page.click("#moreBtn");
      await p.page.clock.runFor(5000);
      assert.deepEqual(await lefts(), ["01:04", "1:03:43"]);
      await p.page.click("#moreBtn");
      assert.deepEqual(await lefts(), ["00:59", "1:03:38"]);
      await p.emit("corvane://reminders", []);
      assert.equal(await p.page.textContent("#alertPane .empty-text"),
        "돌고 있는 타이머가 없어요. 아래 칸에 \"10분 뒤에 알려 줘\"라고 써 보세요. 도는 동안엔 섬이 숨어도 맨 위 노치에 남아요.");
    } finally {
      await p.close();
    }
  });

  test("empty answers and a failed scan show each tab's empty text; a stored tab that is no tab shows the works", async () => {
    const p = await unfolded({ storage: { "corvane.feat": "music", "corvane.lang": "en" } });
    try {
      await p.page.evaluate(() => window.__fake.fail("scan_trace", "budget"));
      const n = await p.mark();
      await openTray(p);
      await p.page.waitForSelector("#works .empty-text");
      assert.equal(await p.page.textContent("#works .empty-text"),
        "No work found yet. Folders in Documents, Desktop or ~/dev where you changed 2 or more files show up here.");
      assert.ok((await logged(p, n)).includes("scan_trace 실패: budget"));
      assert.equal(await p.page.getAttribute('[data-feat="trace"]', "aria-selected"), "true");
      await p.page.click('[data-feat="todo"]');
      assert.equal(await p.page.textContent("#todoPane .empty-text"), "No to-dos yet. Type \"add write the report to my to-dos\" below.");
      await p.page.click('[data-feat="alert"]');
      assert.match(await p.page.textContent("#alertPane .empty-text"), /^No timers running\./);
      assert.deepEqual(await texts(p, "#featTabs .feat-tab"), ["Work", "To-do", "Alerts"]);
    } finally {
      await p.close();
    }
  });
});

// Replaces the island controller's file card with a recorder; the card itself is the folded
// island's.
const spyFileCard = (p) => p.page.evaluate(() => {
  window.__handed = [];
  window.__corvanePage.isle.controller.file = (name, path) => window.__handed.push([name, path]);
  window.__flies = 0;
  window.__swallowed = 0;
  new MutationObserver((records) => {
    for (const r of records) {
      for (const node of r.addedNodes) {
        if (node.classList?.contains("fly")) {
          window.__flies++;
          // Read at once: on a loaded machine the paper may have landed before the test looks.
          window.__fly = { ext: node.querySelector(".ext").textContent, name: node.querySelector(".fname").textContent,
            from: ["--fly-x0", "--fly-y0"].map((k) => node.style.getPropertyValue(k)).join(", ") };
        }
        if (node.classList?.contains("inner-paper")) window.__swallowed++;
      }
    }
  }).observe(document.body, { childList: true, subtree: true });
});

const FILE = "/home/me/Desktop/report.final.docx";

describe("file drop", { concurrency: 3 }, () => {
  test("a drop eats the file from its CSS point and hands name and path to the file card; a second drop is ignored", async () => {
    // The pointer rests on the island from the start, so the capsule stays until the drag comes:
    // on a busy machine the test's first step can come after a capsule that folds again in 2.4 s.
    const p = await openPage(suite, { media: { deviceScaleFactor: 2 }, replies: { insideFromStart: true } });
    try {
      await p.waitView("capsule");
      await spyFileCard(p);
      await p.emit("corvane://filedrop", { kind: "enter", paths: [FILE], x: 1200, y: 80 });
      await p.waitView("drop");
      // The web view's own road reports the same drop; the drop catcher's comes a moment later,
      // while the first is being eaten (in the same task here: on a busy machine two calls from
      // the test can come further apart than a whole flight).
      await p.page.evaluate((f) => {
        window.__fake.drop({ kind: "drop", paths: [f, "/home/me/b.txt"], x: 1200, y: 80 });
        window.__fake.emit("corvane://filedrop", { kind: "drop", paths: ["/home/me/other.pdf"], x: 10, y: 10 });
      }, FILE);
      await p.page.waitForFunction(() => window.__fly);
      assert.deepEqual(await p.page.evaluate(() => window.__fly), { ext: "DOCX", name: "report.final.docx", from: "571px, 4px" });
      await p.waitView("hidden");
      assert.deepEqual(await p.page.evaluate(() => window.__handed), [["report.final.docx", FILE]]);
      // One paper flew and one small copy went into the mark; both are gone again.
      assert.deepEqual(await p.page.evaluate(() => [window.__flies, window.__swallowed]), [1, 1]);
      assert.equal(await p.page.$(".fly, #bigMark .inner-paper"), null);
      // The file waits on its card; it is not attached until the user asks from there.
      assert.equal(await p.page.isHidden("#chip"), true);
      assert.equal(await p.page.evaluate(() => [window.__corvanePage.S.eating, window.__corvanePage.S.dragging].join()), "false,false");
      const msgs = (await p.calls()).filter((c) => c.cmd === "log_ui").map((c) => c.args.msg);
      assert.ok(msgs.includes("drag enter (1개) / 보기 capsule"));
      assert.ok(msgs.includes("drag drop (2개) / 보기 drop"));
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
    }
  });

  test("with reduced motion a drop folds at once and no paper flies", async () => {
    const p = await openPage(suite, { media: { reducedMotion: "reduce" }, replies: { insideFromStart: true } });
    try {
      await p.waitView("capsule");
      await spyFileCard(p);
      await p.page.evaluate((f) => window.__fake.drop({ kind: "drop", paths: [f], x: 300, y: 40 }), FILE);
      assert.equal(await p.view(), "hidden");
      assert.deepEqual(await p.page.evaluate(() => [window.__handed, window.__flies]), [[["report.final.docx", FILE]], 0]);
    } finally {
      await p.close();
    }
  });

  test("a drag that leaves goes back after 250 ms and folds 800 ms later; one from home goes home", async () => {
    const p = await startedPage(suite);
    try {
      await p.emit("corvane://filedrop", { kind: "enter", paths: [FILE], x: 1, y: 1 });
      await p.waitView("drop");
      await p.emit("corvane://filedrop", { kind: "leave", paths: [], x: 0, y: 0 });
      await p.page.clock.runFor(249);
      assert.equal(await p.view(), "drop");
      await p.page.clock.runFor(1);
      await p.waitView("capsule");
      await p.page.clock.runFor(800);
      await p.waitView("hidden");

      await p.emit("corvane://toggle");
      await p.waitView("home");
      await p.emit("corvane://filedrag", true);
      await p.waitView("drop");
      await p.emit("corvane://filedrop", { kind: "enter", paths: [], x: 0, y: 0 });
      await p.emit("corvane://filedrop", { kind: "leave", paths: [], x: 0, y: 0 });
      await p.page.clock.runFor(250);
      await p.waitView("home");
    } finally {
      await p.close();
    }
  });
});

// Preview mode: no bridge. Anything that would reach a host (the WebKit message handlers the
// host's bridge posts to) is recorded, and the page's log lines are read from the console.
async function preview(query, { clock = true, storage = {} } = {}) {
  const p = await openPage(suite, { bridge: false, query, clock, storage });
  const logs = [];
  p.page.on("console", (m) => {
    if (m.type() === "debug") logs.push(m.text());
  });
  return { ...p, logs, posted: () => p.page.evaluate(() => window.__posted) };
}

const watchHost = () => {
  window.__posted = [];
  const record = new Proxy({}, { get: (_, name) => ({ postMessage: (m) => window.__posted.push([String(name), m]) }) });
  window.webkit = { messageHandlers: record };
};

describe("preview mode", { concurrency: 3 }, () => {
  test("without parameters: home on the Claude plan, two reminders, three to-dos, three works; nothing reaches a host", async () => {
    const p = await openPage(suite, { bridge: false, clock: true });
    try {
      await p.page.evaluate(watchHost);
      await p.waitView("home");
      await p.page.clock.runFor(100);
      const s = await p.page.evaluate(() => {
        const { S } = window.__corvanePage;
        return { provider: S.conn.provider, left: S.reminders[0].atMs - Date.now(), rem: S.reminders.map((r) => r.id), todos: S.todos.length };
      });
      assert.equal(s.provider, "claude");
      assert.deepEqual(s.rem, ["r1", "r2"]);
      assert.ok(Math.abs(s.left - 760_800) < 1500, `timer left ${s.left}`);
      assert.equal(s.todos, 3);
      assert.equal(await p.page.textContent("#statusText"), "한도 62%");
      await openTray(p);
      await p.page.waitForSelector("#works .wrow:not(.sk)");
      assert.deepEqual(await texts(p, "#works .wtitle"), ["열섬 탐구", "과학 발표", "blog"]);
      // A to-do toggled in preview is drawn from the lists loaded again.
      await p.page.click('[data-feat="todo"]');
      await p.page.click('[data-todo="t1"]');
      await p.page.waitForFunction(() => document.querySelector('[data-todo="t1"]').getAttribute("aria-checked") === "true");
      await p.page.click('[data-feat="alert"]');
      const before = await p.page.evaluate(() => window.__corvanePage.S.reminders[0].atMs);
      await p.page.click('[data-rem-add="r1"]');
      await p.page.waitForFunction((b) => window.__corvanePage.S.reminders[0].atMs === b + 300_000, before);
      assert.deepEqual(await p.page.evaluate(() => window.__posted), []);
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
    }
  });

  // Each row: the address's query, the page time to let pass, and what must show.
  const cases = [
    { query: "?noalerts=1", check: async (p) => assert.equal(await p.page.evaluate(() => window.__corvanePage.S.reminders.length), 0) },
    {
      query: "?left=0.5",
      check: async (p) => assert.equal(await p.page.evaluate(() => window.__corvanePage.S.reminders[0].atMs - Date.now()), 600_000 - 100),
    },
    { query: "?nolink=1", check: async (p) => assert.equal(await p.page.textContent("#statusText"), "연결 필요") },
    { query: "?status=api12000", check: async (p) => assert.equal(await p.page.textContent("#statusText"), "이번 달 ₩12,000") },
    { query: "?status=none", check: async (p) => assert.equal(await p.page.evaluate(() => window.__corvanePage.S.status.kind), "none") },
    { query: "?update=1", wait: 15_000, check: async (p) => assert.match(await p.page.getAttribute("#settingsBtn", "class"), /has-update/) },
    { query: "?view=capsule", check: async (p) => assert.equal(await p.view(), "capsule") },
    { query: "?view=nowhere", check: async (p) => assert.equal(await p.view(), "home") },
    { query: "?settings=1", check: async (p) => assert.equal(await p.page.isHidden("#settingsPane"), false) },
    { query: "?tray=1", check: async (p) => assert.equal(await p.page.getAttribute("#center", "data-tray"), "open") },
    {
      query: "?fold=1", wait: 1599,
      check: async (p) => {
        assert.equal(await p.view(), "home");
        await p.page.clock.runFor(1);
        await p.waitView("hidden");
      },
    },
    {
      query: "?isle=file", wait: 300,
      check: async (p) => {
        await p.waitView("hidden");
        assert.deepEqual(await p.page.evaluate(() => window.__handed), [["반도체_탐구보고서.pdf", "/home/me/Downloads/반도체_탐구보고서.pdf"]]);
      },
    },
    {
      query: "?isle=working", wait: 300,
      check: async (p) => {
        await p.waitView("hidden");
        assert.deepEqual(await p.page.evaluate(() => window.__corvanePage.S.chat.turns.map((t) => t.q)), ["x"]);
      },
    },
    {
      query: "?isle=pill", wait: 300,
      check: async (p) => {
        await p.waitView("hidden");
        assert.equal(await p.page.evaluate(() => window.__corvanePage.isle.controller.hasMusic()), true);
      },
    },
    { query: "?view=hidden", check: async (p) => assert.equal(await p.view(), "hidden") },
    {
      query: "?eat=1", wait: 1399,
      check: async (p) => {
        assert.equal(await p.page.evaluate(() => window.__handed.length), 0);
        for (let i = 0; i < 40 && (await p.view()) !== "hidden"; i++) await p.page.clock.runFor(100);
        assert.deepEqual(await p.page.evaluate(() => window.__handed), [["운동장_표면온도_측정.xlsx", "x"]]);
        assert.equal(await p.page.evaluate(() => window.__flies), 1);
      },
    },
    {
      query: "?ring=1", wait: 3000,
      check: async (p) => assert.deepEqual(await p.page.evaluate(() => window.__reminded), ["r1"]),
    },
    {
      query: "?view=chat&cant=1", wait: 2000,
      check: async (p) => {
        assert.equal(await p.page.textContent("#chatPane .q"), "이 웹 양식 채워 줘");
        assert.equal(await p.page.textContent("#chatPane .turn .a"), "웹 양식 채우기는 아직 못 해요");
      },
    },
    {
      query: "?view=chat&deeper=1", wait: 8000,
      check: async (p) => {
        assert.equal(await p.page.textContent("#chatPane .q"), "이 어려운 그래프 흐름 어때?");
        assert.match(await p.page.textContent("#chatPane .turn .a"), /^3월부터 오르다가/);
      },
    },
    {
      query: "?view=chat&act=1", storage: { "corvane.lang": "en" }, wait: 2000,
      check: async (p) => assert.equal(await p.page.textContent("#chatPane .turn .a"), "Opened Notepad"),
    },
  ];
  for (const c of cases) {
    test(c.query, async () => {
      const p = await preview(c.query, { storage: c.storage });
      try {
        await p.page.evaluate(watchHost);
        await spyFileCard(p);
        await p.page.evaluate(() => {
          window.__reminded = [];
          window.__corvanePage.bus.on("remind", (r) => window.__reminded.push(r.id));
        });
        await p.page.clock.runFor(100);
        if (c.wait) await p.page.clock.runFor(c.wait - 100);
        await c.check(p);
        assert.deepEqual(await p.posted(), []);
        assert.ok(p.logs.length === 0 || p.logs.every((l) => l.startsWith("[corvane]")));
        assert.deepEqual(p.errors, []);
      } finally {
        await p.close();
      }
    });
  }
});
