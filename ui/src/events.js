// The page's inputs: the host's events, the bridge's focus and drag-and-drop, keys, clicks and
// wheel steps. Each handler picks a view change, a timer, or hands its payload on.
import { S, page, isle } from "./app.js";
import { els } from "./dom.js";
import { bridge, callBackend, pageLog, listen } from "./bridge.js";
import { settingsStore, flag } from "./store.js";
import { setView, showHome, applyTheme } from "./view.js";
import { scheduleAutoHide, cancelAutoHide, currentReadingTime, hideDelays } from "./coupling.js";
import { leaveDelay } from "./hit.js";
import { setReminders, setTodos, onRemind, updateNotch } from "./notch.js";
import { handleAgentEvent, waitsForConfirm, closeChat, sendQuestion, continueWork } from "./chat.js";
import { reloadConnection, firstRunShowing, showFirstRun, connectionAction } from "./connection.js";
import { onFileDrag, enterDropView, leaveDropView, attachFile } from "./drop.js";
import { onMedia, openMusicCard } from "./music.js";
import { onSysEvent, onClip } from "./sys.js";
import { syncCompose, setTray, toggleSettings, renderSettings } from "./compose.js";
import { renderFeatureTabs, renderWorks, scanWorks, runListCommand } from "./tray.js";
import { setLanguage } from "./language.js";

const WHEEL_STEP_MS = 450;
const HOVER_PEEK_MS = 120;
const DRAG_END_GRACE_MS = 700;

function onReveal(payload) {
  pageLog(`reveal ${payload} (지금 ${S.view})`);
  if (S.view === "hidden") setView("capsule");
}

function onHover(payload) {
  S.inside = payload === true;
  isle.controller?.setHover(S.inside);
  if (S.inside && S.view === "hidden" && S.notchOn && !S.doneNote) {
    setTimeout(() => {
      if (S.inside && S.view === "hidden" && !els.bubble.matches(":hover")) setView("capsule");
    }, HOVER_PEEK_MS);
  }
  if (S.inside) cancelAutoHide();
  else if (S.view === "capsule" || S.view === "home") scheduleAutoHide(leaveDelay(S.justReceived, currentReadingTime()));
}

function onFileDragFlag(on) {
  if (on) {
    S.dragging = true;
    enterDropView();
    return;
  }
  S.dragging = false;
  setTimeout(() => {
    if (!S.dragging && !S.eating) leaveDropView();
  }, DRAG_END_GRACE_MS);
}

function onOutside() {
  if (S.view === "hidden") {
    pageLog("바깥 누름: 섬 카드 접기");
    isle.controller?.outside();
  } else if ((S.view === "home" || S.view === "capsule") && !waitsForConfirm()) {
    setView("hidden");
  }
}

function onToggle() {
  if (S.view === "home") setView("hidden");
  else showHome(true);
}

function onFocusChanged(focused) {
  if (!focused && S.view === "home" && !S.inside) scheduleAutoHide(Math.max(hideDelays.blur, currentReadingTime()));
}

async function onConn() {
  await reloadConnection();
  if (firstRunShowing()) showFirstRun();
}

function onBridgeDragDrop(e) {
  if (!e || e.kind === "over") return;
  onFileDrag(e.kind, Array.isArray(e.paths) ? e.paths : [], Number(e.x) || 0, Number(e.y) || 0);
}

function onFileDrop(e) {
  onFileDrag(e?.kind, Array.isArray(e?.paths) ? e.paths : [], Number(e?.x) || 0, Number(e?.y) || 0);
}

// One after another, each waiting for the host's confirmation of the previous one; events sent
// before their subscription is confirmed are not seen.
export async function subscribeEvents() {
  const steps = [
    () => listen("corvane://reminders", setReminders),
    () => listen("corvane://todos", setTodos),
    () => listen("corvane://remind", onRemind),
    () => listen("corvane://agent", handleAgentEvent),
    () => listen("corvane://conn", onConn),
    () => listen("corvane://reveal", onReveal),
    () => listen("corvane://hover", onHover),
    () => listen("corvane://filedrag", onFileDragFlag),
    () => listen("corvane://outside", onOutside),
    () => listen("corvane://toggle", onToggle),
    () => bridge.onFocusChanged?.(onFocusChanged),
    () => listen("corvane://filedrop", onFileDrop),
    () => bridge.onDragDrop?.(onBridgeDragDrop),
    () => listen("corvane://media", onMedia),
    () => listen("corvane://sys", onSysEvent),
    () => callBackend("media_now").then(onMedia, () => {}),
    () => listen("corvane://clip", onClip),
  ];
  for (const step of steps) {
    try {
      await step();
    } catch (e) {
      pageLog(`이벤트 구독 실패: ${e}`);
    }
  }
  try {
    S.shortcut = String((await callBackend("get_shortcut")) ?? "");
  } catch {
    S.shortcut = "";
  }
  renderSettings();
}

function escapeStep() {
  if (S.settings) toggleSettings(false);
  else if (S.chatting) closeChat();
  else if (S.tray) setTray(false);
  else setView("hidden");
}

function onWheel(e) {
  if (e.deltaY <= 0 || !isle.controller?.hasTrack) return;
  const now = Date.now();
  if (now - page.lastMusicWheel < WHEEL_STEP_MS) return;
  e.preventDefault();
  page.lastMusicWheel = now;
  openMusicCard();
}

function logFailure(prefix) {
  return (e) => pageLog(`${prefix} 실패: ${e}`);
}

// Tested in this order on the nearest element that carries any of them; the first with a value
// decides.
const clickActions = [
  ["data-rem-add", (id) => runListCommand("extend_reminder", { id, minutes: 5 })],
  ["data-rem-off", (id) => runListCommand("cancel_reminder", { id })],
  ["data-todo", (id) => runListCommand("toggle_todo", { id })],
  ["data-todo-del", (id) => runListCommand("remove_todo", { id })],
  ["data-feat", (feat) => {
    S.feat = feat;
    settingsStore.set("feat", feat);
    if (S.settings) toggleSettings(false);
    renderFeatureTabs();
  }],
  ["data-open", (path) => callBackend("open_path", { path }).catch(logFailure("open_path"))],
  ["data-continue", (index) => continueWork(Number(index))],
  ["data-theme", (theme) => {
    S.theme = theme;
    settingsStore.set("theme", theme);
    applyTheme();
    renderSettings();
  }],
  ["data-lang", (id) => setLanguage(id)],
  ["data-toggle", (name) => toggles[name]?.()],
  ["data-conn", (action) => connectionAction(action)],
  ["data-rescan", () => {
    S.works = null;
    renderWorks();
    scanWorks();
    toggleSettings(false);
  }],
  ["data-link", (url) => callBackend("open_link", { url }).catch(logFailure("open_link"))],
];

const toggles = {
  handle() {
    S.handle = !S.handle;
    settingsStore.set("handle", flag(S.handle));
    applyTheme();
    renderSettings();
  },
  autostart() {
    callBackend("set_autostart", { on: !S.autostart })
      .then((on) => {
        S.autostart = Boolean(on);
      }, logFailure("같이 켜기"))
      .then(() => renderSettings());
  },
  clip() {
    S.clipOn = !S.clipOn;
    settingsStore.set("clip", flag(S.clipOn));
    renderSettings();
  },
  confirm() {
    S.confirmOn = !S.confirmOn;
    settingsStore.set("confirm2", flag(S.confirmOn));
    renderSettings();
  },
};

const actionSelector = clickActions.map(([attr]) => `[${attr}]`).join(",");

// The walk stops below the body: the root element carries the theme attribute, and reaching it
// would turn every click into a theme change that redraws the settings pane under the cursor.
export function findActionTarget(start, stopAt) {
  for (let n = start; n && n !== stopAt && n.nodeType === 1; n = n.parentElement) {
    if (n.matches(actionSelector)) return n;
  }
  return null;
}

function onDocumentClick(e) {
  const target = findActionTarget(e.target, els.body);
  if (!target) return;
  for (const [attr, act] of clickActions) {
    const value = target.getAttribute(attr);
    if (value) {
      act(value);
      return;
    }
  }
}

function onRateChange(field) {
  const n = field.value.trim() === "" ? NaN : Number(field.value);
  if (Number.isFinite(n) && n >= 500 && n <= 5000) {
    S.krwRate = n;
    settingsStore.set("krwRate", String(n));
  } else {
    field.value = String(S.krwRate);
  }
}

// An input method's Enter confirms the composition; it never sends. WebKit reports some of those
// key presses with keyCode 229 and isComposing false.
function composing(e) {
  return e.isComposing || e.keyCode === 229;
}

export function installInputHandlers() {
  els.capsule.addEventListener("click", () => {
    if (S.view === "capsule") showHome(true);
  });
  els.capMusic.addEventListener("click", () => openMusicCard());
  els.capbar.addEventListener("wheel", onWheel, { passive: false });
  els.center.querySelector(".head").addEventListener("wheel", onWheel, { passive: false });
  els.moreBtn.addEventListener("click", () => {
    if (S.settings) {
      toggleSettings(false);
      return;
    }
    if (S.chatting && !S.tray) closeChat();
    setTray(!S.tray);
  });
  els.settingsBtn.addEventListener("click", () => toggleSettings());
  els.sendBtn.addEventListener("click", () => sendQuestion());
  els.ask.addEventListener("keydown", (e) => {
    if (e.key !== "Enter" || composing(e)) return;
    e.preventDefault();
    sendQuestion();
  });
  els.ask.addEventListener("input", () => {
    cancelAutoHide();
    syncCompose();
  });
  els.notch.addEventListener("click", () => {
    if (!S.doneNote) return;
    S.doneNote = null;
    showHome(false);
    updateNotch(true);
  });
  els.attachBtn.addEventListener("click", () => els.filePick.click());
  els.filePick.addEventListener("change", () => {
    const picked = els.filePick.files?.[0];
    // The picker gives the page a name only; a full path is needed to read the file later.
    if (picked && picked.path) attachFile(picked.name, picked.path);
    else if (picked) pageLog(`파일 선택: 전체 경로를 알 수 없어 첨부하지 않음 (${picked.name})`);
    els.filePick.value = "";
  });
  els.chipX.addEventListener("click", () => {
    S.file = null;
    syncCompose();
    els.ask.focus();
  });
  document.addEventListener("change", (e) => {
    if (e.target?.id === "krwRate") onRateChange(e.target);
  });
  document.addEventListener("keydown", (e) => {
    if (e.target?.id === "apiKey" && e.key === "Enter" && !composing(e)) {
      connectionAction("save");
      return;
    }
    if (e.key === "Escape" && S.view !== "hidden" && !composing(e)) escapeStep();
  });
  document.addEventListener("click", onDocumentClick);
}

