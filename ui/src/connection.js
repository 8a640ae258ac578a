// Connection state, the status line and the first-run chooser. The full connection flow comes
// with the connection work; this loads the state, shows the status and offers the chooser.
import { S } from "./app.js";
import { els } from "./dom.js";
import { callBackend, pageLog } from "./bridge.js";
import { translate, currentLanguage } from "./i18n.js";
import { emptyConnection } from "./state.js";
import { escapeHtml, setText } from "./util.js";
import { openChat } from "./chat.js";

export function statusLine(status, lang, krwRate) {
  switch (status?.kind) {
    case "plan":
      if (status.pct === null || status.pct === undefined) return translate("status.unknown");
      return translate("status.pct", { pct: Math.round(status.pct) });
    case "api": {
      const krw = Number(status.krw ?? 0);
      return lang === "ko"
        ? translate("status.api", { krw: Math.round(krw).toLocaleString("ko-KR") })
        : translate("status.api", { usd: (krw / krwRate).toFixed(2) });
    }
    default:
      return translate("status.none");
  }
}

export function renderStatus() {
  const text = statusLine(S.status, currentLanguage(), S.krwRate);
  setText(els.statusText, text);
  setText(els.capStatus, text);
  els.capsule.setAttribute("aria-label", translate("cap.expand", { text }));
}

export async function reloadConnection() {
  try {
    S.conn = (await callBackend("get_connection")) ?? emptyConnection();
  } catch {
    S.conn = emptyConnection();
  }
  return S.conn;
}

export function firstRunShowing() {
  return Boolean(els.chatPane.querySelector(".first-run"));
}

export function showFirstRun() {
  openChat();
  const choice = (id, title) =>
    `<button type="button" class="choice" data-conn="${id}"><b>${escapeHtml(translate(title))}</b></button>`;
  els.chatPane.innerHTML =
    `<div class="first-run"><h2>${escapeHtml(translate("first.title"))}</h2><p>${escapeHtml(translate("first.desc"))}</p>` +
    `<div class="choices">${choice("claude", "first.claude")}${choice("chatgpt", "first.chatgpt")}</div>` +
    `<button type="button" class="key-link" data-conn="apikey">${escapeHtml(translate("first.apikey"))}</button></div>`;
}

export function renderConnectionGroup() {
  return "";
}

export async function connectionAction(action) {
  pageLog(`연결 동작: ${action}`);
}
