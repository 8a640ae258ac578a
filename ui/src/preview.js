// Preview mode: the page opened in an ordinary browser. Commands are answered from demo data, a
// question by a scripted agent, and the address's query parameters choose what to show. No window
// command leaves the page here (the bridge module drops them without a host).
import { S, isle } from "./core/state.js";
import { els } from "./core/dom.js";
import { bus } from "./core/bus.js";
import { settingsStore } from "./core/store.js";
import { setView } from "./core/view.js";
import { currentLanguage, translate } from "./core/i18n.js";
import { KEY_PREFIX } from "./connection/view.js";
import { emptyChat, startTurn } from "./chat/model.js";
import {
  readParams, statusOf, activeOf, demoConnection, demoReminders, demoTodos, demoWorks, demoPlaces,
  keyShapeOk, DEMO_LYRICS, DEMO_TRACK, EXTEND_MS,
} from "./preview/demo.js";

const params = readParams(globalThis.location?.search);
const SIGN_IN_MS = 5000;
const english = () => settingsStore.get("lang", "") === "en";

// Built once, when the page loads.
const start = Date.now();
const connection = demoConnection(params);
let reminders = demoReminders(start, english(), params);
let todos = demoTodos(start, english());
const works = { en: demoWorks(true, __CORVANE_PLATFORM__), ko: demoWorks(false, __CORVANE_PLATFORM__) };

const copy = (v) => JSON.parse(JSON.stringify(v));

function signInLater(which) {
  setTimeout(() => {
    connection[which] = "plan";
    connection.active = activeOf(connection);
  }, SIGN_IN_MS);
  return null;
}

function setConnection(change) {
  Object.assign(connection, change);
  connection.active = activeOf(connection);
  return { ...connection };
}

const answers = {
  scan_trace: () => copy(english() ? works.en : works.ko),
  list_reminders: () => copy(reminders).sort((a, b) => a.atMs - b.atMs),
  cancel_reminder: ({ id }) => {
    reminders = reminders.filter((r) => r.id !== id);
    return null;
  },
  // Always five minutes, whatever was asked, as the demo's one button asks.
  extend_reminder: ({ id }) => {
    for (const r of reminders) {
      if (r.id !== id) continue;
      r.atMs += EXTEND_MS;
      r.totalMs += EXTEND_MS;
    }
    return null;
  },
  list_todos: () => copy(todos),
  toggle_todo: ({ id }) => {
    for (const t of todos) if (t.id === id) t.done = !t.done;
    return null;
  },
  remove_todo: ({ id }) => {
    todos = todos.filter((t) => t.id !== id);
    return null;
  },
  media_lyrics: () => DEMO_LYRICS,
  get_connection: () => ({ ...connection }),
  recheck_cc: () => ({ ...connection }),
  recheck_codex: () => ({ ...connection }),
  set_provider: ({ provider }) => setConnection({ provider }),
  connect_cc: () => signInLater("cc"),
  connect_codex: () => signInLater("codex"),
  get_autostart: () => true,
  set_autostart: ({ on }) => Boolean(on),
  check_update: () =>
    params.update
      ? { version: "0.1.1", url: "https://corvane.kr/download/Corvane-Windows-setup.exe", notes: "파일 끌어다 놓기와 한글 읽기를 고쳤어요." }
      : null,
  set_api_key: ({ key }) => {
    if (!keyShapeOk(key, KEY_PREFIX)) throw `키 모양이 맞지 않아요 (${KEY_PREFIX}로 시작해야 해요)`;
    return setConnection({ keyHint: String(key).slice(0, 6) + "…" });
  },
  clear_api_key: () => setConnection({ keyHint: null }),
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
  } else if (en ? has("form") : has("양식", "눌러")) {
    const what = en ? "fill in web form" : "웹 양식 채우기";
    emit({ t: "tool_start", id: "c1", label: en ? `${what} — can't do this yet` : `${what} — 아직 못 해요`, code: `cant_do(what: "${what}")` });
    await wait(500);
    emit({ t: "tool_end", id: "c1", ok: false });
    emit({ t: "text", delta: en ? "Can't fill in web forms yet" : "웹 양식 채우기는 아직 못 해요" });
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
  S.status = statusOf(params.status);
  bus.emit("status:render");
}

// One state of the folded island, to look at without waiting for it to happen.
function previewIsland(kind) {
  S.inside = false;
  setView("hidden");
  const c = isle.controller;
  const at = demoPlaces(__CORVANE_PLATFORM__);
  switch (kind) {
    case "working":
      S.chat = startTurn(emptyChat(), "x");
      bus.emit("chat:render");
      break;
    case "answer":
      c?.answer?.("회의록 세 줄로 요약해 줘",
        "회의는 **다음 주 금요일까지 초안 완성**으로 정리됐어요. 역할 분담과 일정은 공유 문서에 올려 두기로 했어요.");
      break;
    case "trace":
      c?.trace?.("보고서 정리", `${at.documents}${at.sep}보고서 정리`, "3장_실험결과.docx 읽는 중", 3);
      break;
    case "clip":
      c?.clip?.("이 문단에서 말하는 열섬 현상이 왜 밤에 더 심해지는지 쉽게 설명해 줄 수 있어?");
      break;
    case "file":
      c?.file?.("반도체_탐구보고서.pdf", `${at.downloads}${at.sep}반도체_탐구보고서.pdf`);
      break;
    case "music":
    case "lyrics":
    case "pill":
      bus.emit("media", { ...DEMO_TRACK });
      if (kind === "pill") break;
      c?.showMusic?.();
      if (kind === "lyrics") pressLyricsButton();
      break;
    default:
      break;
  }
}

// The music card draws its buttons when it shows; its lyrics button goes by its label.
function pressLyricsButton() {
  requestAnimationFrame(() => {
    const label = translate("isle.lyrics");
    const button = [...els.isle.querySelectorAll("button")].find((b) =>
      b.getAttribute("aria-label") === label || b.title === label);
    button?.click();
  });
}

const samples = {
  act: ["Open Notepad", "메모장 켜 줘"],
  cant: ["Fill in this web form", "이 웹 양식 채워 줘"],
  confirm: ["Delete test.txt on my desktop", "바탕화면 test.txt 지워 줘"],
  deeper: ["이 어려운 그래프 흐름 어때?", "이 어려운 그래프 흐름 어때?"],
};

const EAT_FILE = { name: "운동장_표면온도_측정.xlsx", path: "x", x: 260, y: 330 };

export function previewStart() {
  S.inside = true; // nothing folds by itself while looking at the page
  S.shortcut = "Alt + Shift + Space";
  previewStatus();
  setView(params.view);
  if (params.settings) bus.emit("settings:toggle", true);
  if (params.tray) bus.emit("tray:set", true);
  if (params.fold) setTimeout(() => setView("hidden"), 1600);
  if (params.isle) setTimeout(() => previewIsland(params.isle), 300);
  if (params.eat) setTimeout(() => bus.emit("drop:eat", { ...EAT_FILE }), 1400);
  if (params.ring) {
    setTimeout(() => {
      const first = answers.list_reminders()[0];
      if (!first) return;
      // The host takes a reminder that went off out of its list before it reports it.
      reminders = reminders.filter((r) => r.id !== first.id);
      bus.emit("remind", first);
    }, 3000);
  }
  if (params.chat) {
    const [en, ko] = samples[params.sample] ?? ["What's the trend in this chart?", "이 그래프 흐름 어때?"];
    els.ask.value = S.lang === "en" ? en : ko;
    setTimeout(() => bus.emit("chat:send"), 500);
  }
}
