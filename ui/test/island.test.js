import { describe, it, expect } from "vitest";
import {
  emptyStack, pushCard, replaceCard, removeCard, stepCard, currentCard, answerPreview, fileBadge, folderOf,
} from "../src/island/stack.js";

const card = (kind) => ({ id: kind, kind });
const ops = {
  push: (s, kind) => pushCard(s, card(kind)),
  remove: (s, kind) => removeCard(s, kind),
  step: (s, delta) => stepCard(s, delta),
  replace: (s, kind) => replaceCard(s, kind, (c) => ({ ...c, touched: true })),
};
const run = (steps, from = emptyStack) => steps.reduce((s, [op, arg]) => ops[op](s, arg), from);
const look = (s) => ({ kinds: s.cards.map((c) => c.kind), cur: s.cur, current: currentCard(s)?.kind ?? null });

describe("card stack", () => {
  const table = [
    ["starts empty", [], [], -1],
    ["a pushed card is current", [["push", "answer"]], ["answer"], 0],
    ["newest first", [["push", "clip"], ["push", "file"]], ["file", "clip"], 0],
    ["a kind already present moves to the front, never twice", [["push", "clip"], ["push", "file"], ["push", "clip"]], ["clip", "file"], 0],
    ["five kinds stay within the limit",
      [["push", "answer"], ["push", "trace"], ["push", "clip"], ["push", "file"], ["push", "music"], ["push", "answer"]],
      ["answer", "music", "file", "clip", "trace"], 0],
    ["stepping goes towards older cards and stops at the last",
      [["push", "clip"], ["push", "file"], ["step", 120], ["step", 120]], ["file", "clip"], 1],
    ["stepping back up stops at the newest", [["push", "clip"], ["push", "file"], ["step", 1], ["step", -3], ["step", -3]], ["file", "clip"], 0],
    ["one card does not step", [["push", "clip"], ["step", 1]], ["clip"], 0],
    ["removing the front card keeps the middle one current",
      [["push", "clip"], ["push", "file"], ["push", "answer"], ["step", 1], ["remove", "answer"]], ["file", "clip"], 0],
    ["removing the current card makes the next older one current",
      [["push", "clip"], ["push", "file"], ["push", "answer"], ["step", 1], ["remove", "file"]], ["answer", "clip"], 1],
    ["removing the current last card makes the new last current",
      [["push", "clip"], ["push", "file"], ["step", 1], ["remove", "clip"]], ["file"], 0],
    ["removing the last card empties the stack", [["push", "clip"], ["remove", "clip"]], [], -1],
    ["removing an absent card changes nothing", [["push", "clip"], ["remove", "file"]], ["clip"], 0],
    ["replacing keeps the current card", [["push", "trace"], ["push", "file"], ["step", 1], ["replace", "trace"]], ["file", "trace"], 1],
    ["replacing an absent card changes nothing", [["push", "file"], ["replace", "trace"]], ["file"], 0],
  ];
  for (const [name, steps, kinds, cur] of table) {
    it(name, () => {
      const s = run(steps);
      expect(look(s)).toEqual({ kinds, cur, current: kinds[cur] ?? null });
    });
  }

  it("replaces the card in place with what f returns", () => {
    const s = run([["push", "trace"], ["push", "file"], ["replace", "trace"]]);
    expect(s.cards[1]).toEqual({ id: "trace", kind: "trace", touched: true });
  });

  it("returns new stacks and leaves the old ones as they were", () => {
    const a = run([["push", "clip"]]);
    const b = ops.push(a, "file");
    expect(look(a).kinds).toEqual(["clip"]);
    expect(look(b).kinds).toEqual(["file", "clip"]);
  });
});

describe("answer preview", () => {
  const table = [
    ["Markdown marks go", "## Title\n**bold** and `code`", "Title bold and code"],
    ["underscores stay, as the answer shows them", "`value_200_1` and _it_ and __init__", "value_200_1 and _it_ and __init__"],
    ["a fenced block becomes a space", "Before\n```js\nlet x = 1;\n```\nafter", "Before after"],
    ["only a fenced block leaves nothing", "```\nonly code\n```", ""],
    ["bullets at line starts go", "- one\n• two\n  - three", "one two three"],
    ["a quote mark goes", "> quoted", "quoted"],
    ["a minus inside a line stays", "5 - 3 = 2", "5 - 3 = 2"],
    ["white space collapses", "  a \n\n\t b  ", "a b"],
  ];
  for (const [name, text, want] of table) it(name, () => expect(answerPreview(text)).toBe(want));
});

describe("file card texts", () => {
  const badges = [["report.pdf", "PDF"], ["archive.tar.gz", "GZ"], ["notes.markdown", "MARK"], ["README", "FILE"], ["한글.hwpx", "HWPX"]];
  for (const [name, want] of badges) it(`badge of ${name} is ${want}`, () => expect(fileBadge(name)).toBe(want));
  const folders = [["/home/u/Downloads/a.pdf", "/home/u/Downloads"], ["C:\\Users\\u\\a.pdf", "C:\\Users\\u"], ["a.pdf", "a.pdf"]];
  for (const [path, want] of folders) it(`folder of ${path}`, () => expect(folderOf(path)).toBe(want));
});
