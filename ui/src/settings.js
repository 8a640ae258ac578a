// The drawer under the compose bar and the settings pane in it: opening and closing both, every
// settings row and what its control does. The connection group at the top is the connection
// component's markup.
import { S } from "./core/state.js";
import { els } from "./core/dom.js";
import { bus } from "./core/bus.js";
import { callBackend, pageLog } from "./core/bridge.js";
import { settingsStore, flag } from "./core/store.js";
import { translate, currentLanguage } from "./core/i18n.js";
import { languages } from "./core/texts.js";
import { applyTheme } from "./core/view.js";
import { escapeHtml, makeTimer, failureText } from "./core/util.js";
import { renderConnectionGroup } from "./connection/view.js";

const SCAN_STALE_MS = 300_000;
const SCAN_DELAY_MS = 200;
const RATE_MIN = 500;
const RATE_MAX = 5000;
const donation = { ko: "https://corvane.kr/donate", en: "https://corvane.kr/en/donate" };

const scanLater = makeTimer();

function worksStale() {
  return S.works === null || Date.now() - S.lastScan > SCAN_STALE_MS;
}

export function setTray(open) {
  if (S.tray === open) return;
  S.tray = open;
  els.center.dataset.tray = open ? "open" : "closed";
  // A folded drawer's controls are out of sight, so out of the Tab order too.
  els.tray.inert = !open;
  els.moreBtn.setAttribute("aria-expanded", String(open));
  if (open && worksStale()) scanLater.start(SCAN_DELAY_MS, () => bus.emit("works:scan"));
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
    S.roots = Array.isArray(roots) ? roots.map(String) : [];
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

function paneHtml() {
  const parts = [renderConnectionGroup(S.conn, S.connMsg, S.connecting)];
  parts.push(group(t("set.look"), [
    row(t("set.lang"), t("set.langDesc"), seg(languages.map((l) => ["data-lang", l.id, l.name, S.lang === l.id]))),
    row(t("set.theme"), t("set.themeDesc"), seg(["paper", "dark", "auto"].map((id) =>
      ["data-theme", id, translate("set." + id), S.theme === id]))),
    row(t("set.handle"), t("set.handleDesc"), sw("handle", S.handle, "set.handle")),
    row(t("set.shortcut"), t(S.shortcut ? "set.shortcutDesc" : "set.shortcutBind"),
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
      `<input id="krwRate" class="field mono" type="number" min="${RATE_MIN}" max="${RATE_MAX}" step="10" value="${escapeHtml(S.krwRate)}" />` +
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
  return parts.join("");
}

// What the user is typing survives a rebuild: the focused field keeps its focus, text and caret,
// and a key typed but not yet saved stays in its field.
function typedState(pane) {
  const active = document.activeElement;
  const focused = active && active !== pane && pane.contains(active) && active.id ? active : null;
  let caret = null;
  try {
    caret = focused ? [focused.selectionStart, focused.selectionEnd] : null;
  } catch {
    caret = null; // number fields have no caret to ask about
  }
  return {
    focusedId: focused?.id ?? null,
    focusedValue: focused && "value" in focused ? focused.value : null,
    caret,
    key: pane.querySelector("#apiKey")?.value ?? "",
  };
}

function restoreTyped(pane, kept) {
  const key = pane.querySelector("#apiKey");
  if (key && kept.key) key.value = kept.key;
  if (!kept.focusedId) return;
  const field = pane.querySelector(`#${CSS.escape(kept.focusedId)}`);
  if (!field) return;
  if (kept.focusedValue !== null && "value" in field) field.value = kept.focusedValue;
  field.focus({ preventScroll: true });
  try {
    if (kept.caret && kept.caret[0] !== null) field.setSelectionRange(kept.caret[0], kept.caret[1]);
  } catch {
    // Not a text field.
  }
}

export function renderSettings() {
  if (!S.settings) return;
  const pane = els.settingsPane;
  const kept = typedState(pane);
  const scroll = pane.scrollTop;
  pane.innerHTML = paneHtml();
  pane.scrollTop = scroll;
  restoreTyped(pane, kept);
}

function onRateChange(field) {
  const n = field.value.trim() === "" ? NaN : Number(field.value);
  if (Number.isFinite(n) && n >= RATE_MIN && n <= RATE_MAX) {
    S.krwRate = n;
    settingsStore.set("krwRate", String(n));
    bus.emit("status:render");
  } else {
    field.value = String(S.krwRate);
  }
}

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
      }, (e) => pageLog(`같이 켜기 실패: ${failureText(e)}`))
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

export function installSettings() {
  bus.on("settings:toggle", (open) => toggleSettings(open));
  bus.on("settings:render", renderSettings);
  bus.on("tray:set", (open) => setTray(open));
  bus.on("lang:changed", renderSettings);
  bus.on("chat:opening", () => {
    if (S.settings) toggleSettings(false);
    setTray(false);
  });
  bus.on("view:change", ({ prev, next }) => {
    if (next === "hidden" && S.settings) toggleSettings(false);
    if (next === "home" && prev !== "home" && S.tray && worksStale()) scanLater.start(360, () => bus.emit("works:scan"));
  });
  bus.on("click:data-theme", (theme) => {
    S.theme = theme;
    settingsStore.set("theme", theme);
    applyTheme();
    renderSettings();
  });
  bus.on("click:data-toggle", (name) => toggles[name]?.());
  bus.on("click:data-rescan", () => {
    S.works = null;
    bus.emit("works:render");
    bus.emit("works:scan");
    toggleSettings(false);
  });
  els.moreBtn.addEventListener("click", () => {
    if (S.settings) {
      toggleSettings(false);
      return;
    }
    if (S.chatting && !S.tray) bus.emit("chat:close");
    setTray(!S.tray);
  });
  els.settingsBtn.addEventListener("click", () => toggleSettings());
  document.addEventListener("change", (e) => {
    if (e.target?.id === "krwRate") onRateChange(e.target);
  });
}
