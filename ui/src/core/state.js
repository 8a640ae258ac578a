// The page's one mutable state object and the page values that live beside it.
import { chooseLanguage } from "./i18n.js";
import { settingsStore } from "./store.js";

export function emptyConnection() {
  return { provider: null, cc: "missing", codex: "missing", keyHint: null, active: "none" };
}

// Whether the chosen plan's sign-in check still runs with no plan found so far (a slow agent at
// start-up): a question then goes, and the back end sends it once the check has answered.
export function signInChecking(conn) {
  if (!conn || conn.provider === "apikey") return false;
  const agent = conn.provider === "chatgpt" ? "codex" : "cc";
  return conn.checking?.[agent] === true && conn[agent] !== "plan";
}

export function readRate(stored) {
  const n = Number(stored);
  return Number.isFinite(n) && n !== 0 ? n : 1400;
}

export function createPageState(store, browserLanguage) {
  return {
    view: "hidden",
    status: { kind: "none" },
    feat: store.get("feat", "trace"),
    reminders: [],
    todos: [],
    notchOn: false,
    chat: { turns: [], busy: false, count: 0 },
    chatting: false,
    doneNote: null,
    notesWaiting: [], // notes of items that finished while another note showed, oldest first
    eating: false,
    hiddenAt: 0,
    conn: emptyConnection(),
    connMsg: "",
    connecting: false,
    confirmOn: store.get("confirm2", "0") === "1",
    krwRate: readRate(store.get("krwRate", "1400")),
    theme: store.get("theme", "dark"),
    lang: chooseLanguage(store.get("lang", "") || undefined, browserLanguage || ""),
    handle: store.get("handle", "1") === "1",
    autostart: false,
    appVersion: __CORVANE_VERSION__,
    update: null,
    settings: false,
    shortcut: null,  // the toggle shortcut's label once known; "" for none
    roots: [],
    works: null,
    lastScan: 0,
    tray: false,
    file: null,
    inside: false,
    dragging: false,
    picking: false, // the shell's file dialog is open over the island
    justReceived: false,
    traceJob: null,
    clipOn: store.get("clip", "1") === "1",
    beforeDrop: "hidden",
  };
}

// Values outside the state object that several parts share.
export const page = {
  lastOwnCopy: "",
  musicReturnView: "capsule", // where a wheel-up on the first island card returns to
  lastMusicWheel: 0,
  doneLineShowing: false, // the done line holds the island open (the chat's done line)
  cardTyping: false, // a field of a folded card (a reply) takes what is typed
  keyboardWanted: false, // the view change under way comes from the user's press: the window takes the keyboard
};

export const S = createPageState(settingsStore, globalThis.navigator?.language ?? "");

// Filled at load by main.js.
export const marks = { cap: null, home: null, big: null, notch: null };
export const isle = { controller: null };
export const theme = { root: null };

export function lastTurn() {
  const turns = S.chat.turns;
  return turns.length ? turns[turns.length - 1] : null;
}

export function waitsForConfirm() {
  return Boolean(lastTurn()?.confirm);
}
