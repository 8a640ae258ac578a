// The markup of the connection group in the settings pane and of the first-run chooser. Every
// inserted text is escaped.
import { translate } from "../core/i18n.js";
import { escapeHtml } from "../core/util.js";

// The vendor's key prefix shown in the key field, and its console page (one open_link allows).
export const KEY_PREFIX = "sk-ant-";
export const CONSOLE_URL = "https://console.anthropic.com/settings/keys";

const routes = {
  chatgpt: { state: "codex", recheck: "recheck_codex", connect: "connect_codex", app: "Codex", account: "ChatGPT", plan: "ChatGPT Plus·Pro" },
  claude: { state: "cc", recheck: "recheck_cc", connect: "connect_cc", app: "Claude Code", account: "Claude", plan: "Claude Pro·Max" },
};

// The commands and names of a provider; the key and no choice go by Claude Code.
export function providerRoute(provider) {
  return provider === "chatgpt" ? routes.chatgpt : routes.claude;
}

export function loginState(conn, provider) {
  return conn?.[providerRoute(provider).state] ?? "missing";
}

const t = (key, values) => escapeHtml(translate(key, values));

export function loginStateText(provider, state) {
  const route = providerRoute(provider);
  switch (state) {
    case "plan": return translate("conn.st.plan", { plan: route.plan });
    case "apikey": return translate("conn.st.apikey", { app: route.app });
    case "loggedout": return translate("conn.st.loggedout", { app: route.app });
    case "unknown": return translate("conn.st.unknown", { app: route.app });
    default: return translate("conn.st.missing");
  }
}

const activeLabels = { cc: "conn.planClaude", codex: "conn.planChatgpt", api: "conn.apiKey" };

function row(name, desc, control, className = "set-row") {
  return `<div class="${className}"><div class="set-text"><b>${name}</b>${desc ? `<span class="sub">${desc}</span>` : ""}</div>${control}</div>`;
}

const okPill = () => `<span class="ok-pill"><span aria-hidden="true">✓</span>${t("conn.done")}</span>`;

// checking: the agent's sign-in check still runs, so its last state may be about to change.
function planRow(provider, state, connecting, checking) {
  const name = t(provider === "chatgpt" ? "conn.planChatgpt" : "conn.planClaude");
  const desc = connecting && state !== "plan" ? t("conn.finishInWindow")
    : checking && state !== "plan" ? t("conn.checking") : escapeHtml(loginStateText(provider, state));
  let control;
  if (state === "plan") control = okPill();
  else if (connecting) control = `<button type="button" class="conn-btn" disabled>${t("conn.connecting")}</button>`;
  else {
    control = `<span class="btns"><button type="button" class="ghost text-btn" data-conn="recheck">${t("conn.recheck")}</button>` +
      `<button type="button" class="conn-btn" data-conn="connect">${t("conn.connect")}</button></span>`;
  }
  return row(name, desc, control);
}

function keyRow(conn, descKey) {
  if (conn.keyHint !== null && conn.keyHint !== undefined) {
    return row(t("conn.myKey"), `<span class="mono">${escapeHtml(conn.keyHint)}</span>`,
      `<span class="btns">${okPill()}<button type="button" class="ghost text-btn" data-conn="clear">${t("conn.clear")}</button></span>`);
  }
  const desc = `${t(descKey)} · <button type="button" class="link" data-link="${escapeHtml(CONSOLE_URL)}">${t("conn.getKey")}</button>`;
  const control = `<span class="key-in"><label class="sr-only" for="apiKey">${t("conn.apiKey")}</label>` +
    `<input id="apiKey" class="field mono" type="password" autocomplete="off" spellcheck="false" placeholder="${escapeHtml(KEY_PREFIX)}…" />` +
    `<button type="button" class="conn-btn" data-conn="save">${t("conn.connect")}</button></span>`;
  return row(t("conn.myKey"), desc, control, "set-row key-row");
}

function message(text) {
  return text ? `<p class="conn-msg" role="status">${escapeHtml(text)}</p>` : "";
}

export function renderConnectionGroup(conn, msg, connecting) {
  const active = translate(activeLabels[conn.active] ?? "conn.none");
  const seg = [["pick-claude", "Claude", "claude"], ["pick-chatgpt", "ChatGPT", "chatgpt"], ["pick-apikey", translate("conn.apiKey"), "apikey"]]
    .map(([action, label, provider]) =>
      `<button type="button" data-conn="${action}" aria-pressed="${conn.provider === provider}">${escapeHtml(label)}</button>`).join("");
  const rows = [row(t("conn.which"), t("conn.whichDesc", { active }), `<div class="seg">${seg}</div>`)];
  if (conn.provider === "claude") rows.push(planRow("claude", conn.cc, connecting, conn.checking?.cc), keyRow(conn, "conn.keyFallback"));
  else if (conn.provider === "chatgpt") rows.push(planRow("chatgpt", conn.codex, connecting, conn.checking?.codex));
  else if (conn.provider === "apikey") rows.push(keyRow(conn, "conn.keyOnly"));
  return `<section class="set-group"><h3>${t("conn.group")}</h3><div class="set-card">${rows.join("")}${message(msg)}</div></section>`;
}

// checking: the provider whose sign-in is being checked after the user picked it; while it is,
// its choice says so and no choice takes a second click. shortcut: the registered toggle
// shortcut, "" when there is none (Wayland), null until known; the advice to bind one is there
// in every case, shown only for "", so a label that arrives later just hides it. unfinished: the
// provider whose check ended without an answer, offered to be checked again.
export function renderFirstRun(conn, msg, checking = null, shortcut = null, unfinished = null) {
  const busy = checking ? " disabled" : "";
  const choice = (action, titleKey, provider, state) => {
    const desc = provider === checking ? t("conn.checking") : escapeHtml(loginStateText(provider, state));
    return `<button type="button" class="choice" data-conn="${action}" aria-busy="${provider === checking}"${busy}>` +
      `<span class="t">${t(titleKey)}</span><span class="d">${desc}</span></button>`;
  };
  const bind = `<p class="shortcut-bind"${shortcut === "" ? "" : " hidden"}>${t("set.shortcutBind")}</p>`;
  return `<div class="first-run"><strong>${t("first.title")}</strong><p>${t("first.desc")}</p>${bind}` +
    `<div class="choices">${choice("pick-claude", "first.claude", "claude", conn.cc)}${choice("pick-chatgpt", "first.chatgpt", "chatgpt", conn.codex)}</div>` +
    `<button type="button" class="link key-link" data-conn="pick-apikey"${busy}>${t("first.apikey")}</button>${message(msg)}` +
    (unfinished === "claude" || unfinished === "chatgpt"
      ? `<button type="button" class="ghost text-btn" data-conn="pick-${unfinished}"${busy}>${t("conn.recheck")}</button>`
      : "") + `</div>`;
}
