import { describe, it, expect } from "vitest";
import {
  tabOf, tabsHtml, dotsHtml, worksHtml, todosHtml, alertsHtml, sortTodos, RING_CIRCUMFERENCE,
} from "../src/tray/rows.js";
import { formatCountdown, ringDash } from "../src/core/time.js";

// Texts as keys with their values, so a test sees which text went where.
const t = (key, values) => (values ? `${key}${JSON.stringify(values)}` : key);
const all = (html, re) => [...html.matchAll(re)].map((m) => m[1]);

describe("tabs and the tray button's dots", () => {
  const cases = [
    {
      name: "open to-dos and alerts give badges and both dots",
      todos: [{ done: false }, { done: true }, { done: false }], reminders: [{ id: "r" }],
      badges: ["2", "1"], dots: '<i></i><i class="a"></i>',
    },
    {
      name: "every to-do done: no to-do badge and no plain dot",
      todos: [{ done: true }], reminders: [],
      badges: [], dots: "",
    },
    {
      name: "alerts only: the alert badge and the marked dot",
      todos: [], reminders: [{ id: "a" }, { id: "b" }],
      badges: ["2"], dots: '<i class="a"></i>',
    },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const html = tabsHtml("todo", c.todos, c.reminders, t);
      expect(all(html, /data-feat="(\w+)"/g)).toEqual(["trace", "todo", "alert"]);
      expect(all(html, /aria-selected="(\w+)"/g)).toEqual(["false", "true", "false"]);
      expect(all(html, /<span class="n">(\d+)<\/span>/g)).toEqual(c.badges);
      expect(dotsHtml(c.todos, c.reminders)).toBe(c.dots);
    });
  }

  it("a stored tab that is not a tab shows the works", () => {
    for (const bad of ["", "music", undefined, null]) expect(tabOf(bad)).toBe("trace");
    expect(all(tabsHtml("nope", [], [], t), /aria-selected="(\w+)"/g)).toEqual(["true", "false", "false"]);
  });
});

describe("works", () => {
  const work = (i, over = {}) => ({
    title: `작업 ${i}`, folder: `문서/작업 ${i}`, path: `/home/me/문서/작업 ${i}`, state: "active", status: "진행 중",
    count: 3, days: 0, last: "오늘 14:20", files: [{ name: `f${i}.docx`, path: `/p/f${i}.docx`, when: "14:20" }], ...over,
  });

  it("no answer yet: three loading rows with shrinking bars", () => {
    const html = worksHtml(null, t);
    expect(all(html, /class="wrow sk" style="--i:(\d)"/g)).toEqual(["0", "1", "2"]);
    expect(all(html, /width:(\d+)%/g)).toEqual(["38", "62", "32", "54", "26", "46"]);
  });

  it("an empty answer says where work is looked for", () => {
    expect(worksHtml([], t)).toBe('<p class="empty-text">works.empty</p>');
  });

  it("six works show four rows, each continuing its own index", () => {
    const html = worksHtml([1, 2, 3, 4, 5, 6].map((i) => work(i)), t);
    expect(all(html, /data-continue="(\d)"/g)).toEqual(["0", "1", "2", "3"]);
    expect(html).not.toContain("작업 5");
  });

  it("a row opens its folder and its newest file, with status, count and time", () => {
    const html = worksHtml([work(1, { state: "paused", status: "9일 멈춤", count: 5 })], t);
    expect(html).toContain('class="wrow paused"');
    expect(all(html, /data-open="([^"]+)"/g)).toEqual(["/home/me/문서/작업 1", "/p/f1.docx"]);
    expect(html).toContain('title="works.open{&quot;name&quot;:&quot;문서/작업 1&quot;}"');
    expect(html).toContain('<span class="wst">9일 멈춤</span> · <button type="button" class="wfile"');
    expect(html).toContain('works.files{&quot;n&quot;:5}');
    expect(html).toContain('<span class="wwhen mono">14:20</span>');
  });

  it("a work without files shows status and count only, and an empty time", () => {
    const html = worksHtml([work(1, { files: [] })], t);
    expect(html).not.toContain("wfile");
    expect(html).toContain('<div class="wmeta"><span class="wst">진행 중</span> · works.files');
    expect(html).toContain('<span class="wwhen mono"></span>');
  });

  it("texts from the scan are escaped, and an unknown state adds no class", () => {
    const html = worksHtml([work(1, { title: '<img src=x onerror="1">', state: "x onclick=1", path: '"/><b>' })], t);
    expect(html).not.toMatch(/<img|<b>|onclick/);
    expect(html).toContain('class="wrow" style');
  });
});

describe("to-dos", () => {
  it("open ones first, newest first within each group", () => {
    const list = [
      { id: "u1", text: "a", done: false, createdMs: 1 },
      { id: "d3", text: "b", done: true, createdMs: 3 },
      { id: "u2", text: "c", done: false, createdMs: 2 },
    ];
    expect(sortTodos(list).map((x) => x.id)).toEqual(["u2", "u1", "d3"]);
    expect(list.map((x) => x.id)).toEqual(["u1", "d3", "u2"]);
  });

  it("each row toggles and removes by id, with labels that say the state", () => {
    const html = todosHtml([{ id: "t1", text: "보고서 <쓰기>", done: true, createdMs: 1 }], t);
    expect(html.startsWith('<div class="list-sheet"><div class="todo-row done">')).toBe(true);
    expect(html).toContain('role="checkbox" aria-checked="true" aria-label="보고서 &lt;쓰기&gt; todos.done" data-todo="t1"');
    expect(html).toContain('<span class="name">보고서 &lt;쓰기&gt;</span>');
    expect(html).toContain('aria-label="todos.remove{&quot;text&quot;:&quot;보고서 &lt;쓰기&gt;&quot;}" data-todo-del="t1"');
  });

  it("none: a sheet with the text that says what to type", () => {
    expect(todosHtml([], t)).toBe('<div class="sheet solo"><p class="empty-text">todos.empty</p></div>');
  });
});

describe("alerts", () => {
  const now = Date.UTC(2026, 2, 2, 9, 0, 0);

  it("one row per reminder in the host's order, with ring, time left and both buttons", () => {
    const rems = [
      { id: "r2", atMs: now + 150_000, label: "라면", kind: "timer", totalMs: 600_000 },
      { id: "r1", atMs: now + 3_909_000, label: "회의", kind: "reminder", totalMs: 0 },
    ];
    const html = alertsHtml(rems, now, t);
    expect(all(html, /data-rem="(\w+)"/g)).toEqual(["r2", "r1"]);
    expect(all(html, /role="timer">([^<]+)</g)).toEqual(["02:30", "1:05:09"]);
    // A quarter of the circle left for 2.5 of 10 minutes; nothing for a total of 0.
    expect(all(html, /stroke-dasharray="([^"]+)"/g)).toEqual(["22.0 88.0", "0.0 88.0"]);
    expect(all(html, /data-rem-add="(\w+)"/g)).toEqual(["r2", "r1"]);
    expect(all(html, /data-rem-off="(\w+)"/g)).toEqual(["r2", "r1"]);
    expect(html).toContain('class="desc">alerts.at{&quot;time&quot;:');
  });

  it("none: a sheet with the text that says what to type", () => {
    expect(alertsHtml([], now, t)).toBe('<div class="sheet solo"><p class="empty-text">alerts.empty</p></div>');
  });

  const countdowns = [
    [3_909_000, "1:05:09"],
    [59_200, "01:00"],
    [3_600_000, "1:00:00"],
    [-5000, "00:00"],
    [0, "00:00"],
  ];
  for (const [ms, text] of countdowns) {
    it(`${ms} ms left reads ${text}`, () => expect(formatCountdown(ms)).toBe(text));
  }

  it("the ring clamps an overdue or a future-longer-than-total reminder", () => {
    expect(ringDash({ atMs: now - 1, totalMs: 10 }, now, RING_CIRCUMFERENCE)).toBe("0.0 88.0");
    expect(ringDash({ atMs: now + 99, totalMs: 10 }, now, RING_CIRCUMFERENCE)).toBe("88.0 88.0");
  });
});
