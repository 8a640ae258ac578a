// The page's copies of the reminder and to-do lists, the notch that counts the next one down while
// the island is folded (and turns into a red note when one fires), the one-second tick that keeps
// every countdown moving, and the music bubble beside the notch.
import { S, marks, isle } from "./core/state.js";
import { els } from "./core/dom.js";
import { bus } from "./core/bus.js";
import { hasBridge, pageLog } from "./core/bridge.js";
import { translate } from "./core/i18n.js";
import { reportShown, updateHitRect } from "./core/coupling.js";
import { showHome } from "./core/view.js";
import { escapeHtml, prefersReducedMotion, setText } from "./core/util.js";
import { playCss } from "./core/motion-css.js";
import { formatCountdown, nextDueReminder, fractionLeft } from "./core/time.js";

const TICK_MS = 1000;
const HALO_INSET = 3.5;
const BUBBLE_GAP = 8;

// The halo: down the left side, round the lower corners along the bottom and up the right side,
// 3.5 px inside the notch's edge.
export function haloPath(w, h) {
  const d = h / 2;
  const r = d - HALO_INSET;
  return `M${HALO_INSET} 0V${h - d}A${r} ${r} 0 0 0 ${d} ${h - HALO_INSET}H${w - d}` +
    `A${r} ${r} 0 0 0 ${w - HALO_INSET} ${h - d}V0`;
}

// The dash that shows fraction r of the path, centred on the middle of the bottom edge; nothing
// at all below a sliver, so an ended timer leaves no stray dot of the round caps.
export function haloDash(r) {
  const s = Math.min(100, Math.max(0, 100 * r));
  return { dasharray: `${s.toFixed(2)} 200`, dashoffset: (s / 2 - 50).toFixed(2), opacity: s < 0.6 ? "0" : "1" };
}

let lastMode = "";
let haloSize = "";
let tick = 0;

function drawHalo(r) {
  const w = els.notch.offsetWidth;
  const h = els.notch.offsetHeight;
  if (!w || !h) return;
  if (`${w}x${h}` !== haloSize) {
    haloSize = `${w}x${h}`;
    els.notchHalo.setAttribute("d", haloPath(w, h));
  }
  const dash = haloDash(r);
  els.notchHalo.style.strokeDasharray = dash.dasharray;
  els.notchHalo.style.strokeDashoffset = dash.dashoffset;
  els.notchHalo.style.opacity = dash.opacity;
}

function resetHalo() {
  haloSize = "";
  els.notchHalo.style.strokeDasharray = "0 200";
  els.notchHalo.style.strokeDashoffset = "-50";
}

function notchNote(now) {
  return S.doneNote && S.doneNote.until > now ? S.doneNote : null;
}

export function updateNotch(skipReport = false) {
  queueMicrotask(updateBubble);
  const now = Date.now();
  const due = nextDueReminder(S.reminders, now);
  const note = notchNote(now);
  const show = S.view === "hidden" && Boolean(due || note);
  // A finished item is told before the next one is counted down: behind a countdown it would
  // wait for an hour, and a click on the countdown would clear it unseen.
  const mode = note ? "note" : due ? "timer" : "";

  els.notch.classList.toggle("note", mode === "note");
  if (mode === "note") {
    const text = translate("notch.done", { label: note.label });
    setText(els.notchTime, text);
    els.notch.setAttribute("aria-label", text);
  }
  if (mode !== lastMode) {
    lastMode = mode;
    if (S.view === "hidden") requestAnimationFrame(() => updateHitRect());
  }
  if (mode === "timer") {
    const left = formatCountdown(due.atMs - now);
    setText(els.notchTime, left);
    els.notch.setAttribute("aria-label", translate("notch.left", { label: due.label ?? "", time: left }));
    const r = fractionLeft(due, now);
    marks.notch?.setLevel(0.12 + 0.88 * r);
    drawHalo(r);
  }

  if (show !== S.notchOn) {
    S.notchOn = show;
    els.notch.hidden = !show;
    els.body.classList.toggle("notch-on", show);
    if (show) {
      resetHalo();
      requestAnimationFrame(() => requestAnimationFrame(() => updateNotch(true)));
    }
    if (!skipReport && hasBridge && S.view === "hidden") reportShown();
  }
}

// A second tick runs exactly while some reminder is listed.
function syncTick() {
  if (S.reminders.length > 0 && !tick) tick = setInterval(onTick, TICK_MS);
  else if (S.reminders.length === 0 && tick) {
    clearInterval(tick);
    tick = 0;
  }
}

function onTick() {
  updateNotch();
  bus.emit("tick");
  if (S.reminders.length === 0) syncTick();
}

function setReminders(list) {
  S.reminders = Array.isArray(list) ? list.filter((r) => r && typeof r === "object") : [];
  bus.emit("reminders:changed");
  updateNotch();
  syncTick();
}

function setTodos(list) {
  S.todos = Array.isArray(list) ? list : [];
  bus.emit("todos:changed");
}

function onRemind(reminder) {
  const rem = reminder && typeof reminder === "object" ? reminder : {};
  const label = String(rem.label ?? "") || translate(rem.kind === "timer" ? "rem.timer" : "rem.reminder");
  pageLog(`알림 끝: ${label}`);
  S.reminders = S.reminders.filter((r) => r.id !== rem.id);
  // Several may finish at once (all those due while the app was closed come together): each
  // waits its turn behind the one shown.
  const note = { label, until: Infinity };
  if (S.doneNote) S.notesWaiting.push(note);
  else S.doneNote = note;
  updateNotch();
  marks.notch?.setOpenWide(false, false);
  marks.notch?.snap();
  bus.emit("reminders:changed");
  syncTick();
}

function onNotchClick() {
  if (!S.doneNote) return;
  // The next note shows when the island folds again.
  S.doneNote = S.notesWaiting.shift() ?? null;
  showHome(false);
  updateNotch();
}

let bubbleSrc = "";

export function updateBubble() {
  const track = isle.controller?.track?.() ?? null;
  const want = S.notchOn && Boolean(track?.playing);
  const b = els.bubble;
  if (want) {
    const n = els.notch.getBoundingClientRect();
    b.style.left = `${Math.round(n.right) + BUBBLE_GAP}px`;
    const src = track.thumb || "eq";
    if (b.dataset.src !== src) {
      b.dataset.src = src;
      b.innerHTML = track.thumb ? `<img src="${escapeHtml(track.thumb)}" alt="">` :
        `<i class="eq" aria-hidden="true"><i></i><i></i><i></i></i>`;
    }
    const label = translate("isle.nowPlaying", { title: track.title });
    if (b.getAttribute("aria-label") !== label) b.setAttribute("aria-label", label);
  }
  if (b.hidden === want) {
    b.hidden = !want;
    if (want && !prefersReducedMotion()) {
      playCss(b, "bubble-in", 420, { easing: "cubic-bezier(0.32, 0.72, 0, 1)" });
    }
    if (S.view === "hidden") updateHitRect();
  }
}

export function installNotch() {
  bus.on("reminders", setReminders);
  bus.on("todos", setTodos);
  bus.on("remind", onRemind);
  bus.on("view:change", () => updateNotch(true));
  bus.on("bubble:update", updateBubble);
  els.notch.addEventListener("click", onNotchClick);
  els.bubble.addEventListener("click", () => {
    els.bubble.hidden = true;
    bus.emit("music:open-card");
  });
}
