// Preview mode: the page opened in an ordinary browser. Commands are answered from demo data and
// the address's query parameters choose what to show. The full demo (scripted agent, demo lists,
// island states) comes with the preview work; this answers every command and starts the view.
import { S } from "./app.js";
import { setView } from "./view.js";
import { toggleSettings, setTray } from "./compose.js";
import { renderStatus } from "./connection.js";

const params = new URLSearchParams(globalThis.location?.search ?? "");
const flagSet = (name) => Boolean(params.get(name));

function activeOf(c) {
  if (c.provider === "chatgpt") return c.codex === "plan" ? "codex" : "none";
  if (c.provider === "apikey") return c.keyHint ? "api" : "none";
  if (c.cc === "plan") return "cc";
  return c.keyHint ? "api" : "none";
}

const connection = flagSet("nolink")
  ? { provider: null, cc: "missing", codex: "missing", keyHint: null, active: "none" }
  : { provider: "claude", cc: "plan", codex: "missing", keyHint: null, active: "cc" };

const answers = {
  list_reminders: () => [],
  list_todos: () => [],
  scan_trace: () => [],
  get_trace_roots: () => [],
  get_connection: () => ({ ...connection }),
  recheck_cc: () => ({ ...connection }),
  recheck_codex: () => ({ ...connection }),
  set_provider: ({ provider }) => {
    connection.provider = provider;
    connection.active = activeOf(connection);
    return { ...connection };
  },
  get_autostart: () => true,
  set_autostart: ({ on }) => Boolean(on),
  check_update: () =>
    flagSet("update")
      ? { version: "0.1.1", url: "https://corvane.kr/download/", notes: "파일 끌어다 놓기와 한글 읽기를 고쳤어요." }
      : null,
};

export async function previewAnswer(cmd, args) {
  const answer = answers[cmd];
  return answer ? answer(args ?? {}) : null;
}

export function previewStatus() {
  const v = params.get("status") || "plan62";
  if (v.startsWith("api")) S.status = { kind: "api", krw: Number(v.slice(3)) || 0 };
  else if (v.startsWith("plan")) S.status = { kind: "plan", pct: Number(v.slice(4)) || 0 };
  else S.status = { kind: "none" };
  renderStatus();
}

export function previewStart() {
  S.inside = true; // nothing folds by itself while looking at the page
  S.shortcut = "Alt + Shift + Space";
  previewStatus();
  const view = params.get("view") || "home";
  setView(view === "chat" ? "home" : view);
  if (flagSet("settings")) toggleSettings(true);
  if (flagSet("tray")) setTray(true);
  if (flagSet("fold")) setTimeout(() => setView("hidden"), 1600);
}
