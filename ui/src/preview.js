// Preview mode: the page opened in an ordinary browser. Commands are answered from demo data, a
// question by a scripted agent, and the address's query parameters choose what to show. The full
// demo (demo lists, island states) comes with the preview work.
import { S } from "./core/state.js";
import { els } from "./core/dom.js";
import { bus } from "./core/bus.js";
import { setView } from "./core/view.js";
import { currentLanguage } from "./core/i18n.js";
import { KEY_PREFIX } from "./connection/view.js";

const params = new URLSearchParams(globalThis.location?.search ?? "");
const flagSet = (name) => Boolean(params.get(name));
const SIGN_IN_MS = 5000;

function activeOf(c) {
  if (c.provider === "chatgpt") return c.codex === "plan" ? "codex" : "none";
  if (c.provider === "apikey") return c.keyHint ? "api" : "none";
  if (c.cc === "plan") return "cc";
  return c.keyHint ? "api" : "none";
}

const connection = flagSet("nolink")
  ? { provider: null, cc: "missing", codex: "missing", keyHint: null, active: "none" }
  : { provider: "claude", cc: "plan", codex: "missing", keyHint: null, active: "cc" };

function signInLater(which) {
  setTimeout(() => {
    connection[which] = "plan";
    connection.active = activeOf(connection);
  }, SIGN_IN_MS);
  return null;
}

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
  connect_cc: () => signInLater("cc"),
  connect_codex: () => signInLater("codex"),
  set_api_key: ({ key }) => {
    const k = String(key ?? "");
    if (!k.startsWith(KEY_PREFIX) || !/^\S{30,}$/.test(k.slice(KEY_PREFIX.length))) {
      throw `키 모양이 맞지 않아요 (${KEY_PREFIX}로 시작해야 해요)`;
    }
    connection.keyHint = k.slice(0, 6) + "…";
    connection.active = activeOf(connection);
    return { ...connection };
  },
  clear_api_key: () => {
    connection.keyHint = null;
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

// The scripted agent: the same events a real turn sends, paced like one.
const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
let pendingConfirm = null;

const fixed = {
  ko: "**3월부터 오르다가 7월에 한 번 꺾였고, 지금은 다시 오르는 중**이에요.\n\n- 3월 41 → 7월 68로 꾸준히 상승\n- 8월에 52까지 빠졌다가\n- 10월 현재 63으로 회복 중\n\n꺾인 건 8월 한 달뿐이라, 큰 흐름은 아직 **상승**으로 보는 게 맞아요.",
  en: "**It rose from March, dipped once in July, and is climbing again now.**\n\n- Steady climb from 41 in March to 68 in July\n- Fell to 52 in August\n- Back to 63 in October\n\nAugust was the only dip, so the bigger trend is still **up**.",
};

async function words(text, ms, emit) {
  for (const piece of text.split(/(?<= )/)) {
    emit({ t: "text", delta: piece });
    await wait(ms);
  }
}

async function scriptedAgent(text, emit) {
  const en = currentLanguage() === "en";
  const has = (...keys) => keys.some((k) => (en ? text.toLowerCase().includes(k) : text.includes(k)));
  if (en ? /\bopen\b/i.test(text) || has("launch") : has("켜", "열어")) {
    emit({ t: "tool_start", id: "a1", label: en ? "Opening Notepad" : "메모장 여는 중", code: `open_app(name: "${en ? "Notepad" : "메모장"}")` });
    await wait(900);
    emit({ t: "tool_end", id: "a1", ok: true });
    emit({ t: "text", delta: en ? "Opened Notepad" : "메모장 열었어요" });
    emit({ t: "usage", status: { kind: "plan", pct: null, level: "ok" } });
  } else if (en ? has("delete", "remove") : has("지워", "삭제")) {
    emit({ t: "tool_start", id: "f1", label: en ? "Finding files" : "파일 찾는 중", code: 'find_files(query: "test.txt", since_days: 30)' });
    await wait(500);
    emit({ t: "tool_end", id: "f1", ok: true });
    emit({ t: "tool_start", id: "d1", label: en ? "Moving test.txt to the Recycle Bin" : "휴지통으로 보내는 중", code: 'delete_path(path: "test.txt")' });
    emit({ t: "confirm", id: "d1", title: en ? "Move this file to the Recycle Bin?" : "이 파일을 휴지통으로 보낼까요?", detail: "C:\\Users\\me\\Desktop\\test.txt" });
    const ok = await new Promise((resolve) => {
      pendingConfirm = resolve;
    });
    emit({ t: "tool_end", id: "d1", ok });
    if (en) emit({ t: "text", delta: ok ? "Moved test.txt to the Recycle Bin. You can restore it from there." : "Okay, I left it alone." });
    else await words(ok ? "test.txt를 휴지통으로 보냈어요. 필요하면 휴지통에서 되살릴 수 있어요." : "알겠어요, 안 지웠어요.", 40, emit);
  } else {
    if (!en && has("깊게", "어려운")) {
      await words("대충 보면 오르는 흐름 같은데", 60, emit);
      emit({ t: "escalated" });
      await wait(1400);
    }
    await words(fixed[en ? "en" : "ko"], 25, emit);
    emit({ t: "usage", status: { kind: "plan", pct: 64 } });
  }
  emit({ t: "done" });
}

export const previewAgent = {
  ask: scriptedAgent,
  answer(id, ok) {
    const answer = pendingConfirm;
    pendingConfirm = null;
    answer?.(ok);
  },
};

export function previewStatus() {
  const v = params.get("status") || "plan62";
  if (v.startsWith("api")) S.status = { kind: "api", krw: Number(v.slice(3)) || 0 };
  else if (v.startsWith("plan")) S.status = { kind: "plan", pct: Number(v.slice(4)) || 0 };
  else S.status = { kind: "none" };
  bus.emit("status:render");
}

const samples = {
  act: ["Open Notepad", "메모장 켜 줘"],
  confirm: ["Delete test.txt on my desktop", "바탕화면 test.txt 지워 줘"],
  deeper: ["이 어려운 그래프 흐름 어때?", "이 어려운 그래프 흐름 어때?"],
};

export function previewStart() {
  S.inside = true; // nothing folds by itself while looking at the page
  S.shortcut = "Alt + Shift + Space";
  previewStatus();
  const view = params.get("view") || "home";
  setView(view === "chat" ? "home" : view);
  if (flagSet("settings")) bus.emit("settings:toggle", true);
  if (flagSet("tray")) bus.emit("tray:set", true);
  if (flagSet("fold")) setTimeout(() => setView("hidden"), 1600);
  if (view === "chat") {
    const which = Object.keys(samples).find(flagSet);
    const [en, ko] = samples[which] ?? ["What's the trend in this chart?", "이 그래프 흐름 어때?"];
    els.ask.value = S.lang === "en" ? en : ko;
    setTimeout(() => bus.emit("chat:send"), 500);
  }
}
