// The iris mark: a disc cut by six curved blade seams around a central hole, whose opening level
// animates. Level 0 is shut, 1 open, 1.2 wide; the opening curve briefly overshoots its target.
import { clockFrame, prefersReducedMotion } from "./core/util.js";

const SVG = "http://www.w3.org/2000/svg";
// A step of the iris's moves: about a display's frame.
const STEP_MS = 16;
let maskCounter = 1;

const fix2 = (v) => v.toFixed(2);

function polar(r, deg) {
  const a = (deg * Math.PI) / 180;
  return [50 + r * Math.cos(a), 50 + r * Math.sin(a)];
}

export function apertureGeometry(level) {
  const hole = Math.max(0.6, 2 + 23 * level);
  const n = Math.min(1, Math.max(0, level));
  const twist = 75 * (1 - n);
  const arc = 30 + 8 * (1 - n);
  let d = "";
  for (let k = 0; k < 6; k++) {
    const start = 60 * k + twist;
    const [sx, sy] = polar(hole, start);
    const [ex, ey] = polar(46, start + 60 + 22 * (1 - n));
    d += `M${fix2(sx)} ${fix2(sy)}A${arc} ${arc} 0 0 1 ${fix2(ex)} ${fix2(ey)}`;
  }
  return { d, r: fix2(hole) };
}

export const closingCurve = (u) => u * u * u;
export const openingCurve = (u) => 1 + 2.15 * (u - 1) ** 3 + 1.15 * (u - 1) ** 2;

function el(name, attrs) {
  const node = document.createElementNS(SVG, name);
  for (const [k, v] of Object.entries(attrs)) node.setAttribute(k, v);
  return node;
}

export function createApertureMark(host, size) {
  const id = "amk" + maskCounter++;
  const svg = el("svg", { width: size, height: size, viewBox: "0 0 100 100", "aria-hidden": "true", class: "mark-svg" });
  const defs = el("defs", {});
  const mask = el("mask", { id });
  const cut = el("path", { class: "cut", fill: "none", stroke: "#000", "stroke-width": "2.6", "stroke-linecap": "round" });
  const hole = el("circle", { class: "hole", cx: "50", cy: "50", fill: "#000" });
  mask.append(el("rect", { width: "100", height: "100", fill: "#fff" }), cut, hole);
  defs.append(mask);
  svg.append(defs, el("circle", { cx: "50", cy: "50", r: "40", fill: "currentColor", mask: `url(#${id})` }));
  host.replaceChildren(svg);

  let drawn = 0;
  let openLevel = 1;
  let frame = 0;
  let run = 0;
  let settle = null; // resolves the promise of the run in progress

  function draw(level) {
    drawn = level;
    const g = apertureGeometry(level);
    cut.setAttribute("d", g.d);
    hole.setAttribute("r", g.r);
  }

  // Cancelling the one pending frame stops any earlier tween for good; its run settles here.
  function beginRun() {
    clearTimeout(frame);
    frame = 0;
    settle?.();
    settle = null;
    return ++run;
  }

  function tween(from, to, ms, curve, token) {
    return new Promise((resolve) => {
      if (token !== run) return resolve(false);
      const t0 = performance.now();
      const step = (now) => {
        if (token !== run) return resolve(false);
        const u = Math.min(1, Math.max(0, (now - t0) / ms));
        draw(from + (to - from) * curve(u));
        if (u >= 1) {
          frame = 0;
          resolve(true);
        } else frame = clockFrame(step, STEP_MS);
      };
      frame = clockFrame(step, 0);
    });
  }

  function wait(ms, token) {
    return new Promise((resolve) => setTimeout(() => resolve(token === run), ms));
  }

  // A run settles when its steps end or when a newer run or setLevel cuts it short.
  function startRun(steps) {
    const token = beginRun();
    if (prefersReducedMotion()) {
      draw(openLevel);
      return Promise.resolve();
    }
    return new Promise((resolve) => {
      settle = resolve;
      steps(token).then(() => {
        if (token === run) settle = null;
        resolve();
      });
    });
  }

  draw(1);

  return {
    el: svg,
    get level() {
      return drawn;
    },
    get openLevel() {
      return openLevel;
    },
    open() {
      return startRun(async (t) => {
        draw(0);
        await tween(0, openLevel, 950, openingCurve, t);
      });
    },
    close(ms = 240) {
      return startRun((t) => tween(drawn, 0, ms, closingCurve, t));
    },
    reopen(ms = 950) {
      return startRun((t) => tween(drawn, openLevel, ms, openingCurve, t));
    },
    snap() {
      return startRun(async (t) => {
        if (!(await tween(drawn, 0, 260, closingCurve, t))) return;
        if (!(await wait(280, t))) return;
        await tween(0, openLevel, 950, openingCurve, t);
      });
    },
    setLevel(level) {
      beginRun();
      openLevel = level;
      draw(level);
    },
    setOpenWide(wide, animate = true) {
      openLevel = wide ? 1.2 : 1;
      if (!animate) return Promise.resolve();
      return startRun((t) => tween(drawn, openLevel, 420, openingCurve, t));
    },
  };
}
