// The folded island's entrance and exit: the box grows out of, and shrinks back into, a 44 px
// sliver at the top centre, its children fading in after it and out before it.

import { easedKeyframes, playCss, setKeyframes } from "../core/motion-css.js";

const GROW = [0.32, 0.72, 0, 1];
const SETTLE = "cubic-bezier(0.23, 1, 0.32, 1)";
const SHRINK = [0.55, 0, 0.75, 0.2];

function shape(box, isPill) {
  const w = box.offsetWidth;
  const h = box.offsetHeight;
  const first = box.firstElementChild;
  const r = first ? parseFloat(getComputedStyle(first).borderTopLeftRadius) : NaN;
  return { w, h, r: Number.isFinite(r) ? r : 19, g: Math.max(0, (w - 44) / 2), tall: h > 60, isPill };
}

// Three clip-path keyframes (first, middle, last) of the given shape.
export function islandFrames({ h, r, g, isPill }) {
  if (isPill) {
    const whole = { clipPath: "inset(0 0 0 0 round 0 0 19px 19px)" };
    return [{ clipPath: `inset(5px ${g}px ${h - 9}px ${g}px round 2px)` }, whole, { ...whole }];
  }
  return [
    { clipPath: `inset(0 ${g}px ${h - 4}px ${g}px round 2px)`, transform: "translateY(-15px)" },
    { clipPath: `inset(0 0 ${Math.max(0, h - 38)}px 0 round 19px)`, transform: "translateY(0px)" },
    { clipPath: `inset(0 0 0 0 round ${r}px)`, transform: "none" },
  ];
}

function parts(box) {
  const first = box.firstElementChild;
  return first ? [...first.children] : [];
}

// The box's grow and shrink: clip-paths from the card's shape, middles where a script animation
// eased by the whole curve would put them. A pill only clips; a card also drops in from above and
// fades with the progress, where a pill stays whole as it shrinks.
const DROPS = ["translateY(-15px)", "translateY(0px)", "none"];
const MIDDLES = { in: { tall: 0.42, short: 0.7 }, out: { tall: 0.55, short: 0.3 } };

function boxMove(way, s) {
  const clips = islandFrames(s).map((f) => f.clipPath);
  const frame = (k, opacity, offset) =>
    ({ offset, css: `clip-path: ${clips[k]};${s.isPill ? "" : ` transform: ${DROPS[k]};`} opacity: ${opacity}` });
  const m = MIDDLES[way][s.tall ? "tall" : "short"];
  const name = `isle-${way}-${s.tall ? "tall" : "short"}${s.isPill ? "-pill" : ""}`;
  const frames = way === "in"
    ? [frame(0, 0.6, 0), frame(1, 0.6 + 0.4 * m, m), frame(2, 1, 1)]
    : [frame(2, 1, 0), frame(1, s.isPill ? 1 : 1 - m, m), frame(0, s.isPill ? 1 : 0, 1)];
  return setKeyframes(name, easedKeyframes(name, way === "in" ? GROW : SHRINK, frames));
}

export function enter(box, isPill) {
  const s = shape(box, isPill);
  const anims = [playCss(box, boxMove("in", s), s.tall ? 680 : 560)];
  parts(box).forEach((child, i) => {
    anims.push(playCss(child, "isle-part-in", 360, { delay: (s.tall ? 240 : 160) + 55 * i, easing: SETTLE, fill: "backwards" }));
  });
  return anims;
}

// The box animation first, then its children's; all hold their end state until cancelled.
export function exit(box, isPill) {
  const s = shape(box, isPill);
  const children = parts(box).map((child) => playCss(child, "fade-out", 140, { fill: "forwards" }));
  const whole = playCss(box, boxMove("out", s), s.tall ? 460 : 340, { delay: 60, fill: "forwards" });
  return [whole, ...children];
}

// Two depths, each with keyframes of its own.
export function fadeIn(el, { deep = false, ms = 260 } = {}) {
  return playCss(el, deep ? "isle-fade-in-deep" : "isle-fade-in", ms, { easing: SETTLE });
}

export function fadeOutUp(el, ms = 140) {
  return playCss(el, "isle-fade-out", ms, { fill: "forwards" });
}
