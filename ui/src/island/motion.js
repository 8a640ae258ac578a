// The folded island's entrance and exit: the box grows out of, and shrinks back into, a 44 px
// sliver at the top centre, its children fading in after it and out before it.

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

export function enter(box, isPill) {
  const s = shape(box, isPill);
  const [a, b, c] = islandFrames(s);
  const anims = [
    box.animate([{ ...a, opacity: 0.6 }, { ...b, offset: s.tall ? 0.42 : 0.7 }, c],
      { duration: s.tall ? 680 : 560, easing: GROW }),
  ];
  parts(box).forEach((child, i) => {
    anims.push(child.animate([{ opacity: 0, transform: "translateY(-4px)" }, { opacity: 1, transform: "none" }],
      { duration: 360, delay: (s.tall ? 240 : 160) + 55 * i, easing: SETTLE, fill: "backwards" }));
  });
  return anims;
}

// The box animation first, then its children's; all hold their end state until cancelled.
export function exit(box, isPill) {
  const s = shape(box, isPill);
  const [a, b, c] = islandFrames(s);
  const children = parts(box).map((child) => child.animate([{ opacity: 1 }, { opacity: 0 }], { duration: 140, fill: "forwards" }));
  const whole = box.animate([c, { ...b, offset: s.tall ? 0.55 : 0.3 }, { ...a, opacity: isPill ? 1 : 0 }],
    { duration: s.tall ? 460 : 340, delay: 60, easing: SHRINK, fill: "forwards" });
  return [whole, ...children];
}

export function fadeIn(el, dy = 4, ms = 260) {
  return el.animate([{ opacity: 0, transform: `translateY(${dy}px)` }, { opacity: 1, transform: "none" }],
    { duration: ms, easing: SETTLE });
}

export function fadeOutUp(el, ms = 140) {
  return el.animate([{ opacity: 1, transform: "none" }, { opacity: 0, transform: "translateY(-4px)" }],
    { duration: ms, fill: "forwards" });
}
