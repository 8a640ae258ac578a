// The compose bar, the drawer under it and the settings pane.
import { S } from "./app.js";
import { els } from "./dom.js";
import { callBackend } from "./bridge.js";
import { translate, currentLanguage } from "./i18n.js";
import { languages } from "./texts.js";
import { escapeHtml, setText } from "./util.js";
import { scanWorks } from "./tray.js";
import { renderConnectionGroup } from "./connection.js";

const SCAN_STALE_MS = 300_000;

export function syncCompose() {
  const text = els.ask.value.trim();
  els.ask.placeholder = translate(S.file ? "ask.placeholderFile" : "ask.placeholder");
  els.chip.hidden = !S.file;
  if (S.file) setText(els.chipName, S.file.name);
  els.sendBtn.disabled = text === "" && !S.file;
}

export function setTray(open) {
  if (S.tray === open) return;
  S.tray = open;
  els.center.dataset.tray = open ? "open" : "closed";
  els.moreBtn.setAttribute("aria-expanded", String(open));
  if (open && (S.works === null || Date.now() - S.lastScan > SCAN_STALE_MS)) setTimeout(() => scanWorks(), 200);
  if (!open && S.settings) toggleSettings(false);
}

export function toggleSettings(open = !S.settings) {
  S.settings = open;
  if (open) setTray(true);
  els.settingsBtn.setAttribute("aria-pressed", String(open));
  els.homePane.hidden = open;
  els.settingsPane.hidden = !open;
  if (!open) return;
  renderSettings();
  callBackend("get_autostart").then((on) => {
    S.autostart = Boolean(on);
    renderSettings();
  }, () => {});
  callBackend("get_trace_roots").then((roots) => {
    S.roots = Array.isArray(roots) ? roots : [];
    renderSettings();
  }, () => {});
}

const t = (key, values) => escapeHtml(translate(key, values));

function row(name, desc, control) {
  return `<div class="set-row"><div class="set-text"><b>${name}</b>${desc ? `<span class="sub">${desc}</span>` : ""}</div>${control}</div>`;
}

function group(title, rows) {
  return `<section class="set-group"><h3>${title}</h3><div class="set-card">${rows.join("")}</div></section>`;
}

function seg(items) {
  return `<div class="seg">${items.map(([attr, value, label, on]) =>
    `<button type="button" ${attr}="${escapeHtml(value)}" aria-pressed="${on}">${escapeHtml(label)}</button>`).join("")}</div>`;
}

function sw(name, on, labelKey) {
  return `<button type="button" class="switch" role="switch" data-toggle="${name}" aria-checked="${on}" aria-label="${t(labelKey)}"><i></i></button>`;
}

const donation = { ko: "https://corvane.kr/donate", en: "https://corvane.kr/en/donate" };

export function renderSettings() {
  if (!S.settings) return;
  const parts = [renderConnectionGroup()];
  parts.push(group(t("set.look"), [
    row(t("set.lang"), t("set.langDesc"), seg(languages.map((l) => ["data-lang", l.id, l.name, S.lang === l.id]))),
    row(t("set.theme"), t("set.themeDesc"), seg(["paper", "dark", "auto"].map((id) =>
      ["data-theme", id, translate("set." + id), S.theme === id]))),
    row(t("set.handle"), t("set.handleDesc"), sw("handle", S.handle, "set.handle")),
    row(t("set.shortcut"), t("set.shortcutDesc"),
      `<span class="val mono">${S.shortcut ? escapeHtml(S.shortcut) : t("set.none")}</span>`),
  ]));
  if (S.update) {
    parts.push(group(t("set.update"), [
      row(`${t("set.newVersion")} <span class="mono">v${escapeHtml(S.update.version)}</span>`,
        S.update.notes ? escapeHtml(S.update.notes) : t("set.updateDesc"),
        `<button type="button" class="conn-btn" data-link="${escapeHtml(S.update.url)}">${t("set.get")}</button>`),
    ]));
  }
  const behavior = [
    row(t("set.autostart"), t("set.autostartDesc"), sw("autostart", S.autostart, "set.autostart")),
    row(t("set.clip"), t("set.clipDesc"), sw("clip", S.clipOn, "set.clip")),
    row(t("set.confirm"), t("set.confirmDesc"), sw("confirm", S.confirmOn, "set.confirm")),
  ];
  if (currentLanguage() === "ko") {
    behavior.push(row(t("set.rate"), t("set.rateDesc"),
      `<span class="rate"><label class="sr-only" for="krwRate">${t("set.rateLabel")}</label>` +
      `<input id="krwRate" class="field mono" type="number" min="500" max="5000" step="10" value="${escapeHtml(S.krwRate)}" />` +
      `<span>${t("set.rateUnit")}</span></span>`));
  }
  parts.push(group(t("set.behavior"), behavior));
  const roots = S.roots.length ? S.roots.join(" · ") : translate("set.rootsDefault");
  parts.push(group(t("set.trace"), [
    row(t("set.roots"), t("set.rootsDesc", { roots }),
      `<button type="button" class="text-btn ghost" data-rescan="1">${t("set.rescan")}</button>`),
  ]));
  parts.push(`<div class="set-foot"><button type="button" class="link" data-link="${donation[currentLanguage()] ?? donation.ko}">${t("set.donate")}</button>` +
    `<span class="sub">Powered by Claude</span><span class="mono">v${escapeHtml(S.appVersion)}</span></div>`);
  els.settingsPane.innerHTML = parts.join("");
}
