// The folded island's entrance and exit: the box grows out of, and shrinks back into, a 44 px
// sliver at the top centre, its children fading in after it and out before it.

import { replay } from "../core/util.js";

const GROW = "cubic-bezier(0.32, 0.72, 0, 1)";
const SETTLE = "cubic-bezier(0.23, 1, 0.32, 1)";
const SHRINK = "cubic-bezier(0.55, 0, 0.75, 0.2)";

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

// The items of a computed list property, split at the commas outside brackets.
function items(list) {
  const out = [];
  let depth = 0;
  let from = 0;
  for (let i = 0; i < list.length; i++) {
    if (list[i] === "(") depth++;
    else if (list[i] === ")") depth--;
    else if (list[i] === "," && depth === 0) {
      out.push(list.slice(from, i).trim());
      from = i + 1;
    }
  }
  out.push(list.slice(from).trim());
  return out;
}

// The animations the style sheet gives an element, as one `animation` value, so that a move added
// beside them does not stop them (a lyrics card widening, a breathing glow).
function ownAnimations(el) {
  const cs = getComputedStyle(el);
  if (cs.animationName === "none") return "";
  const names = items(cs.animationName);
  const longhands = [cs.animationDuration, cs.animationTimingFunction, cs.animationDelay, cs.animationIterationCount,
    cs.animationDirection, cs.animationFillMode].map(items);
  return names.map((name, i) => [name, ...longhands.map((l) => l[i % l.length])].join(" ")).join(", ");
}

// A CSS animation on an element drawn for this move, beside its own, with what the box's script
// animation gives: `finished` and `cancel()`.
function cssPlay(el, name, ms, { delay = 0, easing = "linear", fill = "none", vars = {} } = {}) {
  for (const [k, v] of Object.entries(vars)) el.style.setProperty(k, v);
  el.style.removeProperty("animation");
  const own = ownAnimations(el);
  let cancel;
  const finished = new Promise((resolve, reject) => {
    const ended = (event) => {
      if (event.target !== el || event.animationName !== name) return;
      el.removeEventListener("animationend", ended);
      resolve();
    };
    el.addEventListener("animationend", ended);
    cancel = () => {
      el.removeEventListener("animationend", ended);
      if (el.style.animation.includes(name)) el.style.animation = own;
      reject(new DOMException("cancelled", "AbortError"));
    };
  });
  finished.catch(() => {});
  el.style.animation = [`${name} ${ms}ms ${easing} ${delay}ms 1 normal ${fill}`, own].filter(Boolean).join(", ");
  return { finished, cancel };
}

export function enter(box, isPill) {
  const s = shape(box, isPill);
  const [a, b, c] = islandFrames(s);
  const anims = [
    replay(box, [{ ...a, opacity: 0.6 }, { ...b, offset: s.tall ? 0.42 : 0.7 }, c],
      { duration: s.tall ? 680 : 560, easing: GROW }),
  ];
  parts(box).forEach((child, i) => {
    anims.push(cssPlay(child, "isle-part-in", 360, { delay: (s.tall ? 240 : 160) + 55 * i, easing: SETTLE, fill: "backwards" }));
  });
  return anims;
}

// The box animation first, then its children's; all hold their end state until cancelled.
export function exit(box, isPill) {
  const s = shape(box, isPill);
  const [a, b, c] = islandFrames(s);
  const children = parts(box).map((child) => cssPlay(child, "isle-part-out", 140, { fill: "forwards" }));
  const whole = replay(box, [c, { ...b, offset: s.tall ? 0.55 : 0.3 }, { ...a, opacity: isPill ? 1 : 0 }],
    { duration: s.tall ? 460 : 340, delay: 60, easing: SHRINK, fill: "forwards" });
  return [whole, ...children];
}

export function fadeIn(el, dy = 4, ms = 260) {
  return cssPlay(el, "isle-fade-in", ms, { easing: SETTLE, vars: { "--fade-dy": `${dy}px` } });
}

export function fadeOutUp(el, ms = 140) {
  return cssPlay(el, "isle-fade-out", ms, { fill: "forwards" });
}
