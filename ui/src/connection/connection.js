// The connection component: which AI answers, the sign-in flow with its poll, the key row, the
// first-run chooser's content, and the status line in the capsule and the island's head.
import { S, emptyConnection, signInChecking } from "../core/state.js";
import { els, firstRunShowing } from "../core/dom.js";
import { bus } from "../core/bus.js";
import { callBackend } from "../core/bridge.js";
import { settingsStore } from "../core/store.js";
import { translate } from "../core/i18n.js";
import { setText, composing, failureText } from "../core/util.js";
import { formatCountdown, nextDueReminder, ringDash, ringEmpty } from "../core/time.js";
import { usageText, usageWarns, planStatusFresh } from "./usage.js";
import { providerRoute, loginState, renderConnectionGroup, renderFirstRun } from "./view.js";

const POLL_EVERY_MS = 4000;
const POLL_FOR_MS = 240_000;
const KEY_FOCUS_MS = 60;
const RING = 37.7;
const TICK_MS = 1000;

function asConnection(reply, fallback) {
  return reply && typeof reply === "object" ? reply : fallback;
}

export function renderStatus() {
  const text = usageText(S.status, S.krwRate);
  const warn = usageWarns(S.status);
  const now = Date.now();
  const near = nextDueReminder(S.reminders, now);
  setText(els.capStatus, near ? `${formatCountdown(near.atMs - now)} · ${near.label ?? ""}` : text);
  els.capRing?.classList.toggle("on", Boolean(near));
  if (near) {
    els.capArc?.setAttribute("stroke-dasharray", ringDash(near, now, RING));
    els.capArc?.setAttribute("visibility", ringEmpty(near, now, RING) ? "hidden" : "visible");
  }
  setText(els.statusText, text);
  els.capStatus.classList.toggle("warn", warn && !near);
  els.statusText.classList.toggle("warn", warn);
  const label = translate("cap.expand", { text });
  if (els.capsule.getAttribute("aria-label") !== label) els.capsule.setAttribute("aria-label", label);
}

function rememberedPlan(active) {
  try {
    const v = JSON.parse(settingsStore.get("plan." + active, "null"));
    return v?.kind === "plan" && planStatusFresh(v, Date.now() / 1000) ? v : null;
  } catch {
    return null;
  }
}

export function statusFromConnection() {
  const active = S.conn.active;
  if (signInChecking(S.conn)) {
    S.status = { kind: "checking" };
  } else if (active === "api") {
    const krw = typeof S.conn.monthKrw === "number" ? S.conn.monthKrw : S.status.kind === "api" ? S.status.krw : 0;
    S.status = { kind: "api", krw };
  } else if (active === "cc" || active === "codex") {
    if (S.status.kind !== "plan") S.status = rememberedPlan(active) ?? { kind: "plan", pct: null };
  } else {
    S.status = { kind: "none" };
  }
}

function redraw() {
  statusFromConnection();
  renderStatus();
  bus.emit("settings:render");
}

export async function reloadConnection() {
  try {
    S.conn = asConnection(await callBackend("get_connection"), emptyConnection());
  } catch {
    S.conn = emptyConnection();
  }
  redraw();
  return S.conn;
}

// The provider whose sign-in check a poll gave up on without an answer; the chooser then offers
// to check again.
let unfinishedCheck = null;

function showFirstRun(checking = null) {
  bus.emit("chat:first-run", renderFirstRun(S.conn, S.connMsg, checking, S.shortcut, unfinishedCheck));
}

function leaveFirstRun() {
  bus.emit("chat:leave-first-run");
}

// At most one poll; a reply is applied only when no later tick's reply has been, and never after
// the poll stopped, so a slow re-check cannot put an older login state back. A tick that finds
// the last re-check still unanswered sends none: a slow status command never runs twice at once.
const poll = { timer: null, generation: 0, sent: 0, applied: 0, waiting: false };

function stopPoll() {
  clearInterval(poll.timer);
  poll.timer = null;
  poll.generation++;
}

// untilKnown: the poll only waits for a slow sign-in check to answer, and stops at its answer.
function pollConnection({ untilKnown = false } = {}) {
  stopPoll();
  const generation = poll.generation;
  const deadline = Date.now() + POLL_FOR_MS;
  poll.sent = 0;
  poll.applied = 0;
  poll.timer = setInterval(async () => {
    if (poll.waiting) return;
    const tick = ++poll.sent;
    const route = providerRoute(S.conn.provider);
    let reply = null;
    poll.waiting = true;
    try {
      reply = await callBackend(route.recheck);
    } catch {
      // A failed re-check is skipped; the poll goes on until its deadline.
    } finally {
      poll.waiting = false;
    }
    if (generation !== poll.generation) return;
    if (reply && typeof reply === "object" && tick > poll.applied) {
      poll.applied = tick;
      S.conn = reply;
    }
    const state = loginState(S.conn, S.conn.provider);
    const ok = state === "plan";
    if (ok || (untilKnown && state !== "unknown") || Date.now() > deadline) {
      stopPoll();
      S.connecting = false;
      // A check that never answered says nothing about the sign-in: the user may well be signed in.
      const unanswered = state === "unknown";
      unfinishedCheck = unanswered ? S.conn.provider : null;
      S.connMsg = translate(ok ? "conn.msg.done" : unanswered ? "conn.msg.unfinished" : "conn.msg.notYet", { app: route.app });
      if (ok) leaveFirstRun();
      else if (firstRunShowing()) showFirstRun();
    }
    redraw();
  }, POLL_EVERY_MS);
}

async function connectProvider() {
  try {
    S.conn = asConnection(await callBackend(providerRoute(S.conn.provider).recheck), S.conn);
  } catch {
    // The connect command below tells the user what is wrong.
  }
  const route = providerRoute(S.conn.provider);
  const state = loginState(S.conn, S.conn.provider);
  if (state === "plan") {
    S.connMsg = translate("conn.msg.already");
    leaveFirstRun();
    return;
  }
  if (state === "unknown") {
    // A status check that is slow to answer says nothing about being signed out: no sign-in
    // window for a user who may well be signed in, only a look again until the answer comes.
    S.connMsg = translate("conn.st.unknown", { app: route.app });
    pollConnection({ untilKnown: true });
    return;
  }
  await callBackend(route.connect);
  S.connecting = true;
  S.connMsg = state === "missing"
    ? translate("conn.msg.installing", { app: route.app })
    : translate("conn.msg.signIn", { acct: route.account });
  pollConnection();
}

async function pick(provider) {
  stopPoll();
  S.connecting = false;
  S.conn = asConnection(await callBackend("set_provider", { provider }), S.conn);
  bus.emit("chat:reset"); // the back end forgot the conversation
  if (S.status.kind === "plan") S.status = { kind: "none" };
  if (provider === "apikey") {
    if (S.conn.keyHint) {
      leaveFirstRun();
      return;
    }
    bus.emit("chat:close");
    bus.emit("settings:toggle", true);
    setTimeout(() => document.getElementById("apiKey")?.focus(), KEY_FOCUS_MS);
    return;
  }
  await connectProvider();
}

const actions = {
  recheck: async () => {
    const route = providerRoute(S.conn.provider);
    S.conn = asConnection(await callBackend(route.recheck), S.conn);
    // Still unanswered: looked at again until the answer comes, as after picking the plan.
    if (loginState(S.conn, S.conn.provider) === "unknown") {
      S.connMsg = translate("conn.st.unknown", { app: route.app });
      pollConnection({ untilKnown: true });
    }
  },
  connect: () => connectProvider(),
  save: async () => {
    S.conn = asConnection(await callBackend("set_api_key", { key: typedKey() }), S.conn);
    S.connMsg = translate("conn.msg.keySaved");
  },
  clear: async () => {
    S.conn = asConnection(await callBackend("clear_api_key"), S.conn);
  },
};

function typedKey() {
  return document.getElementById("apiKey")?.value.trim() ?? "";
}

export async function connectionAction(action) {
  const firstRun = firstRunShowing();
  if (action === "save" && typedKey() === "") return; // nothing to save, nothing to redraw
  S.connMsg = "";
  unfinishedCheck = null;
  const plan = action === "pick-claude" || action === "pick-chatgpt";
  // Picking a plan checks the sign-in first, which takes seconds: the chooser shows it at once.
  if (firstRun && plan) showFirstRun(action.slice(5));
  try {
    if (action.startsWith("pick-")) await pick(action.slice(5));
    else await actions[action]?.();
  } catch (e) {
    S.connMsg = failureText(e);
  }
  // A chooser still open tells the outcome (a failure too) where the user clicked.
  if (firstRun && S.chatting && firstRunShowing()) showFirstRun();
  redraw();
}

// The capsule's countdown moves every second while it shows and a reminder is listed.
let ticking = null;
function followView({ next }) {
  clearInterval(ticking);
  ticking = null;
  if (next === "capsule") ticking = setInterval(() => S.reminders.length && renderStatus(), TICK_MS);
}

export function installConnection() {
  bus.on("conn", async () => {
    await reloadConnection();
    if (firstRunShowing()) showFirstRun();
  });
  bus.on("click:data-conn", (action) => connectionAction(action));
  bus.on("connection:first-run", showFirstRun);
  bus.on("status:render", renderStatus);
  bus.on("reminders:changed", renderStatus);
  bus.on("view:change", followView);
  bus.on("lang:changed", () => {
    renderStatus();
    if (firstRunShowing()) showFirstRun();
  });
  // Only the advice changes: a redraw of the chooser would bring the chat pane to the front.
  bus.on("shortcut", () => {
    els.chatPane.querySelector(".first-run .shortcut-bind")?.toggleAttribute("hidden", S.shortcut !== "");
  });
  document.addEventListener("keydown", (e) => {
    if (e.target?.id === "apiKey" && e.key === "Enter" && !composing(e)) connectionAction("save");
  });
}
