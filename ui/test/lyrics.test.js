import { describe, it, expect } from "vitest";
import { parseLrc, lyricIndexAt, lyricProgress, trackPosition, trackFraction, clockText, lineTops, lineLook } from "../src/island/lrc.js";

describe("LRC parsing", () => {
  const table = [
    ["two tags give two lines", "[00:12.34][01:02.00]Hello", [{ at: 12340, text: "Hello" }, { at: 62000, text: "Hello" }]],
    ["a colon before the fraction counts as a point", "[01:02:5]x", [{ at: 62500, text: "x" }]],
    ["a fraction of two digits is hundredths", "[00:01.05]x", [{ at: 1050, text: "x" }]],
    ["a fraction of three digits is milliseconds", "[00:01.123]x", [{ at: 1123, text: "x" }]],
    ["three digits of minutes", "[100:00]x", [{ at: 6_000_000, text: "x" }]],
    ["metadata tags are no time tags", "[ar:Name]\n[ti:Song]", []],
    ["lines without a tag are skipped", "plain\n[00:01]a", [{ at: 1000, text: "a" }]],
    ["a line of tags only is empty", "[00:03.00]", [{ at: 3000, text: "" }]],
    ["text is trimmed; CRLF line ends", "[00:02]  b  \r\n[00:01] a\r\n", [{ at: 1000, text: "a" }, { at: 2000, text: "b" }]],
    ["equal times keep their order", "[00:01]first\n[00:01]second", [{ at: 1000, text: "first" }, { at: 1000, text: "second" }]],
    ["four digits of minutes are no tag", "[1000:00]x", []],
  ];
  for (const [name, text, want] of table) it(name, () => expect(parseLrc(text)).toEqual(want));
  it("takes nothing from no text", () => expect(parseLrc(null)).toEqual([]));
});

describe("current line and its progress", () => {
  const lines = parseLrc("[00:01]a\n[00:03]b\n[00:07]c");
  const table = [
    ["before the first line none is current", 999, -1, 0],
    ["the first line at its own time", 1000, 0, 0],
    ["halfway through the first line", 2000, 0, 0.5],
    ["the middle line", 5000, 1, 0.5],
    ["the last line runs four seconds", 9000, 2, 0.5],
    ["and then stays full", 20000, 2, 1],
  ];
  for (const [name, pos, index, progress] of table) {
    it(name, () => {
      expect(lyricIndexAt(lines, pos)).toBe(index);
      expect(lyricProgress(lines, index, pos)).toBeCloseTo(progress, 6);
    });
  }
  it("finds nothing in no lines", () => expect(lyricIndexAt([], 5000)).toBe(-1));
  it("two lines at one time take at least a millisecond", () => {
    const same = parseLrc("[00:01]a\n[00:01]b");
    expect(lyricProgress(same, 0, 1000)).toBe(0);
  });
});

describe("track position", () => {
  const table = [
    ["a paused track keeps its position", { posMs: 5000, durMs: 10000, playing: false, at: 0 }, 4000, 5000],
    ["a playing one moves by the time since its sample", { posMs: 5000, durMs: 10000, playing: true, at: 1000 }, 3000, 7000],
    ["never past the end", { posMs: 9000, durMs: 10000, playing: true, at: 0 }, 5000, 10000],
    ["without a length it keeps going", { posMs: 9000, durMs: 0, playing: true, at: 0 }, 5000, 14000],
    ["never negative", { posMs: 0, durMs: 10000, playing: true, at: 5000 }, 0, 0],
  ];
  for (const [name, track, now, pos] of table) it(name, () => expect(trackPosition(track, now)).toBe(pos));
  it("a length of 0 shows no progress", () => expect(trackFraction({ posMs: 5, durMs: 0, playing: false }, 0)).toBe(0));
  const clocks = [[0, "0:00"], [59_499, "0:59"], [59_500, "1:00"], [3_725_000, "62:05"], [-4000, "0:00"]];
  for (const [ms, text] of clocks) it(`${ms} ms reads ${text}`, () => expect(clockText(ms)).toBe(text));
});

describe("lyrics layout", () => {
  it("before the first line, the first waits 10 px below the middle, smaller and dimmer", () => {
    expect(lineTops([27, 27], 118, -1)[0]).toBe(128);
    expect(lineLook(0 - -1)).toEqual({ scale: 0.8, opacity: 0.75 });
  });
  it("stacks lines down and up from the current one by their scaled heights", () => {
    const tops = lineTops([20, 20, 20], 100, 1);
    expect(tops).toEqual([100 - 10 - 10 - 20 * 0.8, 90, 90 + 20 + 10]);
  });
  const looks = [[0, 1, 1], [1, 0.8, 0.75], [3, 0.66, 0.22], [4, 0.66, 0], [-1, 0.8, 0.4], [-2, 0.7, 0.2], [-3, 0.66, 0]];
  for (const [offset, scale, opacity] of looks) {
    it(`a line ${offset} from the current one`, () => expect(lineLook(offset)).toEqual({ scale, opacity }));
  }
});
