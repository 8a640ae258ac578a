// The eat animation of a drop: a paper with the file's name flies from the drop point into the big
// mark, which snaps shut on it and opens again.
import { escapeHtml } from "../core/util.js";
import { paperIcon } from "../core/paper.js";

const EASE = "cubic-bezier(0.32, 0.72, 0, 1)";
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
    fly.querySelector(".fname").animate([{ opacity: 1 }, { opacity: 0 }], { duration: NAME_FADE_MS, fill: "forwards" });
    const move = fly.animate([
      { offset: 0, transform: `translate(${x - HALF_W}px, ${y - HALF_H}px) scale(1) rotate(0deg)` },
      {
        offset: 0.22,
        transform: `translate(${x - HALF_W + 0.18 * (tx - x)}px, ${y - HALF_H + 0.18 * (ty - y) - 10}px) scale(1.06) rotate(-4deg)`,
      },
      { offset: 1, transform: `translate(${tx - HALF_W}px, ${ty - HALF_H}px) scale(0.55) rotate(0deg)` },
    ], { duration: FLY_MS, easing: EASE, fill: "forwards" });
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
    markEl.animate(
      [{ transform: "scale(1)" }, { offset: 0.55, transform: "scale(0.9)" }, { offset: 0.8, transform: "scale(1.04)" }, { transform: "scale(1)" }],
      { duration: PULSE_MS, easing: EASE },
    );
    await within(mark.close(CLOSE_MS), CLOSE_MS);
  } finally {
    inner.remove();
  }
  await delay(SHUT_PAUSE_MS);
  await within(mark.reopen(REOPEN_MS), REOPEN_MS);
}
