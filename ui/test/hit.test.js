import { describe, it, expect } from "vitest";
import { foldedRect, dropRect, layerRect, readingTime, leaveDelay } from "../src/core/hit.js";

const box = (left, right, bottom) => ({ left, right, bottom, top: 0 });

describe("folded rectangle", () => {
  it("is null with nothing shown", () => expect(foldedRect([])).toBeNull());

  it("widens the notch by 6 px each side and reaches 6 px below it", () => {
    expect(foldedRect([box(550, 630, 32)])).toEqual({ x: 544, y: 0, w: 92, h: 38 });
  });

  it("spans the notch and a card from the leftmost to the rightmost edge", () => {
    expect(foldedRect([box(550, 630, 32), box(400, 780, 120)])).toEqual({ x: 394, y: 0, w: 392, h: 126 });
  });
});

describe("drop rectangle", () => {
  const cases = [
    ["a short drop box keeps the least height", 0, 100, 240],
    ["a taller one reaches 80 px below it", 0, 200, 280],
    ["the top offset counts", 30, 200, 310],
  ];
  for (const [name, top, height, h] of cases) {
    it(name, () => expect(dropRect(1180, top, height)).toEqual({ x: 0, y: 0, w: 1180, h }));
  }
});

describe("layer rectangle", () => {
  it("undoes the centring shift and adds 8 px left, right and below", () => {
    expect(layerRect(590, 600, 0, 120)).toEqual({ x: 282, y: 0, w: 616, h: 128 });
  });
  it("keeps half pixels", () => {
    expect(layerRect(590, 181, 0, 38)).toEqual({ x: 590 - 90.5 - 8, y: 0, w: 197, h: 46 });
  });
});

describe("readingTime", () => {
  const turn = (a) => ({ q: "q", a });
  const cases = [
    ["answer pane closed", false, [turn("x".repeat(50))], 0],
    ["no turns", true, [], 0],
    ["white space only", true, [turn("  \n ")], 0],
    ["50 characters", true, [turn("x".repeat(50))], 4500],
    ["trimmed before counting", true, [turn("  " + "x".repeat(50) + "\n")], 4500],
    ["100 characters", true, [turn("x".repeat(100))], 6500],
    ["162 characters", true, [turn("x".repeat(162))], 8980],
    ["163 characters caps at 9000", true, [turn("x".repeat(163))], 9000],
    ["only the last turn counts", true, [turn("x".repeat(160)), turn("")], 0],
    ["counted in UTF-16 code units", true, [turn("😀".repeat(10))], 2500 + 40 * 20],
  ];
  for (const [name, chatting, turns, want] of cases) {
    it(name, () => expect(readingTime(chatting, turns)).toBe(want));
  }
});

describe("leave delay", () => {
  it("is 1800 ms, 4000 ms just after a file arrived, or the reading time when longer", () => {
    expect(leaveDelay(false, 0)).toBe(1800);
    expect(leaveDelay(true, 0)).toBe(4000);
    expect(leaveDelay(false, 6500)).toBe(6500);
    expect(leaveDelay(true, 4500)).toBe(4500);
  });
});
