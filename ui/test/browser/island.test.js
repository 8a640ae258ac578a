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

const still = { media: { reducedMotion: "reduce" } };
const LRC = "[00:00.50]First line\n[00:03.00]Second line\n[00:06.00]Third line\n[00:09.00]Fourth line";
const song = (title, extra = {}) => ({
  app: "Rhythmbox", title, artist: "Artist", album: "Album", playing: true, posMs: 0, durMs: 200_000, at: 0, thumb: null, ...extra,
});

// A started page folded away: its island layer is what the tests look at.
async function folded(options = {}) {
  const p = await startedPage(suite, options);
  await p.page.keyboard.press("Escape");
  await p.waitView("hidden");
  return p;
}

const isle = (p) => p.page.evaluate(() => {
  const el = document.getElementById("isle");
  return {
    hidden: el.hidden,
    mode: el.dataset.mode ?? "",
    kind: el.dataset.kind ?? "",
    pill: Boolean(el.querySelector(".isle-pill")),
    dots: el.querySelectorAll(".isle-dots i").length,
  };
});
const controller = (p, fn, ...args) => p.page.evaluate(([f, a]) => window.__corvanePage.isle.controller[f](...a), [fn, args]);
const lastShown = async (p) => (await p.calls()).filter((c) => c.cmd === "set_shown").pop()?.args.shown;
const lastFolded = async (p) => (await p.calls()).filter((c) => c.cmd === "set_shown").pop()?.args.folded;

// Each card kind, made the way the page makes it, with the time it stays untouched.
const kinds = [
  { kind: "answer", ms: 9000, make: (p) => controller(p, "answer", "What is this?", "It is **a** test.") },
  { kind: "clip", ms: 6000, make: (p) => p.emit("corvane://clip", "copied words") },
  { kind: "file", ms: 12000, make: (p) => p.emit("corvane://sys", { kind: "download", state: "done", name: "a.pdf", path: "/tmp/d/a.pdf" }) },
  { kind: "music", ms: 8000, make: async (p) => {
    await p.emit("corvane://media", song("Song", { playing: false }));
    await p.page.waitForFunction(() => !document.getElementById("capMusic").hidden);
    await controller(p, "showMusic");
  } },
  { kind: "trace", ms: null, make: (p) => controller(p, "trace", "Report", "/tmp/work", "Reading files", 2) },
];

describe("island cards", { concurrency: 3 }, () => {
  for (const { kind, ms, make } of kinds) {
    test(`the ${kind} card enters, waits under the pointer and leaves after its time`, async () => {
      const p = await folded(still);
      try {
        await make(p);
        await p.page.waitForSelector(`#isle[data-kind="${kind}"]:not([hidden])`);
        assert.equal(await lastShown(p), true);
        // Still folded: the window layer knows the card needs no keyboard.
        assert.equal(await lastFolded(p), true);
        // The hit rectangle covers the card, so the rest of the window lets clicks through.
        const rect = (await p.calls()).filter((c) => c.cmd === "set_hit_rect").pop().args.rect;
        const box = await p.page.evaluate(() => document.getElementById("isle").getBoundingClientRect().toJSON());
        assert.ok(rect.x <= box.left && rect.x + rect.w >= box.right && rect.h >= box.bottom && rect.x > 0, JSON.stringify(rect));

        await p.emit("corvane://hover", true);
        await p.page.clock.runFor(30_000);
        assert.equal((await isle(p)).kind, kind, "stays while the pointer rests on it");
        await p.emit("corvane://hover", false);
        if (ms === null) {
          await p.page.clock.runFor(60_000);
          await p.emit("corvane://outside");
          assert.equal((await isle(p)).kind, "trace", "Trace stays until its work ends");
          await controller(p, "endTrace");
        } else {
          await p.page.clock.runFor(ms - 10);
          assert.equal((await isle(p)).kind, kind, "a full time after the pointer left");
          await p.page.clock.runFor(10);
        }
        await p.page.waitForSelector("#isle[hidden]", { state: "attached" });
        assert.equal(await lastShown(p), false);
        assert.deepEqual(p.errors, []);
      } finally {
        await p.close();
      }
    });
  }

  test("the wheel steps one card per 450 ms and up on the newest one unfolds", async () => {
    const p = await folded(still);
    try {
      await p.emit("corvane://clip", "copied words");
      await p.emit("corvane://sys", { kind: "download", state: "done", name: "a.pdf", path: "/tmp/d/a.pdf" });
      await controller(p, "answer", "Q", "An answer");
      assert.deepEqual(await isle(p), { hidden: false, mode: "card", kind: "answer", pill: false, dots: 3 });
      const box = await p.page.evaluate(() => document.getElementById("isle").getBoundingClientRect().toJSON());
      await p.page.mouse.move(box.left + 40, box.top + 40);
      await p.page.mouse.wheel(0, 120);
      await p.page.waitForSelector('#isle[data-kind="file"]');
      await p.page.mouse.wheel(0, 120);
      await p.page.clock.runFor(100);
      assert.equal((await isle(p)).kind, "file", "a second step within 450 ms is ignored");
      await p.page.clock.runFor(400);
      await p.page.mouse.wheel(0, 120);
      await p.page.waitForSelector('#isle[data-kind="clip"]');
      assert.equal(await p.page.getAttribute(".isle-dots i:nth-child(3)", "class"), "on");
      await p.page.clock.runFor(500);
      await p.page.mouse.wheel(0, 120);
      await p.page.clock.runFor(500);
      assert.equal((await isle(p)).kind, "clip", "the oldest card stays, never wrapping");
      for (const want of ["file", "answer"]) {
        await p.page.mouse.wheel(0, -120);
        await p.page.waitForSelector(`#isle[data-kind="${want}"]`);
        await p.page.clock.runFor(500);
      }
      await p.page.mouse.wheel(0, -120);
      await p.waitView("capsule");
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
    }
  });

  test("outside clicks dismiss one card at a time and never the Trace card", async () => {
    const p = await folded(still);
    try {
      await controller(p, "trace", "Report", "/tmp/work", "", 0);
      await p.emit("corvane://clip", "copied words");
      await p.emit("corvane://outside");
      await p.page.waitForSelector('#isle[data-kind="trace"]');
      assert.equal(await p.page.textContent("#isle .c-txt .s"), "작업 살펴보는 중");
      await p.emit("corvane://outside");
      assert.equal((await isle(p)).kind, "trace");
      // A finished answer takes the Trace card's place.
      await controller(p, "answer", "Q", "```\nonly code\n```");
      assert.equal((await isle(p)).kind, "trace", "an answer of code alone makes no card");
      await controller(p, "answer", "Q", "Done.");
      assert.equal((await isle(p)).dots, 0);
      assert.equal((await isle(p)).kind, "answer");
    } finally {
      await p.close();
    }
  });

  test("with motion the card grows in and shrinks away before the layer hides", async () => {
    const p = await folded();
    try {
      await p.emit("corvane://clip", "copied words");
      await p.page.waitForSelector('#isle[data-mode="clip"]:not([hidden])');
      await p.emit("corvane://outside");
      // The leaving layer keeps its mode until its exit has run.
      const leaving = await isle(p);
      assert.deepEqual([leaving.hidden, leaving.mode], [false, "clip"]);
      await p.page.waitForSelector("#isle[hidden]", { state: "attached" });
      assert.equal((await isle(p)).mode, "");
      assert.equal(await p.page.evaluate(() => document.querySelector("#isle .isle-box").childElementCount), 0);
    } finally {
      await p.close();
    }
  });
});

describe("pills", { concurrency: 3 }, () => {
  test("a pill never shows while a card is current; a status flash hides the working pill", async () => {
    const p = await folded(still);
    try {
      await controller(p, "working", true);
      assert.deepEqual(await isle(p), { hidden: false, mode: "pill", kind: "working", pill: true, dots: 0 });
      assert.ok(await p.page.evaluate(() => document.body.classList.contains("isle-pill-on")));
      await p.emit("corvane://clip", "copied words");
      await p.emit("corvane://sys", { kind: "audio", name: "Headphones" });
      let now = await isle(p);
      assert.equal(now.pill, false);
      assert.equal(now.kind, "clip");
      await p.page.click('#isle [data-isle="close"]');
      now = await isle(p);
      assert.equal(now.kind, "sys", "the flash still running shows once the card is gone");
      assert.equal(await p.page.textContent("#isle .pill-t"), "Headphones");
      await p.page.clock.runFor(2600);
      assert.equal((await isle(p)).kind, "working");
      await controller(p, "working", false);
      assert.equal((await isle(p)).hidden, true);
      assert.ok(await p.page.evaluate(() => !document.body.classList.contains("isle-pill-on")));
    } finally {
      await p.close();
    }
  });

  test("the working pill opens the island on the chat", async () => {
    const p = await folded(still);
    try {
      await controller(p, "working", true);
      await p.page.click('#isle [data-isle="home"]');
      await p.waitView("home");
      assert.equal((await isle(p)).hidden, true);
    } finally {
      await p.close();
    }
  });
});

describe("system events", { concurrency: 3 }, () => {
  test("each kind shows its pill, dots or card; volume steps update the pill in place", async () => {
    const p = await folded(still);
    try {
      const pill = () => p.page.evaluate(() => {
        const el = document.querySelector("#isle .isle-pill.sys");
        return el && {
          cls: el.className,
          text: el.querySelector(".pill-t")?.textContent,
          trail: el.querySelector(".pill-r")?.textContent ?? null,
          icon: el.querySelector(".sys-ico")?.dataset.i ?? null,
          level: el.querySelector("[data-lv]")?.style.transform ?? null,
          batt: Boolean(el.querySelector(".batt")),
        };
      });
      await p.emit("corvane://sys", { kind: "power", ac: false, pct: 55, battery: true });
      assert.equal(await pill(), null, "the first power event shows nothing");
      await p.emit("corvane://sys", { kind: "power", ac: true, pct: 55, battery: true });
      assert.deepEqual(await pill(), { cls: "isle-pill sys charge", text: "충전 중", trail: "55%", icon: null, level: null, batt: true });

      await p.emit("corvane://sys", { kind: "volume", level: 0.3, muted: false });
      assert.deepEqual(await pill(), { cls: "isle-pill sys vol", text: "", trail: null, icon: "vol", level: "scaleX(0.3)", batt: false });
      const node = await p.page.evaluateHandle(() => document.querySelector("#isle .isle-pill.sys"));
      await p.emit("corvane://sys", { kind: "volume", level: 0.8, muted: false });
      assert.equal((await pill()).level, "scaleX(0.8)");
      assert.equal((await pill()).icon, "vol2");
      assert.ok(await node.evaluate((n) => n.isConnected), "updated in place, not rebuilt");
      // A level the watcher could not read keeps the pill and its bar, and throws nothing.
      await p.emit("corvane://sys", { kind: "volume", level: null, muted: false });
      assert.equal((await pill()).level, "scaleX(0.8)");
      await p.emit("corvane://sys", { kind: "volume", muted: true });
      assert.deepEqual([(await pill()).icon, (await pill()).level], ["mute", "scaleX(0)"]);

      await p.emit("corvane://sys", { kind: "privacy", mic: ["Recorder"], cam: ["Cheese"] });
      assert.equal((await pill()).cls, "isle-pill sys cam");
      assert.equal((await pill()).text, "Cheese");
      assert.deepEqual(await p.page.evaluate(() => ["priv-mic", "priv-cam"].map((c) => document.body.classList.contains(c))), [true, true]);
      await p.emit("corvane://sys", { kind: "privacy", mic: [], cam: ["Cheese"] });
      assert.deepEqual(await p.page.evaluate(() => ["priv-mic", "priv-cam"].map((c) => document.body.classList.contains(c))), [false, true]);

      await p.emit("corvane://sys", { kind: "download", state: "start", name: "big.iso", path: "/tmp/d/big.iso.part" });
      assert.deepEqual([(await pill()).icon, (await pill()).text], ["down", "big.iso"]);
      await p.emit("corvane://sys", { kind: "download", state: "done", name: "big.iso", path: "/tmp/d/big.iso" });
      assert.equal((await isle(p)).kind, "file");
      assert.equal(await p.page.textContent("#isle .doc b"), "ISO");
      await p.page.clock.runFor(2600);
      assert.equal((await isle(p)).kind, "file");
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
    }
  });
});

describe("status notices", { concurrency: 2 }, () => {
  const notice = (n) => ({ kind: "notice", ko: `알림 ${n}`, en: `Notice ${n}` });
  const shownNotice = (p) => p.page.evaluate(() => document.querySelector("#isle .isle-pill.sys .pill-t")?.textContent ?? null);

  for (const theme of ["dark", "paper"]) {
    test(`${theme}: every notice is shown whole once, one after another, also those that came while the island was open`, async () => {
      const p = await folded({ ...still, storage: { "corvane.theme": theme } });
      try {
        // Two at start-up, the second before the first was drawn.
        await p.emit("corvane://sys", notice(1));
        await p.emit("corvane://sys", notice(2));
        assert.equal(await shownNotice(p), "알림 1");
        await p.page.clock.runFor(4000);
        // A passing pill cuts the notice short; it shows again from its start afterwards.
        await p.emit("corvane://sys", { kind: "volume", level: 0.5, muted: false });
        await p.page.clock.runFor(1500);
        assert.equal(await shownNotice(p), "알림 1");
        // The pill lasted 1.4 s, so the notice came back at 5.4 s for its 8 s.
        await p.page.clock.runFor(7800);
        assert.equal(await shownNotice(p), "알림 1", "shown again for its whole time");
        await p.page.clock.runFor(200);
        assert.equal(await shownNotice(p), "알림 2");
        await p.page.clock.runFor(8100);
        assert.equal(await shownNotice(p), null);

        // One that comes while the island is open waits for it to fold.
        await p.emit("corvane://toggle");
        await p.waitView("home");
        assert.equal(await lastFolded(p), false, "the open island may need the keyboard");
        await p.emit("corvane://sys", notice(3));
        await p.page.clock.runFor(10_000);
        await p.page.keyboard.press("Escape");
        await p.waitView("hidden");
        assert.equal(await shownNotice(p), "알림 3");
        assert.equal(await lastShown(p), true);
        await p.page.clock.runFor(8100);
        assert.equal(await shownNotice(p), null);
        assert.deepEqual(p.errors, []);
      } finally {
        await p.close();
      }
    });
  }
});

describe("card actions", { concurrency: 3 }, () => {
  test("the file card's ask attaches the file; its summary asks at once", async () => {
    const p = await folded(still);
    try {
      await p.emit("corvane://sys", { kind: "download", state: "done", name: "a.pdf", path: "/tmp/d/a.pdf" });
      await p.page.click('#isle [data-isle="ask-file"]');
      await p.waitView("home");
      assert.equal(await p.page.textContent("#chipName"), "a.pdf");
      assert.equal(await p.page.isVisible("#chip"), true);

      await p.page.keyboard.press("Escape");
      await p.waitView("hidden");
      await p.emit("corvane://sys", { kind: "download", state: "done", name: "b.txt", path: "/tmp/d/b.txt" });
      const n = await p.mark();
      await p.page.click('#isle [data-isle="sum"]');
      await p.waitView("home");
      await p.page.waitForFunction((i) => window.__fake.calls.slice(i).some((c) => c.cmd === "ask"), n);
      const ask = (await p.since(n)).find((c) => c.cmd === "ask").args;
      assert.equal(ask.text, "이 파일 요약해 줘");
      assert.deepEqual(ask.files, ["/tmp/d/b.txt"]);
    } finally {
      await p.close();
    }
  });

  test("the answer card copies without a clip card of its own, and its reply row sends a follow-up", async () => {
    const p = await folded(still);
    try {
      await controller(p, "answer", "What is this?", "It is a test.");
      await p.page.click('#isle [data-isle="copy"]');
      assert.ok(await p.page.evaluate(() => document.querySelector('#isle [data-isle="copy"]').classList.contains("done")));
      await p.emit("corvane://clip", "It is a test.");
      assert.equal((await isle(p)).kind, "answer");
      assert.equal((await isle(p)).dots, 0, "the island's own copy makes no card");

      await p.page.click('#isle [data-isle="reply"]');
      await p.page.waitForSelector("#isle .c-reply .c-ask");
      await p.page.clock.runFor(60_000);
      assert.equal((await isle(p)).kind, "answer", "no time runs while the reply row is open");
      await p.page.keyboard.press("Escape");
      await p.page.waitForSelector('#isle .c-btns [data-isle="reply"]');
      assert.equal(await p.view(), "hidden");

      await p.page.click('#isle [data-isle="reply"]');
      await p.page.fill("#isle .c-ask", "  and then?  ");
      const n = await p.mark();
      await p.page.press("#isle .c-ask", "Enter");
      await p.page.waitForFunction((i) => window.__fake.calls.slice(i).some((c) => c.cmd === "ask"), n);
      assert.equal((await p.since(n)).find((c) => c.cmd === "ask").args.text, "and then?");
    } finally {
      await p.close();
    }
  });

  // A copy or a download that comes while the card shows the one before it takes the card's
  // place: the card shows the newer one, and its action acts on what it shows.
  const twoInARow = [
    {
      kind: "clip",
      send: (p, words) => p.emit("corvane://clip", `${words} words`),
      shown: (p) => p.page.textContent("#isle .c.clip .s"),
      expected: "“second words”",
      act: async (p) => {
        await p.page.click('#isle [data-isle="ask-clip"]');
        await p.waitView("home");
        return p.page.inputValue("#ask");
      },
      acted: "second words",
    },
    {
      kind: "file",
      send: (p, words) => p.emit("corvane://sys", { kind: "download", state: "done", name: `${words}.pdf`, path: `/tmp/d/${words}.pdf` }),
      shown: (p) => p.page.textContent("#isle .c.file .c-head strong"),
      expected: "second.pdf",
      act: async (p) => {
        await p.page.click('#isle [data-isle="ask-file"]');
        await p.waitView("home");
        return p.page.textContent("#chipName");
      },
      acted: "second.pdf",
    },
  ];
  for (const c of twoInARow) {
    test(`a second ${c.kind} card in a row is drawn anew and acts on what it shows`, async () => {
      const p = await folded(still);
      try {
        await c.send(p, "first");
        await p.page.waitForSelector(`#isle[data-kind="${c.kind}"]:not([hidden])`);
        await c.send(p, "second");
        assert.equal(await c.shown(p), c.expected, "the card shows the newer one");
        assert.equal((await isle(p)).dots, 0, "it took the first one's place");
        assert.equal(await c.act(p), c.acted, "its action takes what it showed");
        assert.deepEqual(p.errors, []);
      } finally {
        await p.close();
      }
    });
  }

  // The window manager gives the island no keyboard for a press on it: the window layer asks for it
  // when the press opened something to type into, and a toggle (which took it already) never does.
  test("a card's Ask and a reply ask the window for the keyboard; a toggle and a fold do not", async () => {
    const p = await folded(still);
    const shownSince = async (n) => (await p.since(n)).filter((c) => c.cmd === "set_shown").map((c) => c.args);
    try {
      await p.emit("corvane://clip", "some words");
      await p.page.waitForSelector('#isle[data-kind="clip"]:not([hidden])');
      let n = await p.mark();
      await p.page.click('#isle [data-isle="ask-clip"]');
      await p.waitView("home");
      assert.deepEqual((await shownSince(n)).pop(), { shown: true, folded: false, keyboard: true });

      n = await p.mark();
      await p.emit("corvane://toggle");
      await p.waitView("hidden");
      await p.emit("corvane://toggle");
      await p.waitView("home");
      assert.ok((await shownSince(n)).every((a) => !a.keyboard && !a.typing), JSON.stringify(await shownSince(n)));

      await p.emit("corvane://toggle");
      await p.waitView("hidden");
      await controller(p, "answer", "What is this?", "It is a test.");
      n = await p.mark();
      await p.page.click('#isle [data-isle="reply"]');
      await p.page.waitForSelector("#isle .c-reply .c-ask");
      assert.deepEqual((await shownSince(n)).pop(), { shown: true, folded: true, typing: true, keyboard: true });
      n = await p.mark();
      await p.page.keyboard.press("Escape");
      await p.page.waitForSelector('#isle .c-btns [data-isle="reply"]');
      assert.deepEqual((await shownSince(n)).pop(), { shown: true, folded: true }, "the folded card lets the keyboard go");
    } finally {
      await p.close();
    }
  });

  test("the copied-text card carries the text into the ask field", async () => {
    const p = await folded(still);
    try {
      await p.emit("corvane://clip", "  some words  ");
      assert.equal(await p.page.textContent("#isle .c.clip .s"), "“some words”");
      await p.page.click('#isle [data-isle="ask-clip"]');
      await p.waitView("home");
      assert.equal(await p.page.inputValue("#ask"), "some words\n\n".replace(/\n/g, ""));
    } finally {
      await p.close();
    }
  });

  // A card's button opens the island and leaves with its card, the ask field taking the focus a
  // moment later (the page clock stands still here, so not yet): a hand that types at once must
  // lose no letter to the leaving button.
  const typedAtOnce = [
    {
      kind: "clip",
      make: (p) => p.emit("corvane://clip", "some words"),
      press: "ask-clip",
      expected: "some wordswhat is it",
    },
    {
      kind: "file",
      make: (p) => p.emit("corvane://sys", { kind: "download", state: "done", name: "a.pdf", path: "/tmp/d/a.pdf" }),
      press: "ask-file",
      expected: "what is it",
    },
  ];
  for (const c of typedAtOnce) {
    test(`keys typed at once after the ${c.kind} card's ${c.press} go into the ask field`, async () => {
      const p = await folded();
      try {
        await c.make(p);
        await p.page.waitForSelector(`#isle[data-kind="${c.kind}"]:not([hidden])`);
        // The card's exit holds still where the press left it, however slow the machine.
        await p.page.evaluate(() => {
          const isle = document.getElementById("isle");
          isle.addEventListener("click", () => isle.getAnimations({ subtree: true }).forEach((a) => a.pause()));
        });
        await p.page.click(`#isle [data-isle="${c.press}"]`);
        await p.waitView("home");
        const leaving = await p.page.evaluate((press) => ({
          button: Boolean(document.querySelector(`#isle [data-isle="${press}"]`)),
          focus: document.activeElement?.id || document.activeElement?.tagName,
        }), c.press);
        assert.ok(leaving.button, "the card is still leaving as the keys come");
        await p.page.keyboard.type("what is it");
        const after = await p.page.evaluate(() => ({
          ask: document.getElementById("ask").value,
          focus: document.activeElement?.id || document.activeElement?.tagName,
        }));
        assert.deepEqual(after, { ask: c.expected, focus: "ask" },
          `the keys should reach the ask field (the focus was on ${leaving.focus} when they came)`);
        assert.deepEqual(p.errors, []);
      } finally {
        await p.close();
      }
    });
  }
});

describe("music", { concurrency: 3 }, () => {
  test("a song change while folded shows the music pill; opening the card fetches lyrics once", async () => {
    const p = await folded({ ...still, replies: { media_lyrics: LRC } });
    try {
      await p.emit("corvane://media", song("First song"));
      await p.page.waitForSelector('#isle[data-kind="music"][data-mode="pill"]');
      assert.ok(await p.page.evaluate(() => document.body.classList.contains("music-on")));
      await p.page.click('#isle [data-isle="music"]');
      await p.page.waitForSelector('#isle[data-kind="music"][data-mode="card"]');
      assert.equal(await p.page.textContent("#isle .c-head strong"), "First song");
      const lyricCalls = async () => (await p.calls()).filter((c) => c.cmd === "media_lyrics");
      assert.equal((await lyricCalls()).length, 1);
      assert.deepEqual((await lyricCalls())[0].args, { title: "First song", artist: "Artist", album: "Album", durMs: 200_000 });

      await p.page.clock.runFor(4000);
      assert.equal(await p.page.textContent("#isle [data-pos]"), "0:04");
      await p.page.click('#isle [data-isle="lyrics"]');
      await p.page.waitForSelector("#isle.lyr .ly-lines p.now");
      assert.equal(await p.page.textContent("#isle .ly-lines p.now"), "Second line");
      await p.page.clock.runFor(60_000);
      assert.equal((await isle(p)).kind, "music", "the lyrics layout never leaves by itself");
      assert.equal(await p.page.textContent("#isle .ly-lines p.now"), "Fourth line");
      await p.page.click('#isle [data-isle="lyrics"]');
      await p.page.waitForSelector("#isle:not(.lyr) .c.music .prog");
      assert.equal((await lyricCalls()).length, 1, "the same song is not fetched again");

      await p.page.click('#isle [data-isle="toggle"]');
      assert.deepEqual((await p.calls()).filter((c) => c.cmd === "media_control").map((c) => c.args), [{ action: "toggle" }]);
      await p.emit("corvane://media", song("First song", { playing: false, posMs: 64_000 }));
      await p.page.waitForSelector("#isle.paused");
      assert.equal(await p.page.getAttribute('#isle [data-isle="toggle"]', "aria-label"), "재생");

      await p.page.click('#isle [data-isle="lyrics"]');
      await p.emit("corvane://media", song("Second song"));
      await p.page.waitForFunction(() => document.querySelector("#isle .ly-left strong")?.textContent === "Second song");
      assert.equal((await lyricCalls()).length, 2);
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
    }
  });

  test("a track that goes away leaves after 1.5 s unless it comes back", async () => {
    const p = await folded(still);
    try {
      await p.emit("corvane://media", song("Song", { playing: false }));
      await controller(p, "showMusic");
      await p.emit("corvane://media", null);
      await p.page.clock.runFor(1000);
      await p.emit("corvane://media", song("Song", { playing: false }));
      await p.page.clock.runFor(1000);
      assert.equal((await isle(p)).kind, "music");
      await p.emit("corvane://media", { title: "" });
      await p.page.clock.runFor(1500);
      assert.equal((await isle(p)).hidden, true);
      assert.equal(await p.page.isHidden("#capMusic"), true);
    } finally {
      await p.close();
    }
  });
});

describe("notch", { concurrency: 3 }, () => {
  test("counts the next timer down and turns into the done note until clicked", async () => {
    const p = await folded(still);
    try {
      const now = await p.page.evaluate(() => Date.now());
      await p.emit("corvane://reminders", [
        { id: "far", label: "Later", kind: "reminder", atMs: now + 61 * 60_000, totalMs: 0 },
      ]);
      assert.equal(await p.page.evaluate(() => window.__corvanePage.S.notchOn), false, "61 minutes away shows no notch");
      await p.emit("corvane://reminders", [
        { id: "far", label: "Later", kind: "reminder", atMs: now + 61 * 60_000, totalMs: 0 },
        { id: "t1", label: "Tea", kind: "timer", atMs: now + 10 * 60_000, totalMs: 10 * 60_000 },
      ]);
      await p.page.waitForSelector("#notch:not([hidden])");
      assert.equal(await p.page.textContent("#notchTime"), "10:00");
      assert.equal(await lastShown(p), true);
      await p.page.clock.runFor(1000);
      assert.equal(await p.page.textContent("#notchTime"), "09:59");
      assert.equal(await p.page.getAttribute("#notch", "aria-label"), "Tea 09:59 남음");
      await p.page.clock.runFor(5 * 60_000);
      const halo = await p.page.evaluate(() => getComputedStyle(document.getElementById("notchHalo")).strokeDasharray);
      assert.match(halo, /^49\.83(px)?,? 200(px)?$/);

      // The notch click does nothing while no note waits.
      await p.page.click("#notch");
      assert.equal(await p.view(), "hidden");
      await p.emit("corvane://reminders", [{ id: "far", label: "Later", kind: "reminder", atMs: now + 120 * 60_000, totalMs: 0 }]);
      await p.emit("corvane://remind", { id: "t1", label: "Tea", kind: "timer", atMs: now + 10 * 60_000, totalMs: 10 * 60_000 });
      await p.page.waitForSelector("#notch.note");
      assert.equal(await p.page.textContent("#notchTime"), "Tea 끝났어요");
      await p.page.clock.runFor(30_000);
      assert.ok(await p.page.isVisible("#notch.note"), "the note stays until clicked");
      await p.page.click("#notch");
      await p.waitView("home");
      assert.equal(await p.page.evaluate(() => window.__corvanePage.S.doneNote), null);
      assert.equal(await p.page.evaluate(() => window.__corvanePage.S.notchOn), false);
    } finally {
      await p.close();
    }
  });

  for (const theme of ["dark", "paper"]) {
    test(`${theme}: items that finish together are each told, one after another, before a running countdown`, async () => {
      const p = await folded({ ...still, storage: { "corvane.theme": theme } });
      try {
        const now = await p.page.evaluate(() => Date.now());
        const running = { id: "t9", label: "Pasta", kind: "timer", atMs: now + 10 * 60_000, totalMs: 10 * 60_000 };
        await p.emit("corvane://reminders", [running]);
        // As start-up sends those that fell due while the app was closed.
        for (const label of ["Tea", "Call", "Standup"]) {
          await p.emit("corvane://remind", { id: `r-${label}`, label, kind: "reminder", atMs: now - 60_000, totalMs: 0 });
        }
        const seen = [];
        for (let i = 0; i < 4; i++) {
          await p.page.waitForSelector("#notch:not([hidden])");
          seen.push(await p.page.textContent("#notchTime"));
          if (i === 3) break;
          await p.page.click("#notch");
          await p.waitView("home");
          await p.page.keyboard.press("Escape");
          await p.waitView("hidden");
        }
        assert.deepEqual(seen, ["Tea 끝났어요", "Call 끝났어요", "Standup 끝났어요", "10:00"]);
      } finally {
        await p.close();
      }
    });
  }

  test("a note waits while the island is unfolded; the capsule ring at 0 draws nothing", async () => {
    const p = await startedPage(suite, still);
    try {
      const now = await p.page.evaluate(() => Date.now());
      await p.emit("corvane://reminders", [{ id: "t1", label: "", kind: "timer", atMs: now + 2000, totalMs: 2000 }]);
      await p.page.clock.runFor(3000);
      assert.equal(await p.page.getAttribute("#capArc", "visibility"), "hidden");
      await p.emit("corvane://toggle");
      await p.waitView("home");
      await p.emit("corvane://remind", { id: "t1", label: "", kind: "timer", atMs: now + 2000, totalMs: 2000 });
      await p.emit("corvane://reminders", []);
      assert.equal(await p.page.evaluate(() => window.__corvanePage.S.notchOn), false);
      await p.page.keyboard.press("Escape");
      await p.waitView("hidden");
      await p.page.waitForSelector("#notch.note:not([hidden])");
      assert.equal(await p.page.textContent("#notchTime"), "타이머 끝났어요");
    } finally {
      await p.close();
    }
  });

  test("resting on the notch peeks the capsule, resting on a card below it does not", async () => {
    const p = await folded(still);
    try {
      const now = await p.page.evaluate(() => Date.now());
      await p.emit("corvane://reminders", [{ id: "t1", label: "Tea", kind: "timer", atMs: now + 60_000, totalMs: 60_000 }]);
      await p.emit("corvane://sys", { kind: "download", state: "done", name: "a.pdf", path: "/tmp/d/a.pdf" });
      await p.page.waitForSelector('#isle[data-kind="file"]');
      const top = await p.page.evaluate(() => document.getElementById("isle").getBoundingClientRect().top);
      assert.equal(top, 40, "a card hangs lower while the notch shows");
      await p.page.hover("#isle .c-head strong");
      await p.emit("corvane://hover", true);
      await p.page.clock.runFor(200);
      assert.equal(await p.view(), "hidden");
      await p.page.hover("#notch");
      await p.emit("corvane://hover", false);
      await p.emit("corvane://hover", true);
      await p.page.clock.runFor(200);
      await p.waitView("capsule");
    } finally {
      await p.close();
    }
  });

  test("music playing beside the timer notch shows the bubble, which opens the music card", async () => {
    const p = await folded(still);
    try {
      const now = await p.page.evaluate(() => Date.now());
      await p.emit("corvane://reminders", [{ id: "t1", label: "Tea", kind: "timer", atMs: now + 60_000, totalMs: 60_000 }]);
      await p.emit("corvane://media", song("Song"));
      await p.page.waitForSelector("#bubble:not([hidden])");
      const [notch, bubble] = await p.page.evaluate(() =>
        ["notch", "bubble"].map((id) => document.getElementById(id).getBoundingClientRect().toJSON()));
      assert.equal(Math.round(bubble.left), Math.round(notch.right) + 8);
      await p.emit("corvane://media", song("Song", { playing: false }));
      await p.page.waitForSelector("#bubble[hidden]", { state: "attached" });
      await p.emit("corvane://media", song("Song"));
      await p.page.click("#bubble");
      await p.page.waitForSelector('#isle[data-kind="music"][data-mode="card"]');
    } finally {
      await p.close();
    }
  });
});

// WebKitGTK keeps part of every animation a script makes for as long as the page lives (some
// 0.17 MiB each), so the page's moves are the style sheet's animations, started by a script.
describe("moves are CSS animations", { concurrency: 3 }, () => {
  // Counts every animation a script makes from here on and names every CSS animation that starts.
  const watch = (p) => p.page.evaluate(() => {
    const seen = { scripted: 0, css: [] };
    window.__moves = seen;
    const animate = Element.prototype.animate;
    Element.prototype.animate = function (...args) {
      seen.scripted++;
      return animate.apply(this, args);
    };
    const Made = window.Animation;
    window.Animation = function (...args) {
      seen.scripted++;
      return new Made(...args);
    };
    document.addEventListener("animationstart", (e) => seen.css.push(e.animationName), true);
    // The CSS animations given to a paper as it is dropped: a page starved of frames cuts its
    // flight short before the animation could start.
    seen.papers = [];
    new MutationObserver((records) => {
      for (const r of records) {
        for (const n of r.addedNodes) if (n.classList?.contains("fly")) seen.papers.push(n.style.animationName);
      }
    }).observe(document.body, { childList: true });
  });
  // Waits for each named CSS animation to have started since the last wait.
  const started = async (p, names) => {
    try {
      await p.page.waitForFunction((want) => want.every((n) => window.__moves.css.includes(n)), names, { timeout: 30_000 });
    } finally {
      const seen = await p.page.evaluate(() => window.__moves.css.splice(0));
      for (const n of names) assert.ok(seen.includes(n), `${n} should have started; started: ${seen.join(", ")}`);
    }
  };
  const FILE = "/home/me/Desktop/report.final.docx";
  const lyrics = { replies: { media_lyrics: LRC } };

  const table = [
    { name: "the capsule folding and unfolding, with and without its music button", start: () => startedPage(suite), run: async (p) => {
      await p.page.keyboard.press("Escape");
      await started(p, ["fade-out", "cap-fold"]);
      await p.emit("corvane://reveal", "hover");
      await started(p, ["cap-unfold", "cap-text-in"]);
      await p.emit("corvane://media", song("Song"));
      await started(p, ["cap-music-in"]);
      await p.emit("corvane://outside");
      // The music button is not drawn once the view is hidden, so its own exit never shows.
      await started(p, ["fade-out", "cap-fold"]);
      await p.emit("corvane://reveal", "hover");
      await started(p, ["cap-unfold", "cap-text-in", "cap-music-pop"]);
    } },
    { name: "a card and a pill coming and going", start: () => folded(), run: async (p) => {
      for (let i = 0; i < 2; i++) {
        await controller(p, "answer", `Question ${i}`, `Answer ${i}, **done**.`);
        await started(p, ["isle-in-tall", "isle-part-in"]);
        await p.emit("corvane://outside");
        await started(p, ["isle-out-tall", "fade-out"]);
        await p.page.waitForSelector("#isle[hidden]", { state: "attached" });
      }
      await controller(p, "working", true);
      await started(p, ["isle-in-short-pill"]);
      await controller(p, "working", false);
      await started(p, ["isle-out-short-pill"]);
    } },
    { name: "the music bubble beside the notch", start: () => folded(), run: async (p) => {
      const now = await p.page.evaluate(() => Date.now());
      await p.emit("corvane://reminders", [{ id: "t", label: "Tea", kind: "timer", atMs: now + 5 * 60_000, totalMs: 6 * 60_000 }]);
      await p.page.waitForFunction(() => window.__corvanePage.S.notchOn);
      await p.emit("corvane://media", song("Song"));
      await started(p, ["bubble-in"]);
    } },
    { name: "the music card's lyrics opening and closing, and a new song on the card", start: () => folded(lyrics),
      run: async (p) => {
        await p.emit("corvane://media", song("First song"));
        await controller(p, "showMusic");
        await p.page.waitForSelector('#isle[data-kind="music"][data-mode="card"]');
        await p.emit("corvane://media", song("Second song"));
        await started(p, ["slide-in"]);
        await p.page.click('#isle [data-isle="lyrics"]');
        await started(p, ["lyric-rise"]);
        await p.page.click('#isle [data-isle="lyrics"]');
        await started(p, ["lyric-leave", "fade-out", "isle-narrow", "isle-fade-in-deep"]);
      } },
    { name: "a dropped file flying into the mark", start: () => openPage(suite), run: async (p) => {
      await p.waitView("capsule");
      await p.emit("corvane://filedrop", { kind: "enter", paths: [FILE], x: 600, y: 80 });
      await p.waitView("drop");
      await p.page.evaluate((f) => window.__fake.drop({ kind: "drop", paths: [f], x: 600, y: 80 }), FILE);
      await started(p, ["fade-out", "drop-pulse"]);
      assert.deepEqual(await p.page.evaluate(() => window.__moves.papers), ["drop-fly"]);
      await p.waitView("hidden");
    } },
  ];

  for (const { name, start, run } of table) {
    test(name, async () => {
      const p = await start();
      try {
        await watch(p);
        await run(p);
        assert.equal(await p.page.evaluate(() => window.__moves.scripted), 0, "animations made by a script");
        assert.deepEqual(p.errors, []);
      } finally {
        await p.close();
      }
    });
  }
});
