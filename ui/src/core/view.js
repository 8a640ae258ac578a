// The view machine: hidden, capsule, home and drop. setView is the only place the view changes.
import { S, marks, isle, theme } from "./state.js";
import { bus } from "./bus.js";
import { els } from "./dom.js";
import { pageLog } from "./bridge.js";
import { prefersReducedMotion, makeTimer } from "./util.js";
import { playCss, setKeyframes } from "./motion-css.js";
import {
  reportShown, restartIdleCountdown, longAbsenceReset, scheduleAutoHide, cancelAutoHide, hideDelays, onAutoHide,
} from "./coupling.js";

const CELL = 44; // the capsule's folded cell, centred under the mark

let capAnimations = [];
const foldClose = makeTimer();
const foldEnd = makeTimer();

function layerClass(own, next) {
  if (next === own) return "layer on";
  return next === "hidden" ? "layer up" : "layer fade";
}

function springCurve() {
  const v = getComputedStyle(els.root).getPropertyValue("--spring").trim();
  return v || "cubic-bezier(0.34, 1.32, 0.64, 1)";
}

function cancelCapsuleMotion() {
  for (const a of capAnimations) a.cancel();
  capAnimations = [];
  foldClose.cancel();
  foldEnd.cancel();
}

// The capsule between its folded cell (clipped to its leftmost 44 px and moved so the cell sits at
// the centre) and its whole width, the numbers written into the rule, which is replaced only when
// the capsule's width changed.
function cellMove(name, width, folding) {
  const cell = `clip-path: inset(0 ${width - CELL}px 0 0 round 0 0 19px 19px); transform: translateX(${width / 2 - CELL / 2}px)`;
  const whole = "clip-path: inset(0 0 0 0 round 0 0 19px 19px); transform: translateX(0px)";
  const [from, to] = folding ? [whole, cell] : [cell, whole];
  return setKeyframes(name, `@keyframes ${name} { from { ${from}; } to { ${to}; } }`);
}

function capText() {
  return els.capsule.querySelector(".cap-text");
}

function unfoldCapsule() {
  marks.cap?.open();
  if (prefersReducedMotion()) return;
  const w = els.capsule.offsetWidth;
  capAnimations.push(
    playCss(els.capsule, cellMove("cap-unfold", w, false), 560, { delay: 320, easing: springCurve(), fill: "backwards" }),
    playCss(capText(), "cap-text-in", 280, { delay: 500, easing: "ease-out", fill: "backwards" }),
  );
  if (!els.capMusic.hidden) {
    capAnimations.push(
      playCss(els.capMusic, "cap-music-pop", 320, { delay: 700, easing: "cubic-bezier(.34, 1.32, .64, 1)", fill: "backwards" }),
    );
  }
}

// Folding runs only with motion allowed; the layer then turns "up" once the cell has closed.
function foldCapsule() {
  const w = els.capsule.offsetWidth;
  capAnimations.push(
    playCss(capText(), "fade-out", 120, { fill: "forwards" }),
    playCss(els.capMusic, "cap-music-out", 180, { easing: "ease-in", fill: "forwards" }),
    playCss(els.capsule, cellMove("cap-fold", w, true), 300,
      { delay: 60, easing: "cubic-bezier(0.5, 0, 0.75, 0)", fill: "forwards" }),
  );
  foldClose.start(300, () => {
    if (S.view === "hidden") marks.cap?.close(200);
  });
  foldEnd.start(520, () => {
    if (S.view === "hidden") els.capbar.className = "layer up";
  });
}

export function setView(next) {
  const prev = S.view;
  if (next === prev) return;
  S.view = next;
  els.body.dataset.view = next;
  pageLog(`view ${prev} → ${next}`);

  if (next === "drop") S.beforeDrop = prev;
  cancelCapsuleMotion();

  if (prev === "capsule" && next === "hidden" && !prefersReducedMotion()) foldCapsule();
  else els.capbar.className = layerClass("capsule", next);
  els.row.className = layerClass("home", next);
  els.dropbox.className = layerClass("drop", next);

  restartIdleCountdown(next);

  // Whether the fold takes the focus from the ask field: keys typed into it just before may still
  // be on their way to the page.
  let typing = false;
  if (next === "hidden") {
    S.hiddenAt = Date.now();
    cancelAutoHide();
    typing = document.activeElement === els.ask;
    if (document.activeElement && document.activeElement !== els.body) document.activeElement.blur();
  }
  if (prev === "hidden") longAbsenceReset();
  if (prev === "hidden" && next === "capsule") unfoldCapsule();
  if (next === "home" && (prev === "hidden" || prev === "capsule")) marks.home?.open();
  if (prev === "home" && next === "hidden") marks.home?.close(240);
  if (next === "capsule" && !S.inside) scheduleAutoHide(hideDelays.peek);

  // The settings pane closes on folding, the tray rescans stale works, the drop view's exit timer
  // and the notch follow; all of it before the window layer hears what the page shows.
  bus.emit("view:change", { prev, next, typing });
  isle.controller?.sync();
  reportShown();
}

export function showHome(focusAsk = true) {
  cancelAutoHide();
  setView("home");
  // Folded again meanwhile (a quick second toggle), the field must not take what is typed next.
  if (focusAsk) setTimeout(() => S.view === "home" && els.ask.focus({ preventScroll: true }), 60);
}

export function applyTheme() {
  theme.root?.show(S.theme);
  els.body.classList.toggle("no-handle", !S.handle);
}

onAutoHide(() => setView("hidden"));
