// Drawing the chat's turns into a pane: the question, up to three tool rows, the think-deeper row,
// the answer written out by a typewriter, the confirmation box and the foot. A view per turn is
// built once and then only updated, so streaming never rebuilds the buttons or the rows.
import { escapeHtml, prefersReducedMotion, setText } from "../core/util.js";
import { translate } from "../core/i18n.js";
import { AnswerWriter } from "./writer.js";

export const THINK_DEEPER = 'think_deeper(model: "sonnet")';
const GLYPHS = [..."▖▗▘▝▚▞░▒/\\|_-=+<>{}[]01"];
const FRAME_MS = 32;
// At most this many characters a step: a long answer that arrives at once types out in steps of
// bounded cost (ordinary answers step by a seventh of what is left, far below it).
const MAX_STEP_CHARS = 4096;
// The pane follows the typing while its end is this close to the bottom.
const FOLLOW_GAP_PX = 80;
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
    lastQ: null, lastA: "", shown: 0, frame: 0, lastConfirm: "", lastFoot: "",
  };
}

export function forgetTurnViews(pane) {
  for (const v of views.get(pane) ?? []) if (v.frame) cancelAnimationFrame(v.frame);
  views.delete(pane);
}

export function renderTurns(pane, chat, handlers) {
  let list = views.get(pane);
  if (!list || chat.turns.length < list.length) {
    forgetTurnViews(pane);
    pane.replaceChildren();
    list = [];
    views.set(pane, list);
  }
  const atBottom = pane.scrollHeight - pane.scrollTop - pane.clientHeight < 40;
  const turnsBefore = list.length;
  chat.turns.forEach((turn, i) => {
    if (!list[i]) list[i] = createView(pane);
    updateTurnView(list[i], turn, chat.busy && i === chat.turns.length - 1, handlers);
  });
  // A new question always shows; while an answer streams, a reader who scrolled up stays put.
  if (atBottom || list.length > turnsBefore) pane.scrollTop = pane.scrollHeight;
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
    `<strong>${escapeHtml(title ?? "")}</strong><div class="detail mono">${escapeHtml(detail ?? "")}</div>` +
    `<div class="btns"><button type="button" class="primary" data-ok="1">${escapeHtml(translate("chat.yes"))}</button>` +
    `<button type="button" class="ghost text-btn" data-ok="0">${escapeHtml(translate("chat.no"))}</button></div></div>`;
  for (const b of view.confirm.querySelectorAll("button")) {
    b.addEventListener("click", () => handlers.onConfirm(id, b.dataset.ok === "1"));
  }
}

function drawFoot(view, turn) {
  const key = [turn.done, turn.error ?? "", turn.notice ?? "", turn.a !== ""].join("|");
  if (key === view.lastFoot) return;
  view.lastFoot = key;
  let html = "";
  if (turn.notice) html += `<span class="notice">${escapeHtml(turn.notice)}</span>`;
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
  if (turn.a !== view.lastA) {
    view.lastA = turn.a;
    if (view.shown > turn.a.length) view.shown = 0;
    typewrite(view, streaming);
  }
  view.root.classList.toggle("streaming", (streaming && !turn.done) || view.shown < view.lastA.length);
  drawConfirm(view, turn, handlers);
  drawFoot(view, turn);
}

export function typewrite(view, streaming) {
  if (!streaming || prefersReducedMotion()) {
    if (view.frame) cancelAnimationFrame(view.frame);
    view.frame = 0;
    view.shown = view.lastA.length;
    view.writer.show(view.lastA);
    return;
  }
  if (view.frame) return;
  let t0 = 0;
  const step = (now) => {
    view.frame = 0;
    if (now - t0 >= FRAME_MS) {
      t0 = now;
      const rest = view.lastA.length - view.shown;
      view.shown = Math.min(view.lastA.length, view.shown + Math.min(MAX_STEP_CHARS, Math.max(1, Math.ceil(rest / 7))));
      // Whether to follow is read before the step adds its lines, which may be many.
      const pane = view.pane;
      const follow = pane.scrollHeight - pane.scrollTop - pane.clientHeight < FOLLOW_GAP_PX;
      view.writer.show(view.lastA, view.shown);
      if (follow) pane.scrollTop = pane.scrollHeight;
    }
    if (view.shown < view.lastA.length) view.frame = requestAnimationFrame(step);
    else view.root.classList.remove("streaming");
  };
  view.frame = requestAnimationFrame(step);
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
  if (prefersReducedMotion() || typeof requestAnimationFrame !== "function") {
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
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}
