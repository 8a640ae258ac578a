import { describe, it, expect, beforeEach, afterEach, vi } from "vitest";
import { createDropFlow, dropFileName } from "../src/drop/flow.js";
import { paperExt, paperIcon } from "../src/core/paper.js";

describe("paper icon", () => {
  const cases = [
    ["report.final.docx", "DOCX"],
    ["README", "FILE"],
    ["photo.jpeg", "JPEG"],
    ["db.backup", "BACK"],
    ["표.xlsx", "XLSX"],
    [".bashrc", "BASH"],
  ];
  for (const [name, ext] of cases) it(`${name} shows ${ext}`, () => expect(paperExt(name)).toBe(ext));

  it("escapes what it shows and hides itself from assistive technology", () => {
    expect(paperIcon("x.<b>")).toBe('<span class="paper" aria-hidden="true"><span class="ext mono">&lt;B&gt;</span></span>');
  });
});

describe("dropped file name", () => {
  const cases = [
    ["C:\\Users\\me\\Desktop\\report.final.docx", "report.final.docx"],
    ["/home/me/문서/보고서.hwp", "보고서.hwp"],
    ["/home/me/mixed\\name.txt", "name.txt"],
    ["plain.txt", "plain.txt"],
    ["/home/me/folder/", "/home/me/folder/"],
  ];
  for (const [path, name] of cases) it(`${path} is ${name}`, () => expect(dropFileName(path)).toBe(name));
});

// A drop flow over a stand-in view machine: every effect is written to one list, the animation
// ends when the test says so.
function rig({ view = "capsule", reduced = false, ratio = 1, inside = false } = {}) {
  const S = { view, dragging: false, eating: false, beforeDrop: "hidden", inside };
  const effects = [];
  const animations = [];
  let flow;
  flow = createDropFlow({
    state: S,
    setView(next) {
      if (next === S.view) return;
      if (next === "drop") S.beforeDrop = S.view;
      S.view = next;
      effects.push(`view ${next}`);
      flow.onViewChange(next);
    },
    openWide: (wide) => effects.push(wide ? "wide" : "narrow"),
    cancelAutoHide: () => {},
    scheduleAutoHide: (ms) => effects.push(`fold in ${ms}`),
    reducedMotion: () => reduced,
    animate(name, x, y) {
      effects.push(`eat ${name} at ${x},${y}`);
      return new Promise((resolve) => animations.push(resolve));
    },
    handOver: (name, path) => effects.push(`card ${name} ${path}`),
    pixelRatio: () => ratio,
    log: () => {},
  });
  return { S, flow, effects, animations };
}

const flush = () => new Promise((resolve) => setImmediate(resolve));
const FILE = "C:\\Users\\me\\Desktop\\report.final.docx";

describe("drop flow", () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] }));
  afterEach(() => vi.useRealTimers());

  // Each row: the view it starts from (capsule unless said), the steps (a drag report, a wait, the animation's end) and the
  // effects and view that must follow.
  const cases = [
    {
      name: "a drop eats the file at its CSS position, folds and hands the whole path to the card",
      ratio: 2,
      steps: [["enter", [FILE], 1200, 660], ["drop", [FILE], 1200, 660], ["eaten"]],
      effects: ["view drop", "wide", "wide", "eat report.final.docx at 600,330", "view hidden", `card report.final.docx ${FILE}`],
      view: "hidden",
    },
    {
      name: "a second drop while the animation runs is ignored, so one file gets one card",
      steps: [["drop", ["/a/1.pdf"], 10, 10], ["drop", ["/a/1.pdf"], 10, 10], ["drop", ["/a/2.pdf"], 10, 10], ["eaten"]],
      effects: ["view drop", "wide", "eat 1.pdf at 10,10", "view hidden", "card 1.pdf /a/1.pdf"],
      view: "hidden",
    },
    {
      name: "of three dropped files only the first is taken",
      steps: [["drop", ["/a/one.txt", "/a/two.txt", "/a/three.txt"], 0, 0], ["eaten"]],
      effects: ["view drop", "wide", "eat one.txt at 0,0", "view hidden", "card one.txt /a/one.txt"],
      view: "hidden",
    },
    {
      name: "with reduced motion a drop folds at once without the flying paper",
      reduced: true,
      steps: [["drop", ["/a/x.png"], 5, 5]],
      effects: ["view drop", "wide", "view hidden", "card x.png /a/x.png"],
      view: "hidden",
    },
    {
      name: "a drag without paths (dragged text) opens nothing, and its drop is ignored",
      steps: [["enter", [], 0, 0], ["drop", [], 0, 0], ["drop", [""], 0, 0]],
      effects: [],
      view: "capsule",
    },
    {
      name: "a leave returns to the capsule after 250 ms and folds 800 ms later with the pointer outside",
      steps: [["enter", ["/a/x"], 0, 0], ["leave"], ["wait", 249], ["check", "drop"], ["wait", 1]],
      effects: ["view drop", "wide", "narrow", "view capsule", "fold in 800"],
      view: "capsule",
    },
    {
      name: "a drag entered from home and left goes back home without folding",
      from: "home",
      steps: [["enter", ["/a/x"], 0, 0], ["leave"], ["wait", 250]],
      effects: ["view drop", "wide", "narrow", "view home"],
      view: "home",
    },
    {
      name: "the drag flag ending gives 700 ms, and a drag coming back within them keeps the view",
      steps: [["flag", true], ["flag", false], ["wait", 600], ["flag", true], ["wait", 2000], ["check", "drop"],
        ["flag", false], ["wait", 699], ["check", "drop"], ["wait", 1]],
      effects: ["view drop", "wide", "wide", "narrow", "view capsule", "fold in 800"],
      view: "capsule",
    },
    {
      name: "a drag end that no report brings: the view leaves 2500 ms after it was entered",
      steps: [["flag", true], ["drop", [], 0, 0], ["wait", 2499], ["check", "drop"], ["wait", 1]],
      effects: ["view drop", "wide", "narrow", "view capsule", "fold in 800"],
      view: "capsule",
    },
    {
      name: "while the drag stays over the island the drop view stays",
      steps: [["flag", true], ["wait", 10_000]],
      effects: ["view drop", "wide"],
      view: "drop",
    },
    {
      name: "a leave or a flag end while eating does not leave the drop view",
      steps: [["drop", ["/a/x.md"], 1, 2], ["leave"], ["flag", false], ["wait", 5000], ["check", "drop"], ["eaten"]],
      effects: ["view drop", "wide", "eat x.md at 1,2", "view hidden", "card x.md /a/x.md"],
      view: "hidden",
    },
  ];

  for (const c of cases) {
    it(c.name, async () => {
      const r = rig({ view: c.from ?? "capsule", reduced: c.reduced, ratio: c.ratio });
      for (const [what, a, b, d] of c.steps) {
        if (what === "wait") vi.advanceTimersByTime(a);
        else if (what === "check") expect(r.S.view).toBe(a);
        else if (what === "flag") r.flow.onDragFlag(a);
        else if (what === "eaten") {
          r.animations.shift()();
          await flush();
        } else r.flow.onFileDrag(what, a, b, d);
      }
      await flush();
      expect(r.effects).toEqual(c.effects);
      expect(r.S.view).toBe(c.view);
      expect(r.S.eating).toBe(r.animations.length > 0);
    });
  }

  it("after a drop the drag is over: nothing holds the folded island open", async () => {
    const r = rig();
    r.flow.onDragFlag(true);
    r.flow.onFileDrag("drop", ["/a/x"], 0, 0);
    r.animations.shift()();
    await flush();
    expect([r.S.dragging, r.S.eating, r.S.view]).toEqual([false, false, "hidden"]);
  });
});
