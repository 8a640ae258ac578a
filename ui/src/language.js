// Applying and changing the page language.
import { S } from "./app.js";
import { els } from "./dom.js";
import { sendDirect } from "./bridge.js";
import { settingsStore } from "./store.js";
import { setCurrentLanguage, applyStaticTexts } from "./i18n.js";
import { renderStatus, firstRunShowing, showFirstRun } from "./connection.js";
import { renderFeatureTabs, renderWorks, scanWorks } from "./tray.js";
import { syncCompose, renderSettings } from "./compose.js";
import { runUpdateCheck } from "./update.js";

export function applyLanguage() {
  setCurrentLanguage(S.lang);
  els.root.lang = S.lang;
  applyStaticTexts(document);
  sendDirect("set_lang", { lang: S.lang });
}

export function setLanguage(id) {
  if (id === S.lang) return;
  S.lang = id;
  settingsStore.set("lang", id);
  applyLanguage();
  renderStatus();
  renderFeatureTabs();
  syncCompose();
  // Work statuses are made by the host in its language, so a loaded list is fetched again.
  if (S.works && S.works.length) scanWorks();
  else renderWorks();
  if (firstRunShowing()) showFirstRun();
  runUpdateCheck();
  renderSettings();
}
