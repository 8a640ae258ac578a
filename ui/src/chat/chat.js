// The chat component: the conversation in the answer pane, the agent's events, sending a question,
// confirmations, the working mode and the done line. It owns the chat pane (also when the
// connection flow puts its chooser there) and hears the rest of the page through the bus.
import { S, page, marks, isle, signInChecking } from "../core/state.js";
import { els, firstRunShowing } from "../core/dom.js";
import { bus } from "../core/bus.js";
import { askBackend, answerConfirmBackend, pageLog } from "../core/bridge.js";
import { settingsStore } from "../core/store.js";
import { translate } from "../core/i18n.js";
import { baseName } from "../core/attach.js";
import { setView } from "../core/view.js";
import { scheduleAutoHide, currentReadingTime, hideDelays } from "../core/coupling.js";
import { makeTimer, prefersReducedMotion, failureText, forgetTyping } from "../core/util.js";
import { emptyChat, startTurn, reduceAgentEvent, lastOf, isShortAnswer, isActionTurn, isWorkingMode } from "./model.js";
import { renderTurns, forgetTurnViews } from "./turns.js";
import { updateTicker, showDoneTicker, endDoneTicker } from "./ticker.js";

const CLOSE_HIDE_MS = 320;
const DONE_LINE_MS = 2400;
const DONE_FOLD_MS = 600;

const paneHide = makeTimer();
// The question whose send was held back because a turn still ran (its number), and the turn that
// ended while its pane was closed, whose end the folded island shows at the next fold.
let heldAt = 0;
let unseenEnd = 0;
// How often the island has folded: the done line folds only an island left open since it began.
let folds = 0;
const doneLine = makeTimer();
const doneFold = makeTimer();

// The record and the views that draw it go together: a view kept past a reset would show the old
// question above the next answer.
function resetChat() {
  S.chat = emptyChat();
  forgetTurnViews(els.chatPane);
  // The first-run chooser holds the pane until it is left; anything else goes at once.
  if (!firstRunShowing()) renderChat();
}

function syncIslandWork() {
  const c = isle.controller;
  if (!c) return;
  c.asking(Boolean(S.chat.busy && lastOf(S.chat)?.confirm));
  if (S.traceJob && S.chat.busy) {
    const turn = lastOf(S.chat);
    const tools = turn?.tools ?? [];
    c.trace(S.traceJob.title, S.traceJob.path, tools.length ? tools[tools.length - 1].label : "", tools.length);
    c.working(false);
  } else {
    c.working(S.chat.busy);
  }
}

// Why a question typed while a turn runs was not sent: the turn itself, or the confirmation it
// waits on.
function waitNote() {
  if (!S.chat.busy || heldAt !== S.chat.count) return "";
  return translate(lastOf(S.chat)?.confirm ? "chat.waitConfirm" : "chat.waitTurn");
}

// Folded, no one sees the answer: it is drawn once the island shows it, and the hidden pane is
// neither laid out nor painted for nothing meanwhile.
function drawTurns() {
  renderTurns(els.chatPane, S.chat, { onConfirm: answerConfirm, waitNote: waitNote(), unseen: S.view === "hidden" });
}

export function renderChat() {
  drawTurns();
  els.center.classList.toggle("thinking", S.chat.busy);
  const mode = isWorkingMode(S.chat, page.doneLineShowing) ? "working" : "normal";
  if (els.center.dataset.mode !== mode) els.center.dataset.mode = mode;
  syncIslandWork();
}

export function openChat() {
  if (S.chatting) return;
  paneHide.cancel();
  bus.emit("chat:opening"); // the settings pane and the tray close
  S.chatting = true;
  unseenEnd = 0;
  els.chatPane.hidden = false;
  els.center.dataset.answer = "open";
  renderChat();
}

export function closeChat() {
  S.chatting = false;
  if (els.center.dataset.answer) els.center.dataset.answer = "closed";
  paneHide.start(CLOSE_HIDE_MS, () => {
    if (!S.chatting) els.chatPane.hidden = true;
  });
}

function showFirstRun(html) {
  S.chatting = false;
  openChat();
  forgetTurnViews(els.chatPane);
  els.chatPane.innerHTML = html;
}

function leaveFirstRun() {
  if (!firstRunShowing()) return;
  closeChat();
  resetChat();
  renderChat();
  els.ask.focus();
}

function startDoneLine() {
  page.doneLineShowing = true;
  const turn = lastOf(S.chat);
  const failed = turn.tools[turn.tools.length - 1].state === "fail";
  showDoneTicker(failed, turn.a.trim() || translate("chat.doneFallback"));
  renderChat();
  const turnsAtStart = S.chat.count;
  const foldsAtStart = folds;
  const end = () => {
    page.doneLineShowing = false;
    endDoneTicker();
  };
  doneLine.start(DONE_LINE_MS, () => {
    if (S.chat.count !== turnsAtStart || S.chat.busy) {
      end();
      renderChat();
    } else if (els.ask.value.trim() !== "" || S.view !== "home" || folds !== foldsAtStart) {
      // Folded and opened again meanwhile (the shortcut, a second launch): the user is back for
      // something new, and folding now would take the island from under their first letters.
      end();
      closeChat();
      renderChat();
    } else {
      setView("hidden");
      doneFold.start(DONE_FOLD_MS, () => {
        end();
        closeChat();
        renderChat();
      });
    }
  });
}

function rememberUsage(status) {
  S.status = status;
  if (status?.kind === "plan") settingsStore.set("plan." + S.conn.active, JSON.stringify(status));
  bus.emit("status:render");
}

export function handleAgentEvent(event) {
  if (!event || typeof event !== "object") return;
  if (event.t === "captured" || (event.t === "tool_start" && String(event.code ?? "").startsWith("capture_screen"))) {
    marks.home?.snap();
  }
  if (event.t === "usage") rememberUsage(event.status);
  if (event.t === "confirm") pageLog(`확인 기다림 (지금 ${S.view})`);
  updateTicker(event);
  S.chat = reduceAgentEvent(S.chat, event);
  const turn = lastOf(S.chat);
  if (event.t === "done" || event.t === "error") {
    S.traceJob = null;
    isle.controller?.endTrace();
    // However the turn ended (an answer, a done action, a refusal, an error), a user who does not
    // see its pane learns it from the folded island: now, or at the next fold.
    if (turn && S.view === "hidden") showEndCard(turn);
    else if (turn && !S.chatting) unseenEnd = S.chat.count;
  }
  if (event.t === "done") {
    // The length alone: the log is for diagnosis and must not carry what the user was told.
    pageLog(`답 끝 (${turn?.a.length ?? 0}자)`);
    if (turn && turn.tools.length > 0 && isShortAnswer(turn.a) && !turn.error) {
      startDoneLine();
      return;
    }
    if (!S.inside && S.view === "home") scheduleAutoHide(Math.max(hideDelays.leave, currentReadingTime()));
  }
  renderChat();
}

function showEndCard(turn) {
  unseenEnd = 0;
  const text = turn.error ?? (isActionTurn(turn) ? turn.a.trim() || translate("chat.doneFallback") : turn.a);
  isle.controller?.answer(turn.q.split("\n")[0], text);
}

function onViewChange({ prev, next }) {
  if (next === "hidden") folds += 1;
  const turn = lastOf(S.chat);
  // Opened while a question waits for the user's answer: its box is what the user came for.
  if (next === "home" && S.chat.busy && turn?.confirm) openChat();
  if (next === "hidden" && unseenEnd === S.chat.count && turn?.done) showEndCard(turn);
  // What the folded island did not draw, it draws as it shows; a fold stops the typing.
  if ((prev === "hidden") !== (next === "hidden") && !firstRunShowing()) drawTurns();
}

// Escape answers a waiting confirmation "no" before it does anything else: a box it closes with
// the pane would otherwise hold the turn until the question timed out.
function refuseWaitingConfirm() {
  const turn = lastOf(S.chat);
  if (!turn?.confirm) return;
  pageLog("Esc: 확인에 아니요로 답함");
  answerConfirm(turn.confirm.id, false);
}

// Escape caught by the window layer while folded: the island holds no keyboard then.
function refuseWhileFolded() {
  if (S.view === "hidden") refuseWaitingConfirm();
}

// A question sent while a turn runs stays in the ask box, and the pane opens on the running turn
// with the reason it waits, so nothing is lost and the user is not left guessing.
function holdQuestion() {
  heldAt = S.chat.count;
  pageLog("질문 보류: 앞 질문이 아직 진행 중");
  openChat();
  renderChat();
}

// A CSS animation rather than one made by script: WebKitGTK keeps some 0.2 MiB for good of every
// animation a script starts on an element on screen, and a question flies with every answer.
function flyQuestion(from) {
  const q = els.chatPane.querySelector(".turn:last-child .q");
  if (!q || !from || prefersReducedMotion()) return;
  const to = q.getBoundingClientRect();
  q.style.setProperty("--fly-x", `${from.left + 12 - to.left}px`);
  q.style.setProperty("--fly-y", `${from.top + from.height / 2 - (to.top + to.height / 2)}px`);
  q.classList.add("flying");
  q.addEventListener("animationend", () => q.classList.remove("flying"), { once: true });
}

// prompt: a question written by the page itself, sent as it is (the one-line ask input would drop
// its line feeds); traceJob: the work a continued question belongs to, set only once the question
// is really sent.
export async function sendQuestion({ prompt, traceJob } = {}) {
  const text = (prompt ?? els.ask.value).trim();
  if (text === "" && !S.file) return;
  if (S.chat.busy) {
    holdQuestion();
    return;
  }
  // A sign-in check still running may find the plan: the back end holds the question until it
  // answers and says so.
  if (S.conn.active === "none" && !signInChecking(S.conn)) {
    bus.emit("connection:first-run");
    return;
  }
  if (traceJob) S.traceJob = traceJob;
  const question = text || translate("chat.fileOnly");
  const file = S.file;
  const from = els.ask.getBoundingClientRect();
  els.ask.value = "";
  forgetTyping();
  S.file = null;
  bus.emit("compose:sync");
  const q = file ? `${question}\n${translate("chat.attached", { name: baseName(file.path) })}` : question;
  S.chat = startTurn(S.chat, q);
  openChat();
  renderChat();
  flyQuestion(from);
  const args = { text: question, screen: false, files: file ? [file.path] : [], confirmOn: S.confirmOn, krwRate: S.krwRate };
  try {
    await askBackend(args, handleAgentEvent);
  } catch (e) {
    // The back end's own words (a question still running, a file it could not read) say more than
    // a guess; only a failure without any text is taken for a missing connection.
    const reason = failureText(e);
    pageLog(`ask 실패: ${reason}`);
    handleAgentEvent(reason
      ? { t: "error", kind: "other", text: reason }
      : { t: "error", kind: "nolink", text: translate("chat.noLink", { e: "ask" }) });
  }
}

export async function continueWork(index) {
  const work = (S.works ?? []).slice(0, 4)[index];
  if (!work) return;
  const recent = (work.files ?? []).map((f) => `${f.name} (${f.when})`).join(", ");
  const prompt = translate("works.prompt", { title: work.title, path: work.path, recent, days: work.days });
  els.ask.value = prompt;
  await sendQuestion({ prompt, traceJob: { title: work.title, path: work.path } });
}

export function answerConfirm(id, ok) {
  answerConfirmBackend(id, ok).catch((e) => pageLog(`answer_confirm 실패: ${failureText(e)}`));
}

export function installChat() {
  bus.on("agent", handleAgentEvent);
  bus.on("chat:send", () => sendQuestion());
  bus.on("click:data-continue", (index) => continueWork(Number(index)));
  bus.on("chat:open", openChat);
  bus.on("chat:close", closeChat);
  bus.on("chat:reset", resetChat);
  bus.on("chat:render", renderChat);
  bus.on("chat:first-run", showFirstRun);
  bus.on("chat:leave-first-run", leaveFirstRun);
  bus.on("chat:escape", refuseWaitingConfirm);
  bus.on("escape", refuseWhileFolded);
  // Where the desktop lets no one catch Escape for the folded island, its pill says to press it.
  bus.on("escape_held", (held) => isle.controller?.escapeHeld(held !== false));
  bus.on("view:change", onViewChange);
}
