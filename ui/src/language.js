// Applying and changing the page language.
import { S } from "./core/state.js";
import { els } from "./core/dom.js";
import { bus } from "./core/bus.js";
import { sendDirect } from "./core/bridge.js";
import { settingsStore } from "./core/store.js";
import { setCurrentLanguage, applyStaticTexts } from "./core/i18n.js";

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
  bus.emit("lang:changed", id);
}

export function installLanguage() {
  bus.on("click:data-lang", setLanguage);
}
