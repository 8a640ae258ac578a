import { describe, it, expect } from "vitest";
import { easedKeyframes } from "../src/core/motion-css.js";

// A cubic-bezier() easing at time fraction x, as a browser computes it.
function cubicBezier(x1, y1, x2, y2) {
  const at = (a, b, s) => 3 * a * (1 - s) * (1 - s) * s + 3 * b * (1 - s) * s * s + s * s * s;
  return (x) => {
    let lo = 0;
    let hi = 1;
    for (let i = 0; i < 50; i++) {
      const mid = (lo + hi) / 2;
      if (at(x1, x2, mid) < x) lo = mid;
      else hi = mid;
    }
    return at(y1, y2, (lo + hi) / 2);
  };
}

// What a browser draws at time fraction t of a rule from easedKeyframes whose frames set one number.
function cssAt(rule, t) {
  const frames = [...rule.matchAll(/([\d.]+)% \{ --v: ([-\d.]+);(?: animation-timing-function: cubic-bezier\(([^)]*)\);)? \}/g)]
    .map((m) => ({ at: Number(m[1]) / 100, v: Number(m[2]), easing: m[3] && cubicBezier(...m[3].split(",").map(Number)) }));
  expect(frames.at(-1).at).toBe(1);
  const i = Math.max(0, frames.findLastIndex((f) => f.at <= t && f.easing));
  const [a, b] = [frames[i], frames[i + 1]];
  return a.v + a.easing((t - a.at) / (b.at - a.at)) * (b.v - a.v);
}

// What a script animation with the same keyframes and one easing over the whole move draws.
function scriptAt(curve, frames, t) {
  const p = curve(t);
  const i = Math.max(0, frames.findLastIndex((f) => f.offset <= p && f !== frames.at(-1)));
  const [a, b] = [frames[i], frames[i + 1]];
  return a.v + ((p - a.offset) / (b.offset - a.offset)) * (b.v - a.v);
}

describe("a move eased over its whole length, as CSS keyframes", () => {
  const cases = [
    ["the card growing", [0.32, 0.72, 0, 1], [0, 0.42, 1], [0, 100, 140]],
    ["the clip strip growing", [0.32, 0.72, 0, 1], [0, 0.7, 1], [10, -20, 0]],
    ["the card shrinking", [0.55, 0, 0.75, 0.2], [0, 0.55, 1], [1, 0.45, 0]],
    ["the clip strip shrinking", [0.55, 0, 0.75, 0.2], [0, 0.3, 1], [1, 0.7, 0]],
    ["the drop's pulse, two middles", [0.32, 0.72, 0, 1], [0, 0.55, 0.8, 1], [1, 0.9, 1.04, 1]],
    ["no middle", [0.25, 0.1, 0.25, 1], [0, 1], [0, 1]],
  ];
  for (const [name, bezier, offsets, values] of cases) {
    it(`${name}: draws what one eased script animation drew`, () => {
      const curve = cubicBezier(...bezier);
      const frames = offsets.map((offset, i) => ({ offset, v: values[i], css: `--v: ${values[i]}` }));
      const rule = easedKeyframes("m", bezier, frames);
      expect(rule).toMatch(/^@keyframes m \{ 0% \{/);
      const span = Math.max(...values) - Math.min(...values);
      let worst = 0;
      for (let k = 0; k <= 400; k++) {
        const t = k / 400;
        worst = Math.max(worst, Math.abs(cssAt(rule, t) - scriptAt(curve, frames, t)) / span);
      }
      expect(worst, rule).toBeLessThan(1e-4);
    });
  }
});
