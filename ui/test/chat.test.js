import { describe, it, expect } from "vitest";
import { emptyChat, startTurn, reduceAgentEvent, isShortAnswer, isWorkingMode } from "../src/chat/model.js";
import { RUN_CHARS, RUN_MAX, bulletItem, inline, inlineLine, renderMarkdownLite, runStarts } from "../src/chat/markdown.js";
import { scrambleText, revealDuration } from "../src/chat/turns.js";

const asked = (q = "질문") => startTurn(emptyChat(), q);
const play = (chat, events) => events.reduce(reduceAgentEvent, chat);
const last = (chat) => chat.turns[chat.turns.length - 1];

describe("reduceAgentEvent", () => {
  // Each row: the events after a question, and what the last turn and the busy flag must hold.
  const cases = [
    {
      name: "text deltas append in order",
      events: [{ t: "text", delta: "안녕" }, { t: "text", delta: "하세요" }],
      turn: { a: "안녕하세요", done: false }, busy: true,
    },
    {
      name: "a tool step runs, then ends ok or failed; a code falls back to the label",
      events: [
        { t: "tool_start", id: "1", label: "파일 찾는 중", code: "find_files(q)" },
        { t: "tool_start", id: "2", label: "여는 중", code: null },
        { t: "tool_end", id: "1", ok: true },
        { t: "tool_end", id: "2", ok: false },
        { t: "tool_end", id: "nope", ok: false },
      ],
      turn: { tools: [
        { id: "1", label: "파일 찾는 중", code: "find_files(q)", state: "ok" },
        { id: "2", label: "여는 중", code: "여는 중", state: "fail" },
      ] },
      busy: true,
    },
    {
      name: "escalated clears the answer, the tools and the confirmation; later text starts afresh",
      events: [
        { t: "text", delta: "대충 보면" },
        { t: "tool_start", id: "1", label: "l", code: "c" },
        { t: "confirm", id: "1", title: "t", detail: "d" },
        { t: "escalated" },
        { t: "text", delta: "새 답" },
      ],
      turn: { a: "새 답", tools: [], deeper: true, confirm: undefined },
      busy: true,
    },
    {
      name: "a tool_end removes only its own confirmation",
      events: [
        { t: "tool_start", id: "a", label: "l", code: "c" },
        { t: "tool_start", id: "b", label: "l", code: "c" },
        { t: "confirm", id: "b", title: "지울까요?", detail: "/x" },
        { t: "tool_end", id: "a", ok: true },
      ],
      turn: { confirm: { id: "b", title: "지울까요?", detail: "/x" } },
      busy: true,
    },
    {
      name: "the confirmed call's tool_end removes the box",
      events: [{ t: "confirm", id: "b", title: "t", detail: "d" }, { t: "tool_end", id: "b", ok: false }],
      turn: { confirm: undefined },
      busy: true,
    },
    {
      name: "a later notice replaces the earlier one",
      events: [{ t: "notice", text: "하나" }, { t: "notice", text: "둘" }],
      turn: { notice: "둘" }, busy: true,
    },
    {
      name: "done ends the turn and drops a waiting confirmation",
      events: [{ t: "confirm", id: "x", title: "t", detail: "d" }, { t: "done" }],
      turn: { done: true, confirm: undefined }, busy: false,
    },
    {
      name: "an error after a confirmation ends the turn with its text and kind",
      events: [{ t: "confirm", id: "x", title: "t", detail: "d" }, { t: "error", kind: "offline", text: "인터넷이 끊겼어요" }],
      turn: { done: true, confirm: undefined, error: "인터넷이 끊겼어요", errorKind: "offline" }, busy: false,
    },
    {
      name: "text after done still appends",
      events: [{ t: "text", delta: "끝" }, { t: "done" }, { t: "text", delta: "." }],
      turn: { a: "끝.", done: true }, busy: false,
    },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const chat = play(asked(), c.events);
      expect(chat.busy).toBe(c.busy);
      for (const [k, v] of Object.entries(c.turn)) expect(last(chat)[k], k).toEqual(v);
    });
  }

  it("lets an earlier turn go at the next question, counts the questions, and never changes a turn in place", () => {
    const first = play(asked("첫 질문"), [{ t: "text", delta: "첫 답" }, { t: "done" }]);
    const firstTurn = first.turns[0];
    const second = play(startTurn(first, "둘째 질문"), [{ t: "text", delta: "둘째" }, { t: "escalated" }, { t: "done" }]);
    expect(firstTurn).toEqual({ q: "첫 질문", a: "첫 답", tools: [], deeper: false, done: true });
    expect(second.turns.map((t) => t.q)).toEqual(["둘째 질문"]);
    expect([first.count, second.count]).toEqual([1, 2]);
    const before = asked();
    const after = reduceAgentEvent(before, { t: "text", delta: "x" });
    expect(before.turns[0].a).toBe("");
    expect(after).not.toBe(before);
  });

  it("keeps every call of a turn with thousands of them, in order, each with its own end", () => {
    const n = 5000;
    const events = [];
    // Calls run two at a time and end in the other order; every seventh fails.
    for (let i = 0; i < n; i += 2) {
      events.push({ t: "tool_start", id: `c${i}`, label: `l${i}`, code: `f(${i})` });
      events.push({ t: "tool_start", id: `c${i + 1}`, label: `l${i + 1}` });
      events.push({ t: "tool_end", id: `c${i + 1}`, ok: (i + 1) % 7 !== 0 });
      events.push({ t: "tool_end", id: `c${i}`, ok: i % 7 !== 0 });
    }
    events.push({ t: "tool_start", id: "last", label: "마지막", code: "g()" });
    const first = play(asked("첫 질문"), [{ t: "tool_start", id: "c0", label: "l", code: "c" }, { t: "done" }]);
    const firstTools = first.turns[0].tools;
    const chat = play(startTurn(first, "둘째 질문"), events);
    const tools = last(chat).tools;
    expect(tools).toHaveLength(n + 1);
    tools.slice(0, n).forEach((step, i) => {
      expect(step).toEqual({ id: `c${i}`, label: `l${i}`, code: i % 2 ? `l${i}` : `f(${i})`, state: i % 7 ? "ok" : "fail" });
    });
    expect(tools[n]).toEqual({ id: "last", label: "마지막", code: "g()", state: "run" });
    expect(firstTools).toEqual([{ id: "c0", label: "l", code: "c", state: "run" }]);
  });

  it("returns the record itself for events the chat does not use, and without a turn", () => {
    const chat = asked();
    for (const t of ["captured", "usage", "job_start", "job_step", "job_end", "unknown"]) {
      expect(reduceAgentEvent(chat, { t, status: { kind: "none" } }), t).toBe(chat);
    }
    const empty = emptyChat();
    expect(reduceAgentEvent(empty, { t: "text", delta: "x" })).toBe(empty);
  });
});

describe("working mode", () => {
  const tool = { t: "tool_start", id: "1", label: "l", code: "c" };
  const cases = [
    ["no turn", emptyChat(), false, false],
    ["a plain answer streaming", play(asked(), [{ t: "text", delta: "짧은 답" }]), false, false],
    ["a running tool with a short answer", play(asked(), [tool]), false, true],
    ["thinking deeper", play(asked(), [{ t: "escalated" }]), false, true],
    ["a confirmation waits", play(asked(), [tool, { t: "confirm", id: "1", title: "t", detail: "d" }]), false, false],
    ["the answer grew past a line", play(asked(), [tool, { t: "text", delta: "한 줄\n두 줄" }]), false, false],
    ["the turn ended", play(asked(), [tool, { t: "done" }]), false, false],
    ["the done line holds it", play(asked(), [tool, { t: "done" }]), true, true],
  ];
  for (const [name, chat, doneLine, want] of cases) it(name, () => expect(isWorkingMode(chat, doneLine)).toBe(want));

  it("counts 40 characters on one line as short", () => {
    expect(isShortAnswer(" " + "가".repeat(40) + " ")).toBe(true);
    expect(isShortAnswer("가".repeat(41))).toBe(false);
    expect(isShortAnswer("a\nb")).toBe(false);
  });
});

describe("renderMarkdownLite", () => {
  const cases = [
    ["a list of two, then a paragraph with strong and code",
      "- 첫째\n• 둘째\n\n이건 **중요**하고 `ls -la`예요",
      "<ul><li>첫째</li><li>둘째</li></ul><p>이건 <strong>중요</strong>하고 <code>ls -la</code>예요</p>"],
    ["two lines make one paragraph with a break", "한 줄\n두 줄", "<p>한 줄<br>두 줄</p>"],
    ["a blank line makes two paragraphs", "하나\n  \n둘", "<p>하나</p><p>둘</p>"],
    ["a hyphen before a letter, a number with a stop and a heading stay text",
      "-없음\n1. 하나\n# 제목", "<p>-없음<br>1. 하나<br># 제목</p>"],
    ["a tag shows as its characters", "<b>굵게</b> & <script>x</script>",
      "<p>&lt;b&gt;굵게&lt;/b&gt; &amp; &lt;script&gt;x&lt;/script&gt;</p>"],
    ["a quote cannot leave an attribute either", "\"'", "<p>&quot;&#39;</p>"],
    ["Markdown inside code shows as typed", "`a **b** c` and `**not bold**`",
      "<p><code>a **b** c</code> and <code>**not bold**</code></p>"],
    ["code inside strong stays code", "**굵게 `ls -la` 끝**", "<p><strong>굵게 <code>ls -la</code> 끝</strong></p>"],
    ["an unclosed pair shows as written", "**반쯤 `열림", "<p>**반쯤 `열림</p>"],
    ["a text line closes a list; an empty item stays", "- \n- 둘\n다음", "<ul><li></li><li>둘</li></ul><p>다음</p>"],
    ["nothing gives nothing", "\n \n", ""],
  ];
  for (const [name, text, html] of cases) it(name, () => expect(renderMarkdownLite(text)).toBe(html));
});

describe("bulletItem", () => {
  // Each row: the line, and its item (null: not a bullet line).
  const cases = [
    ["a hyphen and a space", "- 하나", "하나"],
    ["a dot, indented, with spaces after it", "   •   둘", "둘"],
    ["a tab after the marker", "-\t셋", "셋"],
    ["an empty item", "- ", ""],
    ["a marker and its space alone at the end of a line that ended with a carriage return", "- \r", ""],
    ["a hyphen before a letter", "-없음", null],
    ["a marker after text", "글 - 아님", null],
    ["a carriage return inside the item", "- 가\r나", null],
    ["a line separator inside the item", "- 가\u2028나", null],
    ["a very long line without a marker", "가나다 ".repeat(200_000), null],
    ["a very long item", `- ${"라마 ".repeat(200_000)}`, "라마 ".repeat(200_000)],
  ];
  for (const [name, line, item] of cases) it(name, () => expect(bulletItem(line)).toBe(item));
});

describe("a very long line in runs", () => {
  const fill = (n, words) => words.repeat(Math.ceil(n / words.length)).slice(0, n);
  const runsOf = (text) => {
    const starts = runStarts(text);
    return [0, ...starts].map((s, i) => text.slice(s, starts[i] ?? text.length));
  };
  const lengths = (text) => runsOf(text).map((r) => r.length);
  const around = (n, at, text) => n >= at && n <= at + 20 && text;
  // Each row: the line, whether every cut keeps the line's own markup (no pair is cut), and what
  // the first run must hold.
  const cases = [
    ["words are cut after the first space from RUN_CHARS on", fill(9000, "가나다 the fox "), true,
      (run, text) => runsOf(text).slice(0, -1).every((r) => around(r.length, RUN_CHARS, r.endsWith(" ")))],
    ["a code span over the mark puts the cut after it",
      fill(RUN_CHARS - 5, "단어 ") + "`" + "x".repeat(50) + "` 뒤 " + fill(3000, "끝 "), true,
      (run) => run.length > RUN_CHARS + 40 && run.endsWith("` ")],
    ["a bold phrase over the mark puts the cut after it",
      fill(RUN_CHARS - 5, "단어 ") + "**굵게 " + "y".repeat(40) + "** 뒤 " + fill(3000, "끝 "), true,
      (run) => run.length > RUN_CHARS + 40 && run.endsWith("** ")],
    ["a stray backtick puts the cut at the last space before RUN_MAX",
      "`" + fill(RUN_MAX + 2000, "열린 채 "), false, (run) => run.length > RUN_MAX - 10 && run.length <= RUN_MAX && run.endsWith(" ")],
    ["a line without spaces is cut at RUN_MAX, never inside a surrogate pair",
      "가" + "😀".repeat(4000), false, (run) => run.length >= RUN_MAX - 1 && run.length <= RUN_MAX && !/[\ud800-\udbff]$/.test(run)],
  ];
  for (const [name, text, keepsMarkup, firstRun] of cases) {
    it(name, () => {
      const runs = runsOf(text);
      expect(runs.length).toBeGreaterThan(1);
      expect(runs.join("")).toBe(text);
      expect(firstRun(runs[0], text), JSON.stringify(lengths(text))).toBeTruthy();
      for (const run of runs.slice(0, -1)) expect(run.length).toBeGreaterThanOrEqual(RUN_CHARS - 1);
      for (const run of runs) expect(run.length).toBeLessThanOrEqual(RUN_MAX);
      const html = inlineLine(text);
      // The space a run ends at goes between it and the next; without one, a place to break.
      const between = (r, i) => (i === runs.length - 1 ? "" : /[ \t]$/.test(r) ? r.at(-1) : "<wbr>");
      expect(html).toBe(runs.map((r, i) => `<span class="run">${inline(between(r, i).length === 1 ? r.slice(0, -1) : r)}</span>` +
        between(r, i)).join(""));
      if (keepsMarkup) expect(html.replace(/<\/?span[^>]*>/g, "")).toBe(inline(text));
      if (!/[ \t]/.test(text)) expect(html).toContain("</span><wbr>");
      // A line being written is cut where the whole line is: the cuts seen in any start of it are
      // the first cuts of the whole.
      const whole = runStarts(text);
      for (let n = 1; n <= text.length; n += 97) {
        const seen = runStarts(text.slice(0, n));
        expect(seen, `after ${n} characters`).toEqual(whole.slice(0, seen.length));
        expect(whole[seen.length] ?? Infinity, `after ${n} characters`).toBeGreaterThanOrEqual(n);
      }
    });
  }

  it("shorter lines, list items and paragraphs of many lines stay as they were", () => {
    const line = fill(RUN_CHARS, "가나다 ");
    expect(renderMarkdownLite(line)).toBe(`<p>${line}</p>`);
    expect(renderMarkdownLite(`${line}\n${line}\n- ${line}`)).toBe(`<p>${line}<br>${line}</p><ul><li>${line}</li></ul>`);
    const long = fill(5000, "라마 ");
    expect(renderMarkdownLite(`짧은 줄\n${long}\n- ${long}`)).toBe(
      `<p>짧은 줄<br>${inlineLine(long)}</p><ul><li>${inlineLine(long)}</li></ul>`);
    expect(inlineLine(long)).toContain('<span class="run">');
  });
});

describe("tool code reveal", () => {
  it("takes 140 ms plus 4 per character, at most 420", () => {
    expect(revealDuration("x".repeat(20))).toBe(220);
    expect(revealDuration("x".repeat(70))).toBe(420);
  });

  it("scrambles only what is not yet revealed, never a space", () => {
    expect(scrambleText("open app(x y)", 5, () => "#")).toBe("open ##### ##");
    expect(scrambleText("ab", 2, () => "#")).toBe("ab");
  });
});
