// Window coupling: what the page shows and where the mouse must be caught, the idle signal, the
// chat reset after a long absence and the auto-hide timer.
import { S, isle, page, waitsForConfirm } from "./state.js";
import { bus } from "./bus.js";
import { els } from "./dom.js";
import { hasBridge, sendDirect } from "./bridge.js";
import { foldedRect, dropRect, layerRect, unionRect, readingTime, hideDelays, IDLE_DELAY_MS, LONG_ABSENCE_MS } from "./hit.js";
import { makeTimer } from "./util.js";

const autoHide = makeTimer();
const idle = makeTimer();
let idleSent = false;

export function isShown() {
  return S.view !== "hidden" || S.notchOn || Boolean(isle.controller?.visible);
}

// The notch slides in from above the edge: its place is its layout box, not where its transform
// has carried it at this moment. The stylesheet centres it with translateX(-50%).
function notchBox() {
  const n = els.notch;
  const left = n.offsetLeft - n.offsetWidth / 2;
  return { left, right: left + n.offsetWidth, bottom: n.offsetTop + n.offsetHeight };
}

export function computeHitRect() {
  switch (S.view) {
    case "hidden": {
      const boxes = [];
      if (S.notchOn) boxes.push(notchBox());
      if (isle.controller?.visible) boxes.push(els.isle.getBoundingClientRect());
      if (!els.bubble.hidden) boxes.push(els.bubble.getBoundingClientRect());
      return foldedRect(boxes);
    }
    case "drop":
      return dropRect(window.innerWidth, els.dropbox.offsetTop, els.dropbox.offsetHeight);
    default: {
      const layer = S.view === "capsule" ? els.capbar : els.row;
      return layerRect(layer.offsetLeft, layer.offsetWidth, layer.offsetTop, layer.offsetHeight);
    }
  }
}

// The rectangle last sent for an unfolded view. While the pointer is over the island it does not
// shrink: a panel that closes under a pointer that never moved (the chooser after a pick, the
// answer pane) would leave it outside, and the island would fold from under the user. It shrinks
// once the pointer has left, and the usual leave delay runs from there.
let sent = null;

function keptUnderPointer(rect) {
  const unfolded = S.view === "capsule" || S.view === "home";
  const keep = unfolded && S.inside && rect && sent?.view === S.view;
  const out = keep ? unionRect(sent.rect, rect) : rect;
  sent = unfolded && out ? { view: S.view, rect: out } : null;
  return out;
}

export function updateHitRect() {
  if (!hasBridge) return;
  sendDirect("set_hit_rect", { rect: keptUnderPointer(computeHitRect()) });
}

// The toggle the view change under way answers (see answerToggle), or null.
let answering = null;

// The window layer forgets its rectangle on shown=false, so the rectangle always follows.
export function reportShown() {
  if (!hasBridge) return;
  // Folded, the island needs no keyboard even while a pill shows, unless a card's field is typed into.
  const folded = S.view === "hidden";
  const args = { shown: isShown(), folded };
  if (folded && page.cardTyping) args.typing = true;
  // The window manager gives no keyboard for a press on the island: the window asks for it when
  // that press opened something to type into.
  if (page.keyboardWanted && (!folded || page.cardTyping)) args.keyboard = true;
  page.keyboardWanted = false;
  // A question waiting for a yes or no while folded: the window layer catches Escape for it.
  if (folded && waitsForConfirm()) args.asking = true;
  if (answering !== null) args.toggle = answering;
  answering = null;
  sendDirect("set_shown", args);
  updateHitRect();
}

// The window layer judges a toggle (the shortcut, a second launch) from what the page last
// reported, before the page hears it, so that it can hand the island the keyboard at once; a
// report still on its way makes that judgement wrong. The page answers the toggle by its number
// with what change() made it show, and the window layer mends its judgement.
export function answerToggle(n, change) {
  answering = Number.isSafeInteger(n) && n >= 0 ? n : null;
  try {
    change();
  } finally {
    // A change that moved no view reported nothing: the answer goes on its own.
    if (answering !== null) reportShown();
  }
}

// Both layers grow and shrink with their content (tray, answer, working mode). Folded, the
// rectangle does not depend on them.
export function watchLayerSizes() {
  if (typeof ResizeObserver !== "function") return;
  const ro = new ResizeObserver(() => {
    if (S.view === "capsule" || S.view === "home") updateHitRect();
  });
  ro.observe(els.capbar);
  ro.observe(els.row);
}

export function restartIdleCountdown(next) {
  idle.cancel();
  if (next === "hidden") {
    idle.start(IDLE_DELAY_MS, () => {
      idleSent = true;
      sendDirect("set_idle", { idle: true });
    });
  } else if (idleSent) {
    idleSent = false;
    sendDirect("set_idle", { idle: false });
  }
}

// Runs at the unfolding, not when the ten minutes pass.
export function longAbsenceReset() {
  if (S.hiddenAt === 0 || Date.now() - S.hiddenAt <= LONG_ABSENCE_MS || S.chat.busy) return;
  bus.emit("chat:reset");
  bus.emit("chat:close");
  sendDirect("reset_chat", {});
}

export function currentReadingTime() {
  return readingTime(S.chatting, S.chat.turns);
}

function askHoldsTyping() {
  return document.activeElement === els.ask && els.ask.value.trim() !== "";
}

function autoHideAllowed() {
  return !(S.inside || S.dragging || S.picking || askHoldsTyping() || S.settings || S.chat.busy || page.doneLineShowing);
}

let hideHandler = () => {};

// The view machine supplies the fold; it sits above this module, which it uses for every change.
export function onAutoHide(fn) {
  hideHandler = fn;
}

// Why the pending fold was set going ("blur" for a lost keyboard), so that what undoes that
// reason can call off that fold alone.
let autoHideWhy = null;

export function scheduleAutoHide(ms, why = "other") {
  autoHideWhy = why;
  autoHide.start(ms, () => {
    autoHideWhy = null;
    if (autoHideAllowed()) hideHandler();
  });
}

export function cancelAutoHide() {
  autoHide.cancel();
  autoHideWhy = null;
}

// The keyboard came back: a fold set going by its loss no longer has a reason. A quick fold and
// opening has the fold's loss reach the page after the opening, just before the keyboard returns.
export function keyboardBack() {
  if (autoHideWhy === "blur") cancelAutoHide();
}

export { hideDelays };
