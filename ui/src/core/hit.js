// The arithmetic of the window coupling: which rectangle must catch the mouse, and how long the
// island waits before folding. Pure, so it is tested without a browser.

export const hideDelays = { doneLine: 2400, leave: 1800, blur: 1500, peek: 2400 };

export const FOLDED_MARGIN = 6;
export const UNFOLDED_MARGIN = 8;
export const DROP_MIN_HEIGHT = 240;
export const DROP_EXTRA_HEIGHT = 80;
export const IDLE_DELAY_MS = 60_000;
export const LONG_ABSENCE_MS = 600_000;
export const JUST_RECEIVED_LEAVE_MS = 4000;
export const DROP_LEAVE_TO_CAPSULE_MS = 800;

// Folded: one rectangle around every shown box (notch, island cards, bubble), from the top edge.
export function foldedRect(boxes) {
  if (boxes.length === 0) return null;
  const x = Math.min(...boxes.map((b) => b.left)) - FOLDED_MARGIN;
  const right = Math.max(...boxes.map((b) => b.right)) + FOLDED_MARGIN;
  const bottom = Math.max(...boxes.map((b) => b.bottom)) + FOLDED_MARGIN;
  return { x, y: 0, w: right - x, h: bottom };
}

// The smallest rectangle holding both.
export function unionRect(a, b) {
  const x = Math.min(a.x, b.x);
  const y = Math.min(a.y, b.y);
  return { x, y, w: Math.max(a.x + a.w, b.x + b.w) - x, h: Math.max(a.y + a.h, b.y + b.h) - y };
}

export function dropRect(innerWidth, boxTop, boxHeight) {
  return { x: 0, y: 0, w: innerWidth, h: Math.max(DROP_MIN_HEIGHT, boxTop + boxHeight + DROP_EXTRA_HEIGHT) };
}

// A layer's left offset sits at the window's centre and the stylesheet shifts it back by half
// its width, so its left edge is left - width / 2.
export function layerRect(left, width, top, height) {
  return {
    x: left - width / 2 - UNFOLDED_MARGIN,
    y: 0,
    w: width + 2 * UNFOLDED_MARGIN,
    h: top + height + UNFOLDED_MARGIN,
  };
}

// Least time an open answer keeps the island up: long answers get time to be read.
export function readingTime(chatting, turns) {
  if (!chatting || !turns || turns.length === 0) return 0;
  const answer = String(turns[turns.length - 1].a ?? "").trim();
  if (answer === "") return 0;
  return Math.min(9000, 2500 + 40 * answer.length);
}

export function leaveDelay(justReceived, reading) {
  return Math.max(justReceived ? JUST_RECEIVED_LEAVE_MS : hideDelays.leave, reading);
}
