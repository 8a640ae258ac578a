// Drawing the chat's last turn into a pane: the question, up to three tool rows, the think-deeper
// row, the answer written out by a typewriter, the confirmation box and the foot. A turn's view is
// built once and then only updated, so streaming never rebuilds the buttons or the rows; the next
// question's view replaces it, so the page holds one answer however many were asked.
import { clockFrame, escapeHtml, prefersReducedMotion, setText } from "../core/util.js";
import { translate } from "../core/i18n.js";
import { AnswerWriter } from "./writer.js";

export const THINK_DEEPER = 'think_deeper(model: "sonnet")';
const GLYPHS = [..."▖▗▘▝▚▞░▒/\\|_-=+<>{}[]01"];
// A step of the typing and of a scrambled reveal: in the app each is a layout and a repaint of the
// whole web view, some 25 ms of its CPU, so they come about fifteen times a second, not thirty.
const FRAME_MS = 64;
// The typing runs on the clock, not on frames, so a slow frame makes the next step longer rather
// than the typing later: what is left to type halves every HALF_LIFE_MS, and whatever has arrived
// is all on screen CATCH_UP_MS after it arrived, however long the answer.
const HALF_LIFE_MS = 140;
const CATCH_UP_MS = 800;
// More than LEAP_OVER characters behind, the typing leaps to a block about LEAP_KEEP characters
// before the end and types from there; the lines it leapt over are filled in above afterwards,
// FILL_CHARS a frame. WebKitGTK takes 0.6 to 1.5 s to lay out a 200 KB answer: one arriving in
// one piece would otherwise show its end only once all of it was laid out.
const LEAP_OVER = 48_000;
const LEAP_KEEP = 4_000;
const FILL_CHARS = 12_000;
// A step types at most about what the page draws in STEP_BUDGET_MS, learnt from the steps before
// it: an answer that arrives far faster than the engine lays it out (a line of a megabyte, which
// no leap can cut) is typed in steps of a fraction of a second, not in a few steps of several
// seconds each, each one bigger for all that came in during the last. A step has a cost of its own
// whatever it types (a frame; the paragraph of a long line laid out again, which grows with the
// line), so it types no fewer than STEP_LEAST characters, lest a long line's typing crawl.
const STEP_BUDGET_MS = 200;
const STEP_FIRST = 64_000;
const STEP_LEAST = 32_000;
// The user's keys come first: while they type (a key less than KEY_YIELD_MS ago), a typing this
// far behind waits, so that each key waits for one step at most, not for a step between every two
// keys. Each key is a round trip between the app and the page, one after the other.
const KEY_YIELD_MS = 400;
const YIELD_OVER = 8_000;
let lastKeyAt = -Infinity;
globalThis.addEventListener?.("keydown", () => {
  lastKeyAt = performance.now();
}, { capture: true, passive: true });
// The pane follows the typing while its end is this close to the bottom.
const FOLLOW_GAP_PX = 80;

// How far the end of what is written lies below the pane's visible bottom (negative: above it).
// Read from the turn's own box, not from the pane's scroll height: the new question flies in from
// the ask box by a transform, which counts in the scroll height while it flies (some 180 px below
// the end), and a large answer arriving before it landed found the reader "scrolled up", typed its
// end out of sight and filled in above it with the pane left at its top.
function endGap(pane) {
  const last = pane.lastElementChild;
  if (!last) return 0;
  const bottom = pane.getBoundingClientRect().top + pane.clientTop + pane.clientHeight;
  return last.getBoundingClientRect().bottom + (parseFloat(getComputedStyle(pane).paddingBottom) || 0) - bottom;
}
const following = (pane) => endGap(pane) < FOLLOW_GAP_PX;
const toEnd = (pane) => {
  pane.scrollTop = Math.max(0, pane.scrollTop + endGap(pane));
};
const MAX_ROWS = 3;

const views = new WeakMap();

function el(tag, className, attrs = {}) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
  return e;
}

function rowParts(row, code) {
  row.innerHTML =
    '<span class="pfx" aria-hidden="true">›</span><span class="c" aria-hidden="true"></span><span class="st" aria-hidden="true"></span>';
  row.querySelector(".c").textContent = code;
}

function createView(pane) {
  const root = el("div", "turn");
  const q = el("div", "q");
  const tools = el("div", "tools");
  const deeper = el("div", "deeper tool", { "data-state": "run", "aria-label": translate("chat.deeper") });
  rowParts(deeper, THINK_DEEPER);
  deeper.hidden = true;
  const answer = el("div", "a");
  const confirm = el("div", "confirm-slot");
  const foot = el("div", "foot");
  root.append(q, tools, deeper, answer, confirm, foot);
  pane.append(root);
  return {
    pane, root, q, tools, deeper, answer, confirm, foot, writer: new AnswerWriter(answer),
    lastQ: null, lastA: "", shown: 0, unshown: false, unseen: false, frame: 0, lastConfirm: "", lastFoot: "",
    stepMost: STEP_FIRST,
  };
}

export function forgetTurnViews(pane) {
  const view = views.get(pane);
  if (view?.frame) clearTimeout(view.frame);
  view?.writer.caret(false);
  views.delete(pane);
}

export function renderTurns(pane, chat, handlers) {
  const turn = chat.turns.length ? chat.turns[chat.turns.length - 1] : null;
  const number = chat.count ?? chat.turns.length;
  let view = views.get(pane);
  // A pane not drawn here yet (or taken by the first-run chooser) is cleared once; a view of an
  // earlier question goes with everything it drew.
  if (view === undefined || (view && view.number !== number)) {
    forgetTurnViews(pane);
    pane.replaceChildren();
    view = null;
    views.set(pane, null);
  }
  if (!turn) return;
  const fresh = !view;
  if (fresh) {
    view = createView(pane);
    view.number = number;
    views.set(pane, view);
  }
  // Folded, no one sees the turn: nothing of it is drawn, laid out or moved (not even the pane's
  // place is read, which lays it out) until it shows again, when it is drawn as it then stands.
  if (handlers?.unseen) {
    hideTurnView(view);
    return;
  }
  const atBottom = endGap(pane) < 40;
  const unseen = view.unseen;
  updateTurnView(view, turn, chat.busy, handlers);
  // A new question always shows, and so does a turn drawn only now; while an answer streams, a
  // reader who scrolled up stays put.
  if (atBottom || fresh || unseen) toEnd(pane);
}

function hideTurnView(view) {
  view.unseen = true;
  if (view.frame) clearTimeout(view.frame);
  view.frame = 0;
  view.writer.caret(false);
}

function updateTools(view, turn) {
  if (turn.tools.length === 0) {
    view.tools.replaceChildren();
    return;
  }
  const shown = turn.tools.slice(-MAX_ROWS);
  const byId = new Map([...view.tools.children].map((row) => [row.dataset.id, row]));
  for (const step of shown) {
    let row = byId.get(String(step.id));
    if (!row) {
      row = el("div", "tool", { "data-id": String(step.id), "data-state": step.state });
      rowParts(row, "");
      view.tools.append(row);
      scrambleReveal(row.querySelector(".c"), String(step.code ?? ""));
    }
    const label = String(step.label ?? "");
    if (row.getAttribute("aria-label") !== label) row.setAttribute("aria-label", label);
    if (row.dataset.state !== step.state) row.dataset.state = step.state;
    setText(row.querySelector(".st"), step.state === "run" ? "" : step.state);
  }
  // Rows whose step dropped out of the last three go, oldest first.
  const keep = new Set(shown.map((s) => String(s.id)));
  for (const row of [...view.tools.children]) if (!keep.has(row.dataset.id)) row.remove();
}

function confirmKey(c) {
  return c ? [c.id, c.title, c.detail].join("|") : "";
}

// One block a line, each a place a scroll of the detail comes to rest on.
function detailLines(detail) {
  return String(detail ?? "").split("\n").map((line) => `<span>${escapeHtml(line) || "\u200b"}</span>`).join("");
}

function drawConfirm(view, turn, handlers) {
  const key = confirmKey(turn.confirm);
  if (key === view.lastConfirm) return;
  view.lastConfirm = key;
  if (!turn.confirm) {
    view.confirm.replaceChildren();
    return;
  }
  const { id, title, detail } = turn.confirm;
  view.confirm.innerHTML =
    `<div class="confirm" role="alertdialog" aria-label="${escapeHtml(title ?? "")}">` +
    `<strong>${escapeHtml(title ?? "")}</strong><div class="detail mono">${detailLines(detail)}</div>` +
    `<div class="btns"><button type="button" class="primary" data-ok="1">${escapeHtml(translate("chat.yes"))}</button>` +
    `<button type="button" class="ghost text-btn" data-ok="0">${escapeHtml(translate("chat.no"))}</button></div></div>`;
  for (const b of view.confirm.querySelectorAll("button")) {
    b.addEventListener("click", () => handlers.onConfirm(id, b.dataset.ok === "1"));
  }
}

function drawFoot(view, turn, waitNote) {
  const key = [turn.done, turn.error ?? "", turn.notice ?? "", turn.a !== "", waitNote].join("|");
  if (key === view.lastFoot) return;
  view.lastFoot = key;
  let html = "";
  if (turn.notice) html += `<span class="notice">${escapeHtml(turn.notice)}</span>`;
  if (waitNote) html += `<span class="notice wait" role="status">${escapeHtml(waitNote)}</span>`;
  if (turn.error) html += `<span class="err">${escapeHtml(turn.error)}</span>`;
  view.foot.innerHTML = html;
}

export function updateTurnView(view, turn, streaming, handlers) {
  if (view.lastQ !== turn.q) {
    view.lastQ = turn.q;
    view.q.textContent = turn.q;
  }
  updateTools(view, turn);
  view.deeper.hidden = !(turn.deeper && !turn.done && turn.a === "");
  view.root.classList.toggle("acting", turn.tools.length > 0 || (turn.deeper && turn.a === ""));
  if (turn.a !== view.lastA || view.unseen) {
    view.lastA = turn.a;
    view.arrived = performance.now();
    if (view.shown > turn.a.length) view.shown = 0;
    typewrite(view, streaming);
  }
  view.unseen = false;
  setStreaming(view, (streaming && !turn.done) || view.shown < view.lastA.length);
  drawConfirm(view, turn, handlers);
  drawFoot(view, turn, handlers?.waitNote ?? "");
}

function setStreaming(view, on) {
  view.root.classList.toggle("streaming", on);
  view.writer.caret(on);
}

export function typewrite(view, streaming) {
  if (!streaming || prefersReducedMotion()) {
    if (view.frame) clearTimeout(view.frame);
    view.frame = 0;
    view.shown = view.lastA.length;
    view.writer.show(view.lastA);
    view.writer.fill(Infinity);
    return;
  }
  // Each new text gets a step, also one that shows less than before (the answer began anew).
  view.unshown = true;
  if (view.frame) return;
  let t0 = performance.now() - FRAME_MS;
  // Keys from before the typing began (the Enter that sent the question) hold nothing up.
  const began = performance.now();
  const step = (now) => {
    view.frame = 0;
    if (view.unshown || view.shown < view.lastA.length) {
      if (lastKeyAt > began && now - lastKeyAt < KEY_YIELD_MS && view.lastA.length - view.shown > YIELD_OVER) {
        view.frame = clockFrame(step, KEY_YIELD_MS - (now - lastKeyAt));
        return;
      }
      if (now - t0 >= FRAME_MS) {
        view.unshown = false;
        typingFrame(view, now - t0, now);
        t0 = now;
      }
    } else {
      // Filling in waits for the typing: the end comes first.
      fillFrame(view);
      t0 = now;
    }
    // Steps begin FRAME_MS apart: a long step leaves the wait after it shorter, not the typing slower.
    if (view.unshown || view.shown < view.lastA.length || view.writer.filling)
      view.frame = clockFrame(step, Math.max(0, FRAME_MS - (performance.now() - now)));
  };
  view.frame = clockFrame(step, 0);
}

function typingFrame(view, elapsed, now) {
  if (view.lastA.length - view.shown > LEAP_OVER) view.shown = Math.max(view.shown, view.writer.leap(view.lastA, LEAP_KEEP));
  const step = typingStep(view.lastA.length - view.shown, elapsed, view.arrived + CATCH_UP_MS - now);
  const began = performance.now();
  const from = view.shown;
  view.shown = Math.min(view.lastA.length, view.shown + Math.min(step, view.stepMost));
  // Whether to follow is read before the step adds its lines, which may be many.
  const pane = view.pane;
  const follow = following(pane);
  view.writer.show(view.lastA, view.shown);
  if (follow) toEnd(pane);
  learnStep(view, view.shown - from, performance.now() - began);
  if (view.shown >= view.lastA.length) setStreaming(view, false);
}

// Only a step that typed as much as it was let tells how much fits the budget: a short one is
// mostly the step's own fixed cost. The limit grows by half at most a step, so one quick step on
// an idle moment does not let the next take the page for long.
function learnStep(view, typed, ms) {
  if (typed < view.stepMost / 2) return;
  const fits = Math.floor((typed / Math.max(1, ms)) * STEP_BUDGET_MS);
  view.stepMost = Math.max(STEP_LEAST, Math.min(fits, Math.floor(view.stepMost * 1.5)));
}

// One piece of what a leap left goes in above the text after it, and what the reader sees stays
// where it was: when they follow the end or read below the gap, the pane scrolls by what the piece
// added; when they read above it, the piece grows the answer below them.
function fillFrame(view) {
  const pane = view.pane;
  const below = view.writer.belowGap;
  const keepBelow = following(pane) || !below || below.getBoundingClientRect().top <= pane.getBoundingClientRect().top;
  const gap = endGap(pane);
  view.writer.fill(FILL_CHARS);
  if (keepBelow) pane.scrollTop += endGap(pane) - gap;
}

// Characters to add after `elapsed` ms with `rest` still to type and `left` ms until all of it
// must show: the halving share, or the even share of the time left, whichever is more.
export function typingStep(rest, elapsed, left) {
  if (rest <= 0) return 0;
  const halving = rest * (1 - 2 ** (-elapsed / HALF_LIFE_MS));
  const due = left <= elapsed ? rest : (rest * elapsed) / left;
  return Math.min(rest, Math.max(1, Math.ceil(Math.max(halving, due))));
}

export function scrambleText(text, k, pick) {
  let out = text.slice(0, k);
  for (let i = k; i < text.length; i++) out += text[i] === " " ? " " : pick();
  return out;
}

export function revealDuration(text) {
  return Math.min(420, 140 + 4 * text.length);
}

const randomGlyph = () => GLYPHS[Math.floor(Math.random() * GLYPHS.length)];

// The reveal running in each element: a newer reveal, or text set by stopReveal, ends the older
// one, which would otherwise finish last and put back the call it was showing.
const reveals = new WeakMap();

export function stopReveal(element) {
  reveals.delete(element);
}

export function scrambleReveal(element, text) {
  if (prefersReducedMotion()) {
    stopReveal(element);
    element.textContent = text;
    return;
  }
  const token = {};
  reveals.set(element, token);
  const duration = revealDuration(text);
  const start = performance.now();
  let last = -Infinity;
  const frame = (now) => {
    if (reveals.get(element) !== token) return;
    if (now - last >= FRAME_MS) {
      last = now;
      const p = Math.min(1, (now - start) / duration);
      element.textContent = scrambleText(text, Math.floor(text.length * p), randomGlyph);
      if (p === 1) {
        reveals.delete(element);
        return;
      }
    }
    clockFrame(frame, FRAME_MS);
  };
  clockFrame(frame, 0);
}
