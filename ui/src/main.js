// Start-up of the island page: the core first, then each component, which hears the rest of the
// page only through the bus.
import "./style.css";
import { S, page, marks, isle, theme } from "./core/state.js";
import { els, lookUpElements } from "./core/dom.js";
import { bus } from "./core/bus.js";
import { hasBridge, bridge, callBackend, pageLog, setPreviewAnswer, setPreviewAgent } from "./core/bridge.js";
import { RootTheme } from "./core/theme.js";
import { setView, showHome, applyTheme } from "./core/view.js";
import { watchLayerSizes, reportShown } from "./core/coupling.js";
import { installClickRouter } from "./core/clicks.js";
import { attachFile } from "./core/attach.js";
import { failureText } from "./core/util.js";
import { createApertureMark } from "./aperture.js";
import { createIslandController } from "./island.js";
import { applyLanguage, installLanguage } from "./language.js";
import { renderFeatureTabs, renderWorks, reloadLists, installTray } from "./tray.js";
import { installNotch } from "./notch.js";
import { installConnection, reloadConnection, renderStatus } from "./connection/connection.js";
import { installChat } from "./chat/chat.js";
import { installCompose, syncCompose } from "./compose.js";
import { installSettings } from "./settings.js";
import { installDrop } from "./drop.js";
import { installMusic } from "./music.js";
import { installSys } from "./sys.js";
import { installUpdateCheck } from "./update.js";
import { subscribeEvents, installWindowInputs } from "./events.js";
import { previewAnswer, previewAgent, previewStart, previewStatus } from "./preview.js";

const FIRST_STEP_MS = 900;

// The island's own copy: the copied-text card is not shown for it. The web clipboard needs a
// focused, secure page; the document's copy command is the way round that.
function copyText(text) {
  page.lastOwnCopy = String(text);
  const fallback = () => {
    const area = document.createElement("textarea");
    area.value = String(text);
    area.setAttribute("readonly", "");
    area.style.cssText = "position:fixed;opacity:0;pointer-events:none";
    document.body.append(area);
    area.select();
    try {
      document.execCommand("copy");
    } catch {
      // Not reported: the user sees the button turn and can copy from the chat.
    }
    area.remove();
  };
  if (typeof navigator.clipboard?.writeText !== "function") return fallback();
  try {
    navigator.clipboard.writeText(String(text)).catch(fallback);
  } catch {
    fallback();
  }
  return undefined;
}

function createIsland() {
  // The host operations the island layer builds its cards with.
  const host = {
    call: callBackend,
    log: pageLog,
    hidden: () => S.view === "hidden",
    report: reportShown,
    changed: () => {
      els.capMusic.hidden = !isle.controller?.hasMusic();
      if (S.view === "hidden") reportShown();
    },
    copy: copyText,
    // A field of a folded card opens for typing (a reply), or closes.
    typing: (on) => {
      page.cardTyping = Boolean(on);
      page.keyboardWanted = Boolean(on);
      if (S.view === "hidden") reportShown();
    },
    focus: () => {
      try {
        Promise.resolve(bridge?.requestFocus?.()).catch(() => {});
      } catch {
        // The window takes the focus only through the shortcut; a refusal is expected.
      }
    },
    wheelUp: () => (page.musicReturnView === "home" ? showHome(false) : setView("capsule")),
    // Every card opens the island at the user's press, which gives the window no keyboard by itself.
    openHome: ({ chat = false, ask, file, send = false } = {}) => {
      if (file) attachFile(file.name, file.path);
      page.keyboardWanted = true;
      showHome(!send);
      if (chat && S.chat.turns.length) bus.emit("chat:open");
      if (typeof ask === "string") els.ask.value = ask;
      syncCompose();
      if (typeof ask === "string" && send) bus.emit("chat:send");
    },
    followUp: (text) => {
      els.ask.value = text;
      syncCompose();
      bus.emit("chat:send");
    },
  };
  isle.controller = createIslandController(els.isle, host);
}

// Page-wide links and paths; a failure is only logged.
function installOpeners() {
  const logFailure = (cmd) => (e) => pageLog(`${cmd} 실패: ${failureText(e)}`);
  bus.on("click:data-open", (path) => callBackend("open_path", { path }).catch(logFailure("open_path")));
  bus.on("click:data-link", (url) => callBackend("open_link", { url }).catch(logFailure("open_link")));
}

function start() {
  // The page's first line, as soon as its script runs. The rest of start() is the same task, so
  // nothing the host sends after reading this line reaches a page that is still setting up.
  pageLog(hasBridge ? "페이지 시작" : "페이지 시작 (미리보기)");
  lookUpElements();
  theme.root = new RootTheme({ root: els.root });
  if (!hasBridge) {
    setPreviewAnswer(previewAnswer);
    setPreviewAgent(previewAgent);
  }
  marks.cap = createApertureMark(els.capMark, 22);
  marks.home = createApertureMark(els.homeMark, 20);
  marks.big = createApertureMark(els.bigMark, 112);
  marks.notch = createApertureMark(els.notchMark, 18);
  createIsland();

  // Listeners run in this order, so the one who changes the state hears an event before those
  // who draw it.
  installNotch();
  installConnection();
  installChat();
  installSettings();
  installCompose();
  installTray();
  installDrop();
  installMusic();
  installSys();
  installLanguage();
  installOpeners();
  installWindowInputs();
  installClickRouter(document, els.body);
  watchLayerSizes();

  installUpdateCheck();
  if (hasBridge) {
    Promise.resolve()
      .then(() => bridge.appVersion?.())
      .then((v) => {
        if (typeof v === "string" && v) S.appVersion = v;
      }, () => {});
  }

  applyLanguage();
  applyTheme();
  renderFeatureTabs();
  reloadLists();
  renderStatus();
  const connectionKnown = reloadConnection().then((conn) => {
    if (!hasBridge && conn.active !== "none") previewStatus();
  });

  syncCompose();
  renderWorks();

  if (!hasBridge) {
    previewStart();
    return;
  }
  subscribeEvents();
  els.body.dataset.view = "hidden";
  // The first step waits for the saved connection too: a busy host can answer after the pause,
  // and a user who chose a provider long ago must not be greeted as a new one.
  const paused = new Promise((resolve) => setTimeout(resolve, FIRST_STEP_MS));
  Promise.all([paused, connectionKnown]).then(() => {
    if (S.view !== "hidden") return;
    if (S.conn.provider) setView("capsule");
    else {
      showHome(false);
      bus.emit("connection:first-run");
    }
  });
}

// Exposed for the page's own tests and for looking around in a preview.
globalThis.__corvanePage = { S, marks, isle, setView, bus };

start();
