// The eat animation of a drop: a paper with the file's name flies from the drop point into the big
// mark, which snaps shut on it and opens again.
import { escapeHtml } from "../core/util.js";
import { paperIcon } from "../core/paper.js";
import { addKeyframes, easedKeyframes, playCss } from "../core/motion-css.js";

const EASE = [0.32, 0.72, 0, 1];
const HALF_W = 29; // half the paper's 58 x 72 px, so its centre travels from the drop point
const HALF_H = 36;
const FLY_MS = 560;
const NAME_FADE_MS = 220;
const PULSE_MS = 620;
const CLOSE_MS = 230;
const SHUT_PAUSE_MS = 140;
const REOPEN_MS = 820;
// Each step waits at most this much beyond its own length: an animation that never reports its
// end (a throttled or detached web view) must not leave the page eating for ever.
const SLACK_MS = 400;

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const within = (promise, ms) => Promise.race([Promise.resolve(promise).catch(() => {}), delay(ms + SLACK_MS)]);

function finished(animation, ms) {
  return within(animation.finished, ms);
}

// The paper's path: from the drop point, up and a little towards the mark, into its centre (the
// points are set on the paper as it flies); the mark's pulse as it takes the paper.
const flyPoint = (k, rest) => `transform: translate(var(--fly-x${k}), var(--fly-y${k})) ${rest}`;
addKeyframes(
  easedKeyframes("drop-fly", EASE, [
    { offset: 0, css: flyPoint(0, "scale(1) rotate(0deg)") },
    { offset: 0.22, css: flyPoint(1, "scale(1.06) rotate(-4deg)") },
    { offset: 1, css: flyPoint(2, "scale(0.55) rotate(0deg)") },
  ]),
  easedKeyframes("drop-pulse", EASE, [
    { offset: 0, css: "transform: scale(1)" },
    { offset: 0.55, css: "transform: scale(0.9)" },
    { offset: 0.8, css: "transform: scale(1.04)" },
    { offset: 1, css: "transform: scale(1)" },
  ]),
);

function flightVars(points) {
  return Object.fromEntries(points.flatMap(([x, y], k) => [[`--fly-x${k}`, `${x}px`], [`--fly-y${k}`, `${y}px`]]));
}

// Moves a paper from (x, y) into the centre of markEl and leaves a small copy inside it, which it
// returns.
export async function flyFile(name, x, y, markEl) {
  const box = markEl.getBoundingClientRect();
  const tx = box.left + box.width / 2;
  const ty = box.top + box.height / 2;
  const fly = document.createElement("div");
  fly.className = "fly";
  fly.innerHTML = `${paperIcon(name)}<span class="fname">${escapeHtml(name)}</span>`;
  document.body.append(fly);
  try {
    playCss(fly.querySelector(".fname"), "fade-out", NAME_FADE_MS, { fill: "forwards" });
    const move = playCss(fly, "drop-fly", FLY_MS, {
      fill: "forwards",
      vars: flightVars([
        [x - HALF_W, y - HALF_H],
        [x - HALF_W + 0.18 * (tx - x), y - HALF_H + 0.18 * (ty - y) - 10],
        [tx - HALF_W, ty - HALF_H],
      ]),
    });
    await finished(move, FLY_MS);
  } finally {
    fly.remove();
  }
  const inner = document.createElement("span");
  inner.className = "inner-paper";
  inner.style.transform = "translate(-50%, -50%) scale(0.55)";
  inner.innerHTML = paperIcon(name);
  markEl.prepend(inner);
  return inner;
}

// mark: the big ApertureMark; markEl: its holder element.
export async function eatAnimation(name, x, y, mark, markEl) {
  const inner = await flyFile(name, x, y, markEl);
  try {
    mark.setOpenWide(false, false);
    playCss(markEl, "drop-pulse", PULSE_MS);
    await within(mark.close(CLOSE_MS), CLOSE_MS);
  } finally {
    inner.remove();
  }
  await delay(SHUT_PAUSE_MS);
  await within(mark.reopen(REOPEN_MS), REOPEN_MS);
}
