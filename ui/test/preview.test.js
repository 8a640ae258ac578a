import { describe, it, expect } from "vitest";
import {
  readParams, statusOf, activeOf, demoConnection, demoReminders, demoTodos, demoWorks, keyShapeOk,
  DEFAULT_LEFT, DEMO_LYRICS,
} from "../src/preview/demo.js";

describe("query parameters", () => {
  const cases = [
    ["", { view: "home", chat: false, left: DEFAULT_LEFT, status: "plan62", nolink: false, isle: "", sample: "" }],
    ["?nolink=1&update=1&noalerts=1", { nolink: true, update: true, noalerts: true }],
    // A flag counts only with a value.
    ["?nolink&tray=&settings=0", { nolink: false, tray: false, settings: true }],
    ["?view=chat&confirm=1&act=1", { view: "home", chat: true, sample: "act" }],
    ["?view=chat&deeper=1&cant=1", { chat: true, sample: "cant" }],
    ["?view=capsule", { view: "capsule", chat: false }],
    ["?view=drop", { view: "drop" }],
    ["?view=banana", { view: "home" }],
    ["?left=0.25", { left: 0.25 }],
    ["?left=abc", { left: DEFAULT_LEFT }],
    ["?left=", { left: DEFAULT_LEFT }],
    ["?left=0", { left: 0 }],
    ["?status=api12000&isle=music&eat=1&ring=1&fold=1", { status: "api12000", isle: "music", eat: true, ring: true, fold: true }],
  ];
  for (const [search, want] of cases) {
    it(`"${search}"`, () => expect(readParams(search)).toMatchObject(want));
  }
});

describe("status parameter", () => {
  const cases = [
    ["plan62", { kind: "plan", pct: 62 }],
    ["plan0", { kind: "plan", pct: 0 }],
    ["api12000", { kind: "api", krw: 12000 }],
    ["api", { kind: "api", krw: 0 }],
    ["apix", { kind: "api", krw: 0 }],
    ["none", { kind: "none" }],
    ["", { kind: "none" }],
  ];
  for (const [value, want] of cases) it(`"${value}"`, () => expect(statusOf(value)).toEqual(want));
});

describe("demo connection", () => {
  const cases = [
    [{ provider: "chatgpt", codex: "plan" }, "codex"],
    [{ provider: "chatgpt", codex: "loggedout", keyHint: "sk-ant…" }, "none"],
    [{ provider: "apikey", cc: "plan", keyHint: "sk-ant…" }, "api"],
    [{ provider: "apikey", cc: "plan", keyHint: null }, "none"],
    [{ provider: "claude", cc: "plan" }, "cc"],
    [{ provider: null, cc: "missing", keyHint: "sk-ant…" }, "api"],
    [{ provider: "claude", cc: "apikey", keyHint: null }, "none"],
  ];
  for (const [conn, active] of cases) it(`${JSON.stringify(conn)} is ${active}`, () => expect(activeOf(conn)).toBe(active));

  it("nolink starts with nothing connected, otherwise Claude Code on a plan", () => {
    expect(demoConnection({ nolink: true })).toEqual({ provider: null, cc: "missing", codex: "missing", keyHint: null, active: "none" });
    expect(demoConnection({ nolink: false })).toMatchObject({ provider: "claude", cc: "plan", active: "cc" });
  });

  it("a key needs the prefix and 30 more characters without white space", () => {
    const p = "sk-ant-";
    expect(keyShapeOk(p + "x".repeat(29), p)).toBe(false);
    expect(keyShapeOk(p + "x".repeat(30), p)).toBe(true);
    expect(keyShapeOk(p + "x".repeat(15) + " " + "x".repeat(15), p)).toBe(false);
    expect(keyShapeOk("sk-xyz-" + "x".repeat(40), p)).toBe(false);
  });
});

describe("demo lists", () => {
  const start = 1_000_000_000_000;

  it("a 20-minute timer with the share left, and a reminder 16 hours away", () => {
    const [timer, later] = demoReminders(start, false, { noalerts: false, left: DEFAULT_LEFT });
    expect(timer).toEqual({ id: "r1", atMs: start + 760_800, label: "발표 연습", kind: "timer", totalMs: 1_200_000 });
    expect(later).toMatchObject({ id: "r2", atMs: start + 57_600_000, kind: "reminder", label: "측정 계획 보내기" });
    expect(demoReminders(start, true, { left: 0.5 })[0]).toMatchObject({ atMs: start + 600_000, label: "Practice talk" });
    expect(demoReminders(start, true, { noalerts: true, left: 1 })).toEqual([]);
  });

  it("three to-dos, newest last, the second done", () => {
    const todos = demoTodos(start, true);
    expect(todos.map((x) => [x.id, x.done, start - x.createdMs])).toEqual([["t1", false, 3000], ["t2", true, 2000], ["t3", false, 1000]]);
    expect(todos[0].text).toBe("Finish chapter 3 of the heat island report");
    expect(demoTodos(start, false)[2].text).toBe("측정 계획 선생님께 보내기");
  });

  it("three works per language with three files each, on the platform's own paths", () => {
    for (const [english, platform] of [[true, "linux"], [false, "windows"]]) {
      const works = demoWorks(english, platform);
      expect(works.map((w) => [w.state, w.count, w.days])).toEqual([["paused", 5, 9], ["active", 3, 0], ["active", 4, 1]]);
      expect(works.flatMap((w) => w.files.map((f) => f.path)).join("")).toBe("abcdefghi");
    }
    expect(demoWorks(true, "linux")[0].status).toBe("Paused 9d");
    expect(demoWorks(false, "linux")[1]).toMatchObject({ status: "진행 중", last: "오늘 14:20" });
    expect(demoWorks(true, "linux")[2].path).toBe("/home/me/dev/blog");
    expect(demoWorks(false, "windows")[2].path).toBe("C:\\dev\\blog");
  });

  it("six lyric lines from 01:30 to 01:56", () => {
    const stamps = DEMO_LYRICS.split("\n").map((l) => l.slice(0, 10));
    expect(stamps).toHaveLength(6);
    expect([stamps[0], stamps[5]]).toEqual(["[01:30.00]", "[01:56.00]"]);
  });
});
