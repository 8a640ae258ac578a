// The tray under the compose bar: its three tabs (works, to-dos, alerts), their lists and the
// row actions. The page adds no to-dos or reminders itself; the agent does, through its tools.
import { S } from "./core/state.js";
import { els } from "./core/dom.js";
import { bus } from "./core/bus.js";
import { callBackend, pageLog, hasBridge } from "./core/bridge.js";
import { settingsStore } from "./core/store.js";
import { translate } from "./core/i18n.js";
import { failureText, setText } from "./core/util.js";
import { formatCountdown, ringDash } from "./core/time.js";
import {
  tabOf, tabsHtml, dotsHtml, worksHtml, todosHtml, alertsHtml, ringVisibility, RING_CIRCUMFERENCE,
} from "./tray/rows.js";

export function renderFeatureTabs() {
  S.feat = tabOf(S.feat);
  const feat = S.feat;
  els.featTabs.innerHTML = tabsHtml(feat, S.todos, S.reminders, translate);
  const dots = dotsHtml(S.todos, S.reminders);
  if (els.moreDots.innerHTML !== dots) els.moreDots.innerHTML = dots;
  els.works.hidden = feat !== "trace";
  els.todoPane.hidden = feat !== "todo";
  els.alertPane.hidden = feat !== "alert";
  renderTodos(els.todoPane, S.todos);
  renderAlerts(els.alertPane, S.reminders, Date.now());
}

export function renderWorks() {
  els.works.innerHTML = worksHtml(S.works, translate);
}

export function renderTodos(pane, todos) {
  pane.innerHTML = todosHtml(todos, translate);
}

export function renderAlerts(pane, reminders, now) {
  pane.innerHTML = alertsHtml(reminders, now, translate);
}

// Rows are neither added nor removed here: the next list from the host does that.
export function tickAlerts(pane, reminders, now) {
  for (const rem of reminders) {
    const row = pane.querySelector(`.rem-row[data-rem="${CSS.escape(String(rem.id ?? ""))}"]`);
    if (!row) continue;
    setText(row.querySelector(".left"), formatCountdown(rem.atMs - now));
    const arc = row.querySelector(".arc");
    arc?.setAttribute("stroke-dasharray", ringDash(rem, now, RING_CIRCUMFERENCE));
    arc?.setAttribute("visibility", ringVisibility(rem, now));
  }
}

// The countdowns move only while someone can see them: the island is open with its tray on the
// alerts tab and something is counting down. They follow the notch's one-second tick, which runs
// only while a reminder is listed, so a folded island or a closed tray costs nothing more; showing
// them again draws the right time at once.
function alertsVisible() {
  return S.view === "home" && S.tray && S.feat === "alert" && S.reminders.length > 0;
}

function tickShownAlerts() {
  if (alertsVisible()) tickAlerts(els.alertPane, S.reminders, Date.now());
}

export async function scanWorks() {
  S.lastScan = Date.now();
  try {
    const works = await callBackend("scan_trace");
    S.works = Array.isArray(works) ? works : [];
  } catch (e) {
    pageLog(`scan_trace 실패: ${failureText(e)}`);
    S.works = [];
  }
  renderWorks();
}

export async function reloadLists() {
  const load = (cmd) => callBackend(cmd).then((v) => (Array.isArray(v) ? v : []), () => []);
  bus.emit("reminders", await load("list_reminders"));
  bus.emit("todos", await load("list_todos"));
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
  // The notch keeps the lists; it hears them first (it was installed first), the tray redraws.
  bus.on("reminders", renderFeatureTabs);
  bus.on("todos", renderFeatureTabs);
  // The drawer opens and closes in the settings component; these run after its own handlers.
  for (const name of ["tick", "view:change", "tray:set", "chat:opening", "settings:toggle"]) bus.on(name, tickShownAlerts);
  els.moreBtn.addEventListener("click", tickShownAlerts);
  els.settingsBtn.addEventListener("click", tickShownAlerts);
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
