// The page's inputs that belong to no one component: the host's events, handed on through the bus
// (each component listens for the noun after "corvane://"), the window's focus and the web view's
// own drag and drop, and the view-level reactions to reveal, hover, outside clicks, the toggle
// shortcut and Escape.
import { S, isle, waitsForConfirm } from "./core/state.js";
import { els } from "./core/dom.js";
import { bus } from "./core/bus.js";
import { bridge, callBackend, pageLog, listen } from "./core/bridge.js";
import { setView, showHome } from "./core/view.js";
import {
  answerToggle, scheduleAutoHide, cancelAutoHide, keyboardBack, currentReadingTime, hideDelays, updateHitRect,
} from "./core/coupling.js";
import { leaveDelay } from "./core/hit.js";
import { composing } from "./core/util.js";

const HOVER_PEEK_MS = 120;

function onReveal(payload) {
  pageLog(`reveal ${payload} (지금 ${S.view})`);
  if (S.view === "hidden") setView("capsule");
}

function onHover(payload) {
  S.inside = payload === true;
  isle.controller?.setHover(S.inside);
  if (S.inside && S.view === "hidden" && S.notchOn && !S.doneNote) {
    setTimeout(() => {
      // Only the notch itself peeks the capsule: a card or pill under the pointer is being used.
      if (S.inside && S.view === "hidden" && !els.bubble.matches(":hover") && !els.isle.matches(":hover")) setView("capsule");
    }, HOVER_PEEK_MS);
  }
  if (S.inside) cancelAutoHide();
  else if (S.view === "capsule" || S.view === "home") {
    updateHitRect(); // a rectangle kept while the pointer was inside shrinks to what shows
    scheduleAutoHide(leaveDelay(S.justReceived, currentReadingTime()));
  }
}

function onOutside() {
  if (S.view === "hidden") {
    pageLog("바깥 누름: 섬 카드 접기");
    isle.controller?.outside();
  } else if ((S.view === "home" || S.view === "capsule") && !waitsForConfirm()) {
    setView("hidden");
  }
}

function onToggle(n) {
  answerToggle(n, () => {
    if (S.view === "home") setView("hidden");
    else showHome(true);
  });
}

// The desktop can bind the toggle shortcut long after the page asked for it (its portal may ask
// the user first): the label it sends wins over an answer to that earlier question.
let shortcutHeard = false;
function onShortcut(label) {
  shortcutHeard = true;
  S.shortcut = String(label ?? "");
  pageLog(`열기 단축키 → ${S.shortcut || "없음"}`);
  bus.emit("shortcut");
  bus.emit("settings:render");
}

// Without the keyboard the island must not look ready to type into: keys would reach another
// window (on a layer surface it lets go as the pointer leaves, and takes it back on its return).
function onFocusChanged(focused) {
  const away = !focused;
  if (document.documentElement.classList.contains("keys-away") !== away) {
    document.documentElement.classList.toggle("keys-away", away);
    pageLog(away ? "키보드 놓음: 입력칸 흐리게" : "키보드 받음");
  }
  if (focused) keyboardBack();
  else if (S.view === "home" && !S.inside) scheduleAutoHide(Math.max(hideDelays.blur, currentReadingTime()), "blur");
}

function onBridgeDragDrop(e) {
  if (!e || e.kind === "over") return;
  bus.emit("filedrop", e);
}

const handOn = (name) => (payload) => bus.emit(name, payload);

// One after another, each waiting for the host's confirmation of the previous one; events sent
// before their subscription is confirmed are not seen.
export async function subscribeEvents() {
  const steps = [
    () => listen("corvane://reminders", handOn("reminders")),
    () => listen("corvane://todos", handOn("todos")),
    () => listen("corvane://remind", handOn("remind")),
    () => listen("corvane://agent", handOn("agent")),
    () => listen("corvane://conn", handOn("conn")),
    () => listen("corvane://reveal", onReveal),
    () => listen("corvane://hover", onHover),
    () => listen("corvane://filedrag", handOn("filedrag")),
    () => listen("corvane://outside", onOutside),
    () => listen("corvane://toggle", onToggle),
    () => listen("corvane://shortcut", onShortcut),
    () => bridge.onFocusChanged?.(onFocusChanged),
    () => listen("corvane://filedrop", handOn("filedrop")),
    () => bridge.onDragDrop?.(onBridgeDragDrop),
    () => listen("corvane://media", handOn("media")),
    () => listen("corvane://sys", handOn("sys")),
    () => callBackend("media_now").then(handOn("media"), () => {}),
    () => listen("corvane://clip", handOn("clip")),
    () => listen("corvane://escape", handOn("escape")),
    () => listen("corvane://escape_held", handOn("escape_held")),
  ];
  for (const step of steps) {
    try {
      await step();
    } catch (e) {
      pageLog(`이벤트 구독 실패: ${e}`);
    }
  }
  let shortcut = "";
  try {
    shortcut = String((await callBackend("get_shortcut")) ?? "");
  } catch {
    // No label: the page tells the user how to bind one.
  }
  if (!shortcutHeard) S.shortcut = shortcut;
  bus.emit("shortcut");
  bus.emit("settings:render");
}

function escapeStep() {
  if (S.settings) bus.emit("settings:toggle", false);
  else if (S.chatting) bus.emit("chat:close");
  else if (S.tray) bus.emit("tray:set", false);
  else setView("hidden");
}

const FOCUSABLE = "button, input:not([type=hidden]), select, textarea, a[href], [tabindex]";

// What Tab can reach in the unfolded island: shown, enabled and not in a folded drawer.
function tabStops() {
  return [...els.center.querySelectorAll(FOCUSABLE)].filter((el) =>
    el.tabIndex >= 0 && !el.disabled && !el.closest("[inert]") && el.getClientRects().length > 0 &&
    getComputedStyle(el).visibility === "visible");
}

// Tab and Shift+Tab go round the island: past its last control the focus would leave the page
// for the window's own, where no ring shows.
function tabAround(e) {
  const stops = tabStops();
  if (stops.length === 0) return;
  const at = stops.indexOf(document.activeElement);
  let next = null;
  if (at === -1) next = e.shiftKey ? stops[stops.length - 1] : stops[0];
  else if (!e.shiftKey && at === stops.length - 1) next = stops[0];
  else if (e.shiftKey && at === 0) next = stops[stops.length - 1];
  if (!next) return;
  e.preventDefault();
  next.focus();
}

// The ask field takes the focus a moment after the island opens (a second launch, the shortcut):
// what is typed in that moment, with no control holding the focus, goes to it rather than nowhere.
function noFieldFocused() {
  const at = document.activeElement;
  return !at || at === document.body || at === document.documentElement;
}

function typedToNoField(e) {
  return S.view === "home" && !S.settings && e.key.length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey &&
    !composing(e) && noFieldFocused() && !els.ask.disabled && els.ask.getClientRects().length > 0;
}

// The shortcut and a second launch hand the window the keyboard before the page hears that the
// island opens: keys typed at once reach a folded page. They are held a moment and typed into the
// ask field when it shows, their Enter sending the question; held longer, they were meant for no
// island and go.
const EARLY_KEYS_MS = 1500;
const early = { text: "", send: false, since: 0 };

function holdEarlyKey(e) {
  if (S.view === "home" || S.view === "drop" || S.settings || e.ctrlKey || e.metaKey || e.altKey || composing(e) ||
      !noFieldFocused()) return false;
  if (early.text && performance.now() - early.since > EARLY_KEYS_MS) early.text = "";
  if (e.key.length === 1 && !early.send) {
    if (!early.text) early.since = performance.now();
    early.text += e.key;
  } else if (e.key === "Enter" && early.text) {
    early.send = true;
  } else {
    return false;
  }
  e.preventDefault();
  return true;
}

function typeEarlyKeys() {
  const { text, send, since } = early;
  early.text = "";
  early.send = false;
  if (!text || performance.now() - since > EARLY_KEYS_MS || els.ask.disabled) return;
  pageLog(`섬이 열리기 전에 친 글자 ${[...text].length}자를 입력칸에`);
  els.ask.focus({ preventScroll: true });
  els.ask.value += text;
  els.ask.dispatchEvent(new Event("input"));
  if (send) bus.emit("chat:send");
}

// Keys reach the page one after another, each once the page has taken the one before, while the
// toggle that folds the island comes at once: the Enter of a question sent just before folding
// can arrive after the fold took the focus from the ask field. Keys still on their way when the
// island folded are taken as the ask field would have taken them. They come in the order they
// were pressed, so the first modifier after the fold (the folding shortcut's own, or a later
// one's) ends them; a fold without one (a second launch) lets them come for a moment only.
// Their time stamps cannot tell: the window system's clock is not the page's.
const LATE_KEYS_MS = 2000;
const lateKeys = { foldAt: -1 };

function onFoldTaking({ prev, next, typing }) {
  lateKeys.foldAt = next === "hidden" && prev === "home" && typing ? performance.now() : -1;
}

function takeLateKey(e) {
  if (lateKeys.foldAt < 0 || S.view !== "hidden") return false;
  if (performance.now() - lateKeys.foldAt > LATE_KEYS_MS || e.ctrlKey || e.metaKey || e.altKey ||
      ["Alt", "AltGraph", "Control", "Meta", "OS"].includes(e.key)) {
    lateKeys.foldAt = -1;
    return false;
  }
  if (composing(e) || els.ask.disabled) return false;
  if (e.key === "Enter") {
    e.preventDefault();
    lateKeys.foldAt = -1;
    pageLog("접기 전에 누른 Enter: 질문 보냄");
    bus.emit("chat:send");
    return true;
  }
  if (e.key.length !== 1) return false;
  e.preventDefault();
  els.ask.value += e.key;
  els.ask.dispatchEvent(new Event("input"));
  return true;
}

// The Enter of a question typed while no field had the focus yet sends it, as in the field.
function enterToNoField(e) {
  return e.key === "Enter" && S.view === "home" && !S.settings && !composing(e) && noFieldFocused() &&
    !els.ask.disabled && els.ask.value.trim() !== "";
}

export function installWindowInputs() {
  els.capsule.addEventListener("click", () => {
    if (S.view === "capsule") showHome(true);
  });
  document.addEventListener("keydown", (e) => {
    if (takeLateKey(e)) return;
    if (e.key === "Escape" && S.view !== "hidden" && !composing(e)) {
      bus.emit("chat:escape");
      escapeStep();
    }
    else if (e.key === "Tab" && S.view === "home" && !e.altKey && !e.ctrlKey && !e.metaKey) tabAround(e);
    else if (typedToNoField(e)) els.ask.focus({ preventScroll: true });
    else if (enterToNoField(e)) {
      e.preventDefault();
      els.ask.focus({ preventScroll: true });
      bus.emit("chat:send");
    } else holdEarlyKey(e);
  });
  bus.on("view:change", (change) => {
    onFoldTaking(change);
    if (change.next === "home") typeEarlyKeys();
    // Held through a fold, keys would end up at the head of the next question.
    if (change.next === "hidden") early.text = "", early.send = false;
  });
}
