// The chat record and the answer pane. Turns, agent events and sending grow here with the chat
// work; for now the page keeps the record, opens and closes the pane and refuses nothing.
import { S } from "./app.js";
import { els } from "./dom.js";
import { pageLog } from "./bridge.js";
import { setTray, toggleSettings } from "./compose.js";

export function emptyChat() {
  return { turns: [], busy: false };
}

export function lastTurn() {
  const turns = S.chat.turns;
  return turns.length ? turns[turns.length - 1] : null;
}

export function waitsForConfirm() {
  return Boolean(lastTurn()?.confirm);
}

let doneLine = false;
export function doneLineShowing() {
  return doneLine;
}
export function setDoneLineShowing(on) {
  doneLine = on;
}

// Opening the answer pane closes the drawer (and the settings with it).
export function openChat() {
  if (S.settings) toggleSettings(false);
  setTray(false);
  S.chatting = true;
  els.center.dataset.answer = "open";
  els.chatPane.hidden = false;
}

export function closeChat() {
  S.chatting = false;
  if (els.center.dataset.answer) els.center.dataset.answer = "closed";
}

export function renderChat() {}

export function handleAgentEvent(event) {
  pageLog(`에이전트 이벤트: ${event?.kind ?? "?"}`);
}

export async function sendQuestion() {
  pageLog("질문 보내기: 아직 연결되지 않음");
}

export async function continueWork(index) {
  pageLog(`이어서 하기: ${index}`);
}
