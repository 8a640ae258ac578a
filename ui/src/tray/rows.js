// The tray's markup, made from the records the host sends: the tab strip, the works, the to-dos
// and the alerts. Pure (texts come through t), so the rows are tested without a browser.
import { escapeHtml } from "../core/util.js";
import { formatClock, formatCountdown, ringDash, ringEmpty } from "../core/time.js";

export const TABS = ["trace", "todo", "alert"];
export const SHOWN_WORKS = 4;
export const RING_RADIUS = 14;
export const RING_CIRCUMFERENCE = 2 * Math.PI * RING_RADIUS;

export function tabOf(feat) {
  return TABS.includes(feat) ? feat : "trace";
}

const list = (v) => (Array.isArray(v) ? v : []);

export function undoneCount(todos) {
  return list(todos).filter((t) => !t?.done).length;
}

export function tabsHtml(feat, todos, reminders, t) {
  const selected = tabOf(feat);
  const undone = undoneCount(todos);
  const alerts = list(reminders).length;
  const badge = { todo: undone, alert: alerts };
  return TABS.map((id) => {
    const n = badge[id] > 0 ? `<span class="n">${badge[id]}</span>` : "";
    return `<button type="button" class="ghost feat-tab" role="tab" data-feat="${id}" aria-selected="${id === selected}">` +
      `${escapeHtml(t("feat." + id))}${n}</button>`;
  }).join("");
}

// The tray button's dots: a plain one for open to-dos, a marked one for running alerts.
export function dotsHtml(todos, reminders) {
  return (undoneCount(todos) > 0 ? "<i></i>" : "") + (list(reminders).length > 0 ? '<i class="a"></i>' : "");
}

const arrow = '<svg class="arr" width="12" height="12" viewBox="0 0 24 24" fill="none" stroke="currentColor" ' +
  'stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M5 12h14M13 6l6 6-6 6"/></svg>';

function skeletonHtml() {
  return [0, 1, 2].map((n) =>
    `<div class="wrow sk" style="--i:${n}"><div class="sk-bars"><i style="width:${38 - 6 * n}%"></i>` +
    `<i style="width:${62 - 8 * n}%"></i></div></div>`).join("");
}

function workHtml(w, i, t) {
  const file = list(w.files)[0];
  const state = ["active", "paused", "done"].includes(w.state) ? ` ${w.state}` : "";
  let meta = `<span class="wst">${escapeHtml(w.status ?? "")}</span>`;
  if (file) {
    meta += ` · <button type="button" class="wfile" data-open="${escapeHtml(file.path ?? "")}" ` +
      `title="${escapeHtml(t("works.open", { name: file.name ?? "" }))}">${escapeHtml(file.name ?? "")}</button>`;
  }
  meta += ` · ${escapeHtml(t("works.files", { n: Number(w.count) || 0 }))}`;
  return `<div class="wrow${state}" style="--i:${i}"><i class="wdot"></i>` +
    `<div class="wmain"><button type="button" class="wtitle" data-open="${escapeHtml(w.path ?? "")}" ` +
    `title="${escapeHtml(t("works.open", { name: w.folder ?? "" }))}">${escapeHtml(w.title ?? "")}</button>` +
    `<div class="wmeta">${meta}</div></div>` +
    `<span class="wwhen mono">${escapeHtml(file?.when ?? "")}</span>` +
    `<button type="button" class="wgo" data-continue="${i}">${escapeHtml(t("works.continue"))}${arrow}</button></div>`;
}

// null: no scan has answered yet, so loading rows stand in for the list.
export function worksHtml(works, t) {
  if (works === null || works === undefined) return skeletonHtml();
  if (!Array.isArray(works) || works.length === 0) return `<p class="empty-text">${escapeHtml(t("works.empty"))}</p>`;
  return works.slice(0, SHOWN_WORKS).map((w, i) => workHtml(w ?? {}, i, t)).join("");
}

// Open ones first; within each group the newest first.
export function sortTodos(todos) {
  return list(todos).slice().sort((a, b) =>
    Number(Boolean(a.done)) - Number(Boolean(b.done)) || (Number(b.createdMs) || 0) - (Number(a.createdMs) || 0));
}

const tick = '<svg width="12" height="12" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="3" ' +
  'stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M5 12.5l4.5 4.5L19 7.5"/></svg>';
const cross = '<svg width="12" height="12" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2.2" ' +
  'stroke-linecap="round" aria-hidden="true"><path d="M6 6l12 12M18 6L6 18"/></svg>';

function emptySheet(text) {
  return `<div class="sheet solo"><p class="empty-text">${escapeHtml(text)}</p></div>`;
}

export function todosHtml(todos, t) {
  const rows = sortTodos(todos);
  if (rows.length === 0) return emptySheet(t("todos.empty"));
  return `<div class="list-sheet">${rows.map((todo) => {
    const id = escapeHtml(todo.id ?? "");
    const text = String(todo.text ?? "");
    const done = Boolean(todo.done);
    return `<div class="todo-row${done ? " done" : ""}">` +
      `<button type="button" class="check" role="checkbox" aria-checked="${done}" ` +
      `aria-label="${escapeHtml(`${text} ${t(done ? "todos.done" : "todos.undone")}`)}" data-todo="${id}">${tick}</button>` +
      `<span class="name">${escapeHtml(text)}</span>` +
      `<button type="button" class="ghost x" aria-label="${escapeHtml(t("todos.remove", { text }))}" data-todo-del="${id}">${cross}</button>` +
      "</div>";
  }).join("")}</div>`;
}

// A dash of length 0 with round caps still paints a dot: an empty ring shows its track alone.
export function ringVisibility(reminder, now) {
  return ringEmpty(reminder, now, RING_CIRCUMFERENCE) ? "hidden" : "visible";
}

function ringHtml(reminder, now) {
  const r = RING_RADIUS;
  return '<svg class="ring" width="34" height="34" viewBox="0 0 34 34" fill="none" aria-hidden="true">' +
    `<circle cx="17" cy="17" r="${r}" stroke="var(--track)" stroke-width="3"/>` +
    `<circle class="arc" cx="17" cy="17" r="${r}" stroke="var(--ink)" stroke-width="3" stroke-linecap="round" ` +
    `stroke-dasharray="${ringDash(reminder, now, RING_CIRCUMFERENCE)}" visibility="${ringVisibility(reminder, now)}" ` +
    'transform="rotate(-90 17 17)"/></svg>';
}

export function alertsHtml(reminders, now, t) {
  const rows = list(reminders);
  if (rows.length === 0) return emptySheet(t("alerts.empty"));
  return `<div class="list-sheet">${rows.map((rem) => {
    const id = escapeHtml(rem.id ?? "");
    return `<div class="rem-row" data-rem="${id}">${ringHtml(rem, now)}` +
      `<div class="txt"><span class="name">${escapeHtml(rem.label ?? "")}</span>` +
      `<span class="desc">${escapeHtml(t("alerts.at", { time: formatClock(rem.atMs) }))}</span></div>` +
      `<span class="left mono" role="timer">${formatCountdown(rem.atMs - now)}</span>` +
      `<button type="button" class="ghost text-btn" data-rem-add="${id}">${escapeHtml(t("alerts.add5"))}</button>` +
      `<button type="button" class="ghost text-btn" data-rem-off="${id}">${escapeHtml(t("alerts.off"))}</button>` +
      "</div>";
  }).join("")}</div>`;
}
