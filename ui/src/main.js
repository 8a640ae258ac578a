// Start-up of the island page.
import "./style.css";
import { S, marks, isle, page, theme } from "./app.js";
import { els, lookUpElements } from "./dom.js";
import { hasBridge, bridge, callBackend, pageLog, setPreviewAnswer } from "./bridge.js";
import { createApertureMark } from "./aperture.js";
import { createIslandController } from "./island.js";
import { RootTheme } from "./theme.js";
import { setView, showHome, applyTheme } from "./view.js";
import { watchLayerSizes, reportShown } from "./coupling.js";
import { applyLanguage } from "./language.js";
import { renderFeatureTabs, renderWorks, reloadLists, runListCommand } from "./tray.js";
import { renderStatus, reloadConnection, showFirstRun } from "./connection.js";
import { syncCompose } from "./compose.js";
import { runUpdateCheck } from "./update.js";
import { subscribeEvents, installInputHandlers } from "./events.js";
import { previewAnswer, previewStart, previewStatus } from "./preview.js";
import { attachFile } from "./drop.js";
import { openChat, sendQuestion } from "./chat.js";

const FIRST_STEP_MS = 900;
const FIRST_UPDATE_CHECK_MS = 15_000;
const UPDATE_EVERY_MS = 86_400_000;

function createIsland() {
  // The host operations the island layer builds its cards with.
  const host = {
    call: callBackend,
    hidden: () => S.view === "hidden",
    // Island cards change what the folded page shows; unfolded, the view change reports it.
    changed: () => {
      if (S.view === "hidden") reportShown();
    },
    copy: (text) => {
      page.lastOwnCopy = String(text);
    },
    focus: () => {
      try {
        Promise.resolve(bridge?.requestFocus?.()).catch(() => {});
      } catch {
        // The window takes the focus only through the shortcut; a refusal is expected.
      }
    },
    wheelUp: () => (page.musicReturnView === "home" ? showHome(false) : setView("capsule")),
    openHome: (file, question) => {
      if (file) attachFile(file.name, file.path);
      showHome(true);
      openChat();
      syncCompose();
      if (question) {
        els.ask.value = question;
        sendQuestion();
      }
    },
    followUp: (text) => {
      els.ask.value = text;
      sendQuestion();
    },
  };
  isle.controller = createIslandController(els.isle, host);
}

function start() {
  lookUpElements();
  theme.root = new RootTheme({ root: els.root });
  if (!hasBridge) setPreviewAnswer(previewAnswer);
  marks.cap = createApertureMark(els.capMark, 22);
  marks.home = createApertureMark(els.homeMark, 20);
  marks.big = createApertureMark(els.bigMark, 112);
  marks.notch = createApertureMark(els.notchMark, 18);
  createIsland();
  installInputHandlers();
  watchLayerSizes();
  pageLog(hasBridge ? "페이지 시작" : "페이지 시작 (미리보기)");

  setTimeout(runUpdateCheck, FIRST_UPDATE_CHECK_MS);
  setInterval(runUpdateCheck, UPDATE_EVERY_MS);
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
  reloadConnection().then((conn) => {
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
  setTimeout(() => {
    if (S.view !== "hidden") return;
    if (S.conn.provider) setView("capsule");
    else {
      showHome(false);
      showFirstRun();
    }
  }, FIRST_STEP_MS);
}

// Exposed for the page's own tests and for looking around in a preview.
globalThis.__corvanePage = { S, marks, setView };

start();
