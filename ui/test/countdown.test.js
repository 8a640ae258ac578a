import { describe, it, expect } from "vitest";
import { formatCountdown, fractionLeft, ringDash, ringEmpty, nextDueReminder } from "../src/core/time.js";
import { haloDash, haloPath } from "../src/notch.js";

const HOUR = 3_600_000;

describe("countdown arithmetic", () => {
  const texts = [
    ["exactly an hour", HOUR, "1:00:00"],
    ["just under an hour rounds up to the second", HOUR - 1, "1:00:00"],
    ["a second less", HOUR - 1000, "59:59"],
    ["a part second counts as one", 1, "00:01"],
    ["overdue", -30_000, "00:00"],
  ];
  for (const [name, ms, want] of texts) it(name, () => expect(formatCountdown(ms)).toBe(want));

  const fractions = [
    ["a new ten-minute timer is whole", { atMs: 600_000, totalMs: 600_000 }, 0, 1],
    ["halfway", { atMs: 600_000, totalMs: 600_000 }, 300_000, 0.5],
    ["overdue is nothing", { atMs: 600_000, totalMs: 600_000 }, 700_000, 0],
    ["a reminder without a length is nothing", { atMs: 600_000, totalMs: 0 }, 0, 0],
    ["a length past the due time is capped", { atMs: 600_000, totalMs: 100_000 }, 0, 1],
  ];
  for (const [name, rem, now, want] of fractions) it(name, () => expect(fractionLeft(rem, now)).toBe(want));

  it("the notch counts the earliest of those due within the hour", () => {
    const list = [{ id: "later", atMs: 40 * 60_000 }, { id: "sooner", atMs: 10 * 60_000 }, { id: "far", atMs: 61 * 60_000 }];
    expect(nextDueReminder(list, 0).id).toBe("sooner");
    expect(nextDueReminder([list[2]], 0)).toBe(null);
    expect(nextDueReminder([list[2]], 60_000 + 1).id).toBe("far");
  });
});

describe("rings and halo at their ends", () => {
  it("an ended ring draws no arc, so its round caps leave no dot", () => {
    const ended = { atMs: 1000, totalMs: 600_000 };
    expect(ringDash(ended, 1000, 37.7)).toBe("0.0 37.7");
    expect(ringEmpty(ended, 1000, 37.7)).toBe(true);
    expect(ringEmpty({ atMs: 1000, totalMs: 0 }, 0, 37.7)).toBe(true);
    expect(ringEmpty({ atMs: 1000, totalMs: 1000 }, 0, 37.7)).toBe(false);
  });

  const dashes = [
    ["a whole halo", 1, { dasharray: "100.00 200", dashoffset: "0.00", opacity: "1" }],
    ["half of it round the bottom centre", 0.5, { dasharray: "50.00 200", dashoffset: "-25.00", opacity: "1" }],
    ["a sliver is hidden", 0.005, { dasharray: "0.50 200", dashoffset: "-49.75", opacity: "0" }],
    ["none at the end", 0, { dasharray: "0.00 200", dashoffset: "-50.00", opacity: "0" }],
    ["out of range is clamped", 2, { dasharray: "100.00 200", dashoffset: "0.00", opacity: "1" }],
  ];
  for (const [name, r, want] of dashes) it(name, () => expect(haloDash(r)).toEqual(want));

  it("runs the halo 3.5 px inside the notch, down, along the bottom and up", () => {
    expect(haloPath(100, 32)).toBe("M3.5 0V16A12.5 12.5 0 0 0 16 28.5H84A12.5 12.5 0 0 0 96.5 16V0");
  });
});
