import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { startSuite, openPage, startedPage, transitionCalls } from "./harness.js";

let suite;
before(async () => {
  suite = await startSuite();
});
after(async () => {
  await suite?.close();
});

// Brings a page into the given view through the host's own events, folding first: Escape folds
// every view while no pane is open.
async function into(p, view) {
  if ((await p.view()) !== "hidden") {
    await p.page.keyboard.press("Escape");
    await p.waitView("hidden");
  }
  if (view === "capsule") await p.emit("corvane://reveal", "hover");
  else if (view === "home") await p.emit("corvane://toggle");
  else if (view === "drop") await p.emit("corvane://filedrag", true);
  await p.waitView(view);
}

describe("start-up", { concurrency: 3 }, () => {
  test("with a provider the capsule comes out at 900 ms, telling the window layer in order", async () => {
    const p = await openPage(suite, { clock: true });
    try {
      const names = await p.page.evaluate(() => window.__fake.subscribed());
      assert.deepEqual(names.slice(0, 3), ["corvane://reminders", "corvane://todos", "corvane://remind"]);
      assert.ok(names.includes("corvane://clip") && names.includes("corvane://toggle"));
      const n = await p.mark();
      await p.page.clock.runFor(899);
      assert.equal(await p.view(), "hidden");
      await p.page.clock.runFor(1);
      await p.waitView("capsule");
      const sent = transitionCalls(await p.since(n));
      assert.deepEqual(sent.map((c) => c.cmd), ["log_ui", "set_shown", "set_hit_rect"]);
      assert.equal(sent[0].args.msg, "view hidden → capsule");
      assert.deepEqual(sent[1].args, { shown: true, folded: false });
      const rect = sent[2].args.rect;
      assert.equal(rect.y, 0);
      // The capsule's box, widened by 8 px, centred in the 1180 px window.
      const box = await p.page.evaluate(() => {
        const el = document.getElementById("capbar");
        return { left: el.offsetLeft, width: el.offsetWidth, bottom: el.offsetTop + el.offsetHeight };
      });
      assert.deepEqual(rect, { x: box.left - box.width / 2 - 8, y: 0, w: box.width + 16, h: box.bottom + 8 });
      assert.equal(box.left, 590);
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
    }
  });

  test("without a provider the island unfolds with the chooser and the ask box is not focused", async () => {
    const p = await openPage(suite, {
      clock: true,
      replies: { get_connection: { provider: null, cc: "missing", codex: "missing", keyHint: null, active: "none" } },
    });
    try {
      await p.page.clock.runFor(900);
      await p.waitView("home");
      await p.page.clock.runFor(200);
      await p.page.waitForSelector("#chatPane .first-run");
      assert.notEqual(await p.page.evaluate(() => document.activeElement?.id), "ask");
    } finally {
      await p.close();
    }
  });

  test("a toggle before 900 ms unfolds at once and the start-up step then does nothing", async () => {
    const p = await openPage(suite, { clock: true });
    try {
      await p.emit("corvane://toggle");
      await p.waitView("home");
      const n = await p.mark();
      await p.page.clock.runFor(1000);
      assert.equal(await p.view(), "home");
      assert.deepEqual(transitionCalls(await p.since(n)), []);
      assert.equal(await p.page.evaluate(() => document.activeElement?.id), "ask");
    } finally {
      await p.close();
    }
  });

  test("logs through the bridge, reports its language and builds its marks", async () => {
    const p = await openPage(suite, { storage: { "corvane.lang": "en" } });
    try {
      const calls = await p.calls();
      assert.ok(calls.some((c) => c.cmd === "log_ui" && c.args.msg === "페이지 시작"));
      assert.ok(calls.some((c) => c.cmd === "set_lang" && c.args.lang === "en"));
      // Claude Code is signed in with a plan that has not reported its use yet.
      assert.equal(await p.page.textContent("#capStatus"), "Limit —");
      assert.equal(await p.page.getAttribute("#ask", "placeholder"), "Ask anything");
      assert.equal(await p.page.getAttribute("html", "lang"), "en");
      // Four marks, each with its own mask.
      const ids = await p.page.evaluate(() => [...document.querySelectorAll("mask")].map((m) => m.id));
      assert.equal(new Set(ids).size, 4);
      const sizes = await p.page.evaluate(() =>
        ["capMark", "homeMark", "bigMark", "notchMark"].map((id) => document.querySelector(`#${id} svg`).getAttribute("width")));
      assert.deepEqual(sizes, ["22", "20", "112", "18"]);
    } finally {
      await p.close();
    }
  });
});

describe("view transitions", { concurrency: 3 }, () => {
  // Every way the host's events move the view, with the calls each must send. The window layer
  // numbers each toggle.
  const table = [
    { from: "hidden", event: "corvane://reveal", payload: "hover", to: "capsule" },
    { from: "hidden", event: "corvane://toggle", payload: 3, to: "home" },
    { from: "hidden", event: "corvane://outside", to: "hidden" },
    { from: "hidden", event: "corvane://hover", payload: true, to: "hidden" },
    { from: "capsule", event: "corvane://toggle", payload: 4, to: "home" },
    { from: "capsule", event: "corvane://reveal", payload: "hover", to: "capsule" },
    { from: "capsule", event: "corvane://outside", to: "hidden" },
    { from: "capsule", event: "corvane://hover", payload: true, to: "capsule" },
    { from: "home", event: "corvane://toggle", payload: 5, to: "hidden" },
    { from: "home", event: "corvane://reveal", payload: "hover", to: "home" },
    { from: "home", event: "corvane://outside", to: "hidden" },
    { from: "home", event: "corvane://hover", payload: true, to: "home" },
    { from: "drop", event: "corvane://toggle", payload: 6, to: "home" },
    { from: "drop", event: "corvane://reveal", payload: "hover", to: "drop" },
    { from: "drop", event: "corvane://outside", to: "drop" },
    { from: "drop", event: "corvane://hover", payload: true, to: "drop" },
  ];

  test("toggle, reveal, outside and hover in each view", async () => {
    // The page clock stands still, so no fold timer interferes with the table.
    const p = await startedPage(suite);
    try {
      for (const row of table) {
        await into(p, row.from);
        const n = await p.mark();
        await p.emit(row.event, row.payload);
        if (row.to !== row.from) await p.waitView(row.to);
        const sent = transitionCalls(await p.since(n));
        const label = `${row.event} in ${row.from}`;
        assert.equal(await p.view(), row.to, label);
        if (row.to === row.from) {
          assert.deepEqual(sent, [], label);
        } else {
          assert.deepEqual(sent.map((c) => c.cmd), ["log_ui", "set_shown", "set_hit_rect"], label);
          assert.equal(sent[0].args.msg, `view ${row.from} → ${row.to}`, label);
          // A toggle is answered by its number, so the window layer can mend a judgement it made
          // on a report of the page's that was still on its way.
          const answer = row.event === "corvane://toggle" ? { toggle: row.payload } : {};
          assert.deepEqual(sent[1].args, { shown: row.to !== "hidden", folded: row.to === "hidden", ...answer }, label);
          if (row.to === "hidden") assert.equal(sent[2].args.rect, null, label);
          else assert.equal(sent[2].args.rect.y, 0, label);
        }
        await p.emit("corvane://hover", false);
      }
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
    }
  });

  test("the layers follow the view and the drop rectangle spans the window", async () => {
    const p = await startedPage(suite);
    try {
      const classes = () => p.page.evaluate(() => ["capbar", "row", "dropbox"].map((id) => document.getElementById(id).className));
      assert.deepEqual(await classes(), ["layer on", "layer fade", "layer fade"]);
      let n = await p.mark();
      await p.emit("corvane://toggle");
      await p.waitView("home");
      assert.deepEqual(await classes(), ["layer fade", "layer on", "layer fade"]);
      // The unfolded island's rectangle: its untransformed box widened by 8 px.
      const home = transitionCalls(await p.since(n))[2].args.rect;
      const row = await p.page.evaluate(() => {
        const el = document.getElementById("row");
        return { left: el.offsetLeft, width: el.offsetWidth, bottom: el.offsetTop + el.offsetHeight };
      });
      assert.deepEqual(home, { x: row.left - row.width / 2 - 8, y: 0, w: row.width + 16, h: row.bottom + 8 });
      assert.equal(row.width, 600);
      n = await p.mark();
      await p.emit("corvane://filedrag", true);
      await p.waitView("drop");
      assert.deepEqual(await classes(), ["layer fade", "layer fade", "layer on"]);
      const rect = (await p.since(n)).find((c) => c.cmd === "set_hit_rect").args.rect;
      const bottom = await p.page.evaluate(() => {
        const d = document.getElementById("dropbox");
        return d.offsetTop + d.offsetHeight;
      });
      assert.deepEqual(rect, { x: 0, y: 0, w: 1180, h: Math.max(240, bottom + 80) });
      // The drag ends without a drop: back to where it came from after a grace of 700 ms.
      await p.emit("corvane://filedrag", false);
      await p.page.clock.runFor(699);
      assert.equal(await p.view(), "drop");
      await p.page.clock.runFor(1);
      await p.waitView("home");
    } finally {
      await p.close();
    }
  });

  test("folded with the notch out: shown stays true and the rectangle wraps the notch", async () => {
    const p = await startedPage(suite);
    try {
      const now = await p.page.evaluate(() => Date.now());
      await p.emit("corvane://reminders", [{ id: "t1", label: "Tea", kind: "timer", atMs: now + 600_000, totalMs: 600_000 }]);
      const n = await p.mark();
      await p.emit("corvane://outside");
      await p.waitView("hidden");
      const sent = transitionCalls(await p.since(n));
      // Folded while showing: the window layer keeps it where the folded island lies.
      assert.deepEqual(sent[1].args, { shown: true, folded: true });
      // Where the notch rests, even while it still slides in from above the edge.
      const box = await p.page.evaluate(() => {
        const el = document.getElementById("notch");
        const left = el.offsetLeft - el.offsetWidth / 2;
        return { left, right: left + el.offsetWidth, bottom: el.offsetTop + el.offsetHeight };
      });
      assert.deepEqual(sent[2].args.rect, { x: box.left - 6, y: 0, w: box.right - box.left + 12, h: box.bottom + 6 });
    } finally {
      await p.close();
    }
  });

  test("outside keeps the island while a confirmation waits", async () => {
    const p = await startedPage(suite);
    try {
      await p.emit("corvane://toggle");
      await p.waitView("home");
      await p.page.evaluate(() => {
        window.__corvanePage.S.chat = { turns: [{ q: "x", a: "", tools: [], confirm: { id: "d1", title: "t", detail: "d" } }], busy: true };
      });
      await p.emit("corvane://outside");
      assert.equal(await p.view(), "home");
    } finally {
      await p.close();
    }
  });

  test("the bridge's own drag and drop: over is ignored, enter opens the drop view, drop goes to a file card", async () => {
    const p = await startedPage(suite);
    try {
      await p.page.evaluate(() => window.__fake.drop({ kind: "over", paths: [], x: 10, y: 10 }));
      assert.equal(await p.view(), "capsule");
      await p.page.evaluate(() => window.__fake.drop({ kind: "enter", paths: ["/home/me/보고서.pdf"], x: 600, y: 40 }));
      await p.waitView("drop");
      await p.page.evaluate(() => window.__fake.drop({ kind: "drop", paths: ["/home/me/보고서.pdf"], x: 600, y: 40 }));
      assert.equal(await p.page.evaluate(() => window.__corvanePage.S.eating), true);
      for (let i = 0; i < 40 && (await p.view()) !== "hidden"; i++) await p.page.clock.runFor(100);
      assert.equal(await p.view(), "hidden");
      // The folded island's own file card holds it; nothing is attached until it is asked from there.
      await p.page.waitForSelector('#isle[data-kind="file"]', { state: "attached" });
      assert.match(await p.page.textContent("#isle"), /보고서\.pdf/);
      assert.equal(await p.page.isHidden("#chip"), true);
      await p.page.click('#isle [data-isle="ask-file"]');
      await p.waitView("home");
      assert.equal(await p.page.textContent("#chipName"), "보고서.pdf");
    } finally {
      await p.close();
    }
  });
});

describe("keys and clicks", { concurrency: 3 }, () => {
  test("the Escape chain: settings, then the tray, then the fold; nothing while hidden", async () => {
    const p = await startedPage(suite);
    try {
      await p.page.click("#capsule");
      await p.waitView("home");
      await p.page.click("#settingsBtn");
      await p.page.waitForSelector("#settingsPane:not([hidden]) .set-group");
      assert.equal(await p.page.getAttribute("#center", "data-tray"), "open");
      await p.page.keyboard.press("Escape");
      assert.equal(await p.page.isHidden("#settingsPane"), true);
      assert.equal(await p.page.getAttribute("#center", "data-tray"), "open");
      assert.equal(await p.page.getAttribute("#settingsBtn", "aria-pressed"), "false");
      await p.page.keyboard.press("Escape");
      assert.equal(await p.page.getAttribute("#center", "data-tray"), "closed");
      assert.equal(await p.view(), "home");
      await p.page.keyboard.press("Escape");
      await p.waitView("hidden");
      const n = await p.mark();
      await p.page.keyboard.press("Escape");
      assert.equal(await p.view(), "hidden");
      assert.deepEqual(transitionCalls(await p.since(n)), []);
    } finally {
      await p.close();
    }
  });

  test("Escape folds the capsule and the drop view", async () => {
    const p = await startedPage(suite);
    try {
      await p.page.keyboard.press("Escape");
      await p.waitView("hidden");
      await p.emit("corvane://filedrag", true);
      await p.waitView("drop");
      await p.page.keyboard.press("Escape");
      await p.waitView("hidden");
    } finally {
      await p.close();
    }
  });

  test("what is typed as the island opens, before the ask field takes the focus, goes into it", async () => {
    const p = await startedPage(suite);
    try {
      await p.emit("corvane://toggle");
      await p.waitView("home");
      // The page's clock stands still: the field's own focus, a moment after the opening, is yet to come.
      assert.equal(await p.page.evaluate(() => document.activeElement === document.body), true, "nothing has the focus yet");
      await p.page.keyboard.type("paste it 1");
      assert.equal(await p.page.inputValue("#ask"), "paste it 1", "the keys went to the ask field");
      await p.page.clock.runFor(200);
      assert.equal(await p.page.evaluate(() => document.activeElement?.id), "ask");
    } finally {
      await p.close();
    }
  });

  test("clicking into a settings field keeps its focus and what was typed", async () => {
    const p = await startedPage(suite);
    try {
      await p.emit("corvane://toggle");
      await p.waitView("home");
      await p.page.click("#settingsBtn");
      await p.page.waitForSelector("#krwRate");
      await p.page.evaluate(() => {
        document.getElementById("krwRate").dataset.probe = "same";
      });
      await p.page.click("#krwRate");
      await p.page.keyboard.press("Control+A");
      await p.page.keyboard.type("1234");
      // A second click into the field and one on a row's text must not rebuild the pane.
      await p.page.click("#krwRate");
      await p.page.click("#settingsPane .set-row .set-text b");
      await p.page.click("#krwRate");
      assert.equal(await p.page.evaluate(() => document.activeElement?.id), "krwRate");
      assert.equal(await p.page.inputValue("#krwRate"), "1234");
      assert.equal(await p.page.getAttribute("#krwRate", "data-probe"), "same");
      // Committing the value stores it.
      await p.page.keyboard.press("Tab");
      assert.equal(await p.page.evaluate(() => localStorage.getItem("corvane.krwRate")), "1234");
    } finally {
      await p.close();
    }
  });

  test("the exchange rate accepts 500 to 5000 and puts the rate back otherwise", async () => {
    const p = await startedPage(suite);
    try {
      await p.emit("corvane://toggle");
      await p.waitView("home");
      await p.page.click("#settingsBtn");
      for (const [typed, shown] of [["499", "1400"], ["5001", "1400"], ["500", "500"], ["5000", "5000"], ["", "5000"]]) {
        await p.page.fill("#krwRate", typed);
        await p.page.dispatchEvent("#krwRate", "change");
        assert.equal(await p.page.inputValue("#krwRate"), shown, `typed ${typed}`);
      }
    } finally {
      await p.close();
    }
  });

  test("theme buttons switch the tokens; auto follows the system", async () => {
    const p = await startedPage(suite, { media: { colorScheme: "light" } });
    try {
      await p.emit("corvane://toggle");
      await p.waitView("home");
      const paper = () => p.page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--paper").trim());
      const islandBackground = () => p.page.evaluate(() => getComputedStyle(document.getElementById("center")).backgroundColor);
      const shown = (theme) => p.page.waitForSelector(`html[data-theme="${theme}"]`, { state: "attached" });
      assert.equal(await p.page.getAttribute("html", "data-theme"), "dark");
      assert.equal(await paper(), "#0c0b0a");
      await p.page.click("#settingsBtn");
      await p.page.click('#settingsPane [data-theme="auto"]');
      await shown("paper");
      assert.equal(await paper(), "#f6f3ec");
      assert.equal(await islandBackground(), "rgb(246, 243, 236)");
      await p.page.emulateMedia({ colorScheme: "dark" });
      await shown("dark");
      assert.equal(await paper(), "#0c0b0a");
      await p.page.emulateMedia({ colorScheme: "light" });
      await shown("paper");
      assert.equal(await p.page.getAttribute('#settingsPane [data-theme="auto"]', "aria-pressed"), "true");
      await p.page.click('#settingsPane [data-theme="dark"]');
      await shown("dark");
      await p.page.click('#settingsPane [data-theme="paper"]');
      await shown("paper");
      assert.equal(await paper(), "#f6f3ec");
      assert.equal(await p.page.getAttribute('#settingsPane [data-theme="paper"]', "aria-pressed"), "true");
      assert.equal(await p.page.evaluate(() => localStorage.getItem("corvane.theme")), "paper");
    } finally {
      await p.close();
    }
  });

  test("a stored auto theme on a light system opens on paper", async () => {
    const p = await startedPage(suite, { media: { colorScheme: "light" }, storage: { "corvane.theme": "auto" } });
    try {
      await p.page.waitForSelector('html[data-theme="paper"]', { state: "attached" });
      const capsule = await p.page.evaluate(() => getComputedStyle(document.getElementById("capsule")).backgroundColor);
      assert.equal(capsule, "rgb(246, 243, 236)");
    } finally {
      await p.close();
    }
  });

  test("switching the language redraws the texts and tells the host once", async () => {
    const p = await startedPage(suite);
    try {
      await p.emit("corvane://toggle");
      await p.waitView("home");
      await p.page.click("#settingsBtn");
      const n = await p.mark();
      await p.page.click('[data-lang="ko"]');
      assert.deepEqual((await p.since(n)).filter((c) => c.cmd === "set_lang" || c.cmd === "check_update"), []);
      await p.page.click('[data-lang="en"]');
      await p.page.waitForFunction(() => document.getElementById("ask").placeholder === "Ask anything");
      const sent = await p.since(n);
      assert.deepEqual(sent.filter((c) => c.cmd === "set_lang").map((c) => c.args), [{ lang: "en" }]);
      assert.ok(sent.some((c) => c.cmd === "check_update"));
      assert.equal(await p.page.getAttribute("#settingsBtn", "aria-label"), "Settings");
      assert.equal(await p.page.$("#krwRate"), null);
    } finally {
      await p.close();
    }
  });

  test("wheel down over the capsule opens the music card once per 450 ms, and only with a track", async () => {
    const p = await startedPage(suite);
    try {
      const logs = async (n) => (await p.since(n)).filter((c) => c.cmd === "log_ui" && c.args.msg.startsWith("음악")).map((c) => c.args.msg);
      await p.page.mouse.move(590, 18);
      let n = await p.mark();
      // No track known: the step is left alone.
      await p.page.mouse.wheel(0, 120);
      await p.page.clock.runFor(500);
      assert.equal(await p.view(), "capsule");
      assert.deepEqual(await logs(n), []);

      await p.emit("corvane://media", { app: "Player", title: "새벽 고속도로", artist: "", album: "", playing: true });
      n = await p.mark();
      await p.page.mouse.wheel(0, 120);
      await p.waitView("hidden");
      await p.emit("corvane://reveal", "hover");
      await p.waitView("capsule");
      await p.page.clock.runFor(200);
      await p.page.mouse.wheel(0, 120);
      await p.page.clock.runFor(120);
      assert.equal(await p.view(), "capsule", "a second step 200 ms later is ignored");
      // The card's step finds the view changed meanwhile and shows nothing.
      assert.deepEqual(await logs(n), ["음악 카드 열기 (곡 있음: true, 지금 capsule)", "음악 카드 띄움 (지금 capsule)"]);
      await p.page.clock.runFor(300);
      await p.page.mouse.wheel(0, 120);
      await p.waitView("hidden");
      // An upward step never opens it.
      await p.emit("corvane://reveal", "hover");
      await p.waitView("capsule");
      await p.page.clock.runFor(500);
      await p.page.mouse.wheel(0, -120);
      await p.page.clock.runFor(10);
      assert.equal(await p.view(), "capsule");
    } finally {
      await p.close();
    }
  });

  test("Enter while an input method composes never sends", async () => {
    const p = await startedPage(suite);
    try {
      await p.emit("corvane://toggle");
      await p.waitView("home");
      await p.page.fill("#ask", "안녕");
      const n = await p.mark();
      await p.page.evaluate(() => {
        const ask = document.getElementById("ask");
        ask.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", isComposing: true, bubbles: true, cancelable: true }));
        ask.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", keyCode: 229, bubbles: true, cancelable: true }));
      });
      assert.deepEqual((await p.since(n)).filter((c) => c.cmd === "ask"), []);
      await p.page.press("#ask", "Enter");
      await p.page.waitForFunction((i) => window.__fake.calls.slice(i).some((c) => c.cmd === "ask"), n);
    } finally {
      await p.close();
    }
  });
});

describe("timers", { concurrency: 3 }, () => {
  test("idle: 59 s folded sends nothing, 60 s sends idle, unfolding undoes it", async () => {
    const p = await startedPage(suite);
    try {
      await p.emit("corvane://outside");
      await p.waitView("hidden");
      const idle = async (n) => (await p.since(n)).filter((c) => c.cmd === "set_idle").map((c) => c.args.idle);
      let n = await p.mark();
      await p.page.clock.runFor(59_000);
      await p.emit("corvane://reveal", "hover");
      await p.waitView("capsule");
      assert.deepEqual(await idle(n), []);
      await p.emit("corvane://outside");
      await p.waitView("hidden");
      n = await p.mark();
      await p.page.clock.runFor(59_999);
      assert.deepEqual(await idle(n), []);
      await p.page.clock.runFor(1);
      assert.deepEqual(await idle(n), [true]);
      await p.emit("corvane://toggle");
      await p.waitView("home");
      assert.deepEqual(await idle(n), [true, false]);
      // Moving between unfolded views sends nothing more.
      await p.emit("corvane://filedrag", true);
      await p.waitView("drop");
      assert.deepEqual(await idle(n), [true, false]);
    } finally {
      await p.close();
    }
  });

  test("the chat resets when the island unfolds after more than ten minutes away", async () => {
    const p = await startedPage(suite);
    try {
      const resets = async () => (await p.calls()).filter((c) => c.cmd === "reset_chat").length;
      await p.emit("corvane://outside");
      await p.waitView("hidden");
      await p.page.clock.runFor(600_000);
      await p.emit("corvane://toggle");
      await p.waitView("home");
      assert.equal(await resets(), 0);
      await p.emit("corvane://toggle");
      await p.waitView("hidden");
      await p.page.clock.runFor(600_001);
      await p.emit("corvane://toggle");
      await p.waitView("home");
      assert.equal(await resets(), 1);
      // Not while a question runs.
      await p.page.evaluate(() => {
        window.__corvanePage.S.chat = { turns: [{ q: "x", a: "", tools: [] }], busy: true };
      });
      await p.emit("corvane://toggle");
      await p.waitView("hidden");
      await p.page.clock.runFor(700_000);
      await p.emit("corvane://toggle");
      await p.waitView("home");
      assert.equal(await resets(), 1);
    } finally {
      await p.close();
    }
  });

  test("auto-hide: peek after the capsule, leave after hover ends, typing holds the island", async () => {
    const p = await startedPage(suite);
    try {
      await p.page.clock.runFor(2399);
      assert.equal(await p.view(), "capsule");
      await p.page.clock.runFor(1);
      await p.waitView("hidden");

      await p.emit("corvane://toggle");
      await p.waitView("home");
      await p.emit("corvane://hover", true);
      await p.emit("corvane://hover", false);
      await p.page.clock.runFor(1799);
      assert.equal(await p.view(), "home");
      await p.page.clock.runFor(1);
      await p.waitView("hidden");

      await p.emit("corvane://toggle");
      await p.waitView("home");
      await p.page.clock.runFor(100);
      await p.page.type("#ask", "질문");
      await p.emit("corvane://hover", false);
      await p.page.clock.runFor(5000);
      assert.equal(await p.view(), "home");

      // Losing the focus with the pointer outside folds after 1.5 s once the box is empty.
      await p.page.fill("#ask", "");
      await p.page.evaluate(() => document.activeElement.blur());
      await p.page.evaluate(() => window.__fake.focus(false));
      await p.page.clock.runFor(1500);
      await p.waitView("hidden");
    } finally {
      await p.close();
    }
  });

  test("without the keyboard the open island keeps what was typed but its ask box looks away", async () => {
    const p = await startedPage(suite);
    try {
      await p.emit("corvane://toggle");
      await p.waitView("home");
      await p.page.clock.runFor(100);
      await p.page.type("#ask", "질문");
      const look = () =>
        p.page.evaluate(() => {
          const style = getComputedStyle(document.getElementById("ask"));
          return { opacity: style.opacity, caret: style.caretColor };
        });
      const ready = await look();
      await p.page.evaluate(() => window.__fake.focus(false));
      await p.page.clock.runFor(500);
      const away = await look();
      assert.ok(Number(away.opacity) < 0.5 && away.caret === "rgba(0, 0, 0, 0)",
                `dimmed without a caret, was ${JSON.stringify(ready)}, now ${JSON.stringify(away)}`);
      await p.page.clock.runFor(5000);
      assert.equal(await p.view(), "home");
      assert.equal(await p.page.inputValue("#ask"), "질문");
      await p.page.evaluate(() => window.__fake.focus(true));
      await p.page.clock.runFor(500);
      assert.deepEqual(await look(), ready);
    } finally {
      await p.close();
    }
  });

  test("a keyboard lost and back at once, as a quick fold and opening brings, leaves the island open", async () => {
    const p = await startedPage(suite);
    try {
      await p.emit("corvane://toggle");
      await p.waitView("home");
      await p.page.clock.runFor(100);
      // The fold's loss of the keyboard reaches the page after the opening; the opening's keyboard follows.
      await p.page.evaluate(() => window.__fake.focus(false));
      await p.page.clock.runFor(100);
      await p.page.evaluate(() => window.__fake.focus(true));
      await p.page.clock.runFor(5000);
      assert.equal(await p.view(), "home", "the island folded by itself after its keyboard came back");

      // A pointer that leaves still folds it, the keyboard back or not.
      await p.emit("corvane://hover", true);
      await p.emit("corvane://hover", false);
      await p.page.evaluate(() => window.__fake.focus(true));
      await p.page.clock.runFor(1800);
      await p.waitView("hidden");
    } finally {
      await p.close();
    }
  });

  test("hover cancels a pending fold and peeks at the capsule over the notch", async () => {
    const p = await startedPage(suite);
    try {
      await p.page.clock.runFor(2000);
      await p.emit("corvane://hover", true);
      await p.page.clock.runFor(10_000);
      assert.equal(await p.view(), "capsule");

      // Folded with the notch out, resting the pointer on it brings the capsule 120 ms later,
      // but not while a done note waits for its click.
      await p.page.keyboard.press("Escape");
      await p.waitView("hidden");
      await p.emit("corvane://hover", false);
      await p.page.evaluate(() => {
        window.__corvanePage.S.notchOn = true;
        window.__corvanePage.S.doneNote = { label: "x", until: Date.now() + 5000 };
      });
      await p.emit("corvane://hover", true);
      await p.page.clock.runFor(500);
      assert.equal(await p.view(), "hidden");
      await p.emit("corvane://hover", false);
      await p.page.evaluate(() => {
        window.__corvanePage.S.doneNote = null;
      });
      await p.emit("corvane://hover", true);
      await p.page.clock.runFor(119);
      assert.equal(await p.view(), "hidden");
      await p.page.clock.runFor(1);
      await p.waitView("capsule");
    } finally {
      await p.close();
    }
  });
});

describe("motion and marks", { concurrency: 3 }, () => {
  test("folding the capsule keeps its layer until 520 ms; with reduced motion it goes up at once", async () => {
    const p = await startedPage(suite);
    try {
      await p.emit("corvane://outside");
      assert.equal(await p.page.getAttribute("#capbar", "class"), "layer on");
      await p.page.clock.runFor(520);
      assert.equal(await p.page.getAttribute("#capbar", "class"), "layer up");
    } finally {
      await p.close();
    }
    const r = await startedPage(suite, { media: { reducedMotion: "reduce" } });
    try {
      await r.emit("corvane://outside");
      assert.equal(await r.page.getAttribute("#capbar", "class"), "layer up");
      // Under reduced motion every mark rests open.
      const hole = await r.page.getAttribute("#capMark .hole", "r");
      assert.equal(hole, "25.00");
    } finally {
      await r.close();
    }
  });

  test("the auras breathe only while their layer shows, and never under reduced motion", async () => {
    // The play states of the breaths (CSS animations, not the short transition into the resting
    // glow) of the capsule's aura (a ::before) and the head's aura.
    const auras = (p) =>
      p.page.evaluate(() => {
        const of = (el, pseudo) =>
          document
            .getAnimations()
            .filter((a) => a instanceof CSSAnimation && a.effect?.target === el && (a.effect.pseudoElement ?? null) === pseudo)
            .map((a) => a.playState);
        return { cap: of(document.getElementById("capMark"), "::before"), home: of(document.querySelector(".aura"), null) };
      });
    const running = (states) => states.includes("running");
    const p = await startedPage(suite);
    try {
      let now = await auras(p);
      assert.ok(running(now.cap), `capsule: ${now.cap}`);
      assert.ok(!running(now.home), `head while folded away: ${now.home}`);
      await into(p, "home");
      now = await auras(p);
      assert.ok(running(now.home), `head: ${now.home}`);
      assert.ok(!running(now.cap), `capsule while unfolded: ${now.cap}`);
      await into(p, "hidden");
      await p.page.clock.runFor(520);
      now = await auras(p);
      assert.ok(!running(now.cap) && !running(now.home), `folded: ${JSON.stringify(now)}`);
      // Showing the capsule again starts its breath afresh.
      await into(p, "capsule");
      now = await auras(p);
      assert.ok(running(now.cap), `capsule again: ${now.cap}`);
    } finally {
      await p.close();
    }
    const r = await startedPage(suite, { media: { reducedMotion: "reduce" } });
    try {
      assert.deepEqual(await auras(r), { cap: [], home: [] });
      await into(r, "home");
      assert.deepEqual(await auras(r), { cap: [], home: [] });
    } finally {
      await r.close();
    }
  });

});

describe("aperture runs", { concurrency: 3 }, () => {
  // The page clock drives the tweens' steps, so every tween is stepped exactly.
  const hole = (p, name) => p.page.evaluate((n) => window.__corvanePage.marks[n].level, name);

  test("open tweens from shut to the open level with an overshoot; wide opens to 1.2", async () => {
    const p = await startedPage(suite);
    try {
      await p.page.evaluate(() => {
        const m = window.__corvanePage.marks.big;
        window.__levels = [];
        m.setOpenWide(true, false);
        m.open().then(() => window.__levels.push("done"));
        const probe = () => {
          window.__levels.push(m.level);
          if (window.__levels.at(-1) !== "done") requestAnimationFrame(probe);
        };
        requestAnimationFrame(probe);
      });
      await p.page.clock.runFor(1000);
      await p.page.waitForFunction(() => window.__levels.includes("done"));
      const levels = await p.page.evaluate(() => window.__levels.filter((v) => typeof v === "number"));
      assert.ok(Math.max(...levels) > 1.2, "overshoots its target");
      assert.equal(await hole(p, "big"), 1.2);
      assert.equal(await p.page.getAttribute("#bigMark .hole", "r"), "29.60");
    } finally {
      await p.close();
    }
  });

  test("a second snap starts from where the first had got and only it reopens; setLevel stops a snap", async () => {
    const p = await startedPage(suite);
    try {
      await p.page.evaluate(() => {
        const m = window.__corvanePage.marks.home;
        window.__settled = [];
        m.snap().then(() => window.__settled.push("first"));
      });
      await p.page.clock.runFor(100);
      const mid = await hole(p, "home");
      assert.ok(mid > 0 && mid < 1, `closing, at ${mid}`);
      await p.page.evaluate(() => {
        window.__corvanePage.marks.home.snap().then(() => window.__settled.push("second"));
      });
      await p.page.waitForFunction(() => window.__settled.includes("first"));
      await p.page.clock.runFor(16);
      assert.ok((await hole(p, "home")) <= mid, "the second closes from the first's level");
      await p.page.clock.runFor(260 + 280 + 950 + 50);
      await p.page.waitForFunction(() => window.__settled.includes("second"));
      assert.equal(await hole(p, "home"), 1);

      await p.page.evaluate(() => {
        window.__corvanePage.marks.notch.snap();
      });
      await p.page.clock.runFor(100);
      await p.page.evaluate(() => window.__corvanePage.marks.notch.setLevel(0.5));
      await p.page.clock.runFor(2000);
      assert.equal(await hole(p, "notch"), 0.5);
    } finally {
      await p.close();
    }
  });

  test("under reduced motion close leaves the mark open and snap shows no movement", async () => {
    const p = await startedPage(suite, { media: { reducedMotion: "reduce" } });
    try {
      await p.page.evaluate(() => {
        window.__corvanePage.marks.home.close();
      });
      assert.equal(await hole(p, "home"), 1);
      await p.page.evaluate(() => {
        window.__corvanePage.marks.home.snap();
      });
      await p.page.clock.runFor(100);
      assert.equal(await hole(p, "home"), 1);
    } finally {
      await p.close();
    }
  });
});

describe("preview mode", { concurrency: 3 }, () => {
  test("without the bridge the page shows the unfolded island and sends no window commands", async () => {
    const p = await openPage(suite, { bridge: false });
    try {
      await p.waitView("home");
      assert.equal(await p.page.evaluate(() => typeof window.__fake), "undefined");
      assert.equal(await p.page.getAttribute("#row", "class"), "layer on");
      await p.page.waitForFunction(() => document.getElementById("statusText").textContent === "한도 62%");
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
    }
  });
});
