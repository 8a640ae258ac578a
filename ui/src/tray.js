// The tray's tabs and lists. The full works, to-do and alert rows come with the tray work; this
// keeps the tabs, the loading skeleton and the list loads the rest of the page relies on.
import { S } from "./core/state.js";
import { els } from "./core/dom.js";
import { bus } from "./core/bus.js";
import { callBackend, pageLog, hasBridge } from "./core/bridge.js";
import { settingsStore } from "./core/store.js";
import { translate } from "./core/i18n.js";
import { escapeHtml, failureText } from "./core/util.js";

const feats = ["trace", "todo", "alert"];

export function currentFeat() {
  return feats.includes(S.feat) ? S.feat : "trace";
}

export function renderFeatureTabs() {
  const feat = currentFeat();
  els.featTabs.innerHTML = feats.map((id) =>
    `<button type="button" class="feat-tab" role="tab" data-feat="${id}" aria-selected="${id === feat}">${escapeHtml(translate("feat." + id))}</button>`,
  ).join("");
  els.works.hidden = feat !== "trace";
  els.todoPane.hidden = feat !== "todo";
  els.alertPane.hidden = feat !== "alert";
  els.moreLabel.textContent = feat === "trace" ? "Trace" : translate("feat." + feat);
}

const skeleton = [72, 54, 63];

export function renderWorks() {
  if (S.works === null) {
    els.works.innerHTML = skeleton.map((w, i) =>
      `<div class="wrow sk" style="--i:${i}"><div class="sk-bars"><i style="width:${w}%"></i><i style="width:${w - 24}%"></i></div></div>`).join("");
    return;
  }
  if (S.works.length === 0) {
    els.works.innerHTML = `<p class="empty-text">${escapeHtml(translate("works.empty"))}</p>`;
    return;
  }
  els.works.innerHTML = S.works.slice(0, 4).map((w, i) =>
    `<div class="wrow" style="--i:${i}"><i class="wdot"></i><button type="button" class="wtitle" data-open="${escapeHtml(w.path)}">${escapeHtml(w.title)}</button>` +
    `<span class="wwhen">${escapeHtml(w.last ?? "")}</span><button type="button" class="wgo" data-continue="${i}">${escapeHtml(translate("works.continue"))}</button></div>`,
  ).join("");
}

export async function scanWorks() {
  S.lastScan = Date.now();
  try {
    const works = await callBackend("scan_trace");
    S.works = Array.isArray(works) ? works : [];
  } catch (e) {
    pageLog(`scan_trace 실패: ${failureText(e)}`);
    S.works = S.works ?? [];
  }
  renderWorks();
}

export async function reloadLists() {
  bus.emit("reminders", await callBackend("list_reminders").catch(() => []));
  bus.emit("todos", await callBackend("list_todos").catch(() => []));
}

// Reminder and to-do commands fail silently for the user; the host reports the lists again, and
// in preview mode nothing would, so both lists are loaded again there.
export async function runListCommand(cmd, args) {
  try {
    await callBackend(cmd, args);
  } catch (e) {
    pageLog(`${cmd} 실패: ${failureText(e)}`);
  }
  if (!hasBridge) await reloadLists();
}

export function installTray() {
  bus.on("works:scan", () => scanWorks());
  bus.on("works:render", renderWorks);
  bus.on("lang:changed", () => {
    renderFeatureTabs();
    // Work statuses are made by the host in its language, so a loaded list is fetched again.
    if (S.works && S.works.length) scanWorks();
    else renderWorks();
  });
  bus.on("click:data-rem-add", (id) => runListCommand("extend_reminder", { id, minutes: 5 }));
  bus.on("click:data-rem-off", (id) => runListCommand("cancel_reminder", { id }));
  bus.on("click:data-todo", (id) => runListCommand("toggle_todo", { id }));
  bus.on("click:data-todo-del", (id) => runListCommand("remove_todo", { id }));
  bus.on("click:data-feat", (feat) => {
    S.feat = feat;
    settingsStore.set("feat", feat);
    if (S.settings) bus.emit("settings:toggle", false);
    renderFeatureTabs();
  });
}
