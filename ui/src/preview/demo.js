// The demo data of preview mode and the address's query parameters that shape it. Pure: the
// start time, the language and the parameters come in, so every case is tested without a page.

export const TIMER_MS = 1_200_000;
export const DEFAULT_LEFT = 0.634;
export const EXTEND_MS = 300_000;

const VIEWS = ["hidden", "capsule", "home", "drop"];

// A flag counts only with a non-empty value ("?nolink=1", not "?nolink").
export function readParams(search) {
  const p = new URLSearchParams(search ?? "");
  const flag = (name) => Boolean(p.get(name));
  const left = p.get("left") === null || p.get("left") === "" ? NaN : Number(p.get("left"));
  const view = p.get("view") || "home";
  return {
    noalerts: flag("noalerts"),
    left: Number.isFinite(left) ? left : DEFAULT_LEFT,
    nolink: flag("nolink"),
    update: flag("update"),
    status: p.get("status") || "plan62",
    // "chat" starts at home with a sample question; a view the page does not have starts at home.
    view: VIEWS.includes(view) ? view : "home",
    chat: view === "chat",
    settings: flag("settings"),
    tray: flag("tray"),
    fold: flag("fold"),
    isle: p.get("isle") || "",
    eat: flag("eat"),
    ring: flag("ring"),
    sample: ["act", "cant", "confirm", "deeper"].find(flag) ?? "",
  };
}

export function statusOf(value) {
  const text = String(value ?? "");
  const number = (rest) => (Number.isFinite(Number(rest)) && rest.trim() !== "" ? Number(rest) : 0);
  if (text.startsWith("api")) return { kind: "api", krw: number(text.slice(3)) };
  if (text.startsWith("plan")) return { kind: "plan", pct: number(text.slice(4)) };
  return { kind: "none" };
}

export function activeOf(c) {
  if (c.provider === "chatgpt") return c.codex === "plan" ? "codex" : "none";
  if (c.provider === "apikey") return c.keyHint ? "api" : "none";
  if (c.cc === "plan") return "cc";
  return c.keyHint ? "api" : "none";
}

export function demoConnection(params) {
  return params.nolink
    ? { provider: null, cc: "missing", codex: "missing", keyHint: null, active: "none" }
    : { provider: "claude", cc: "plan", codex: "missing", keyHint: null, active: "cc" };
}

export function demoReminders(start, english, params) {
  if (params.noalerts) return [];
  return [
    { id: "r1", atMs: start + Math.round(TIMER_MS * params.left), label: english ? "Practice talk" : "발표 연습", kind: "timer", totalMs: TIMER_MS },
    { id: "r2", atMs: start + 57_600_000, label: english ? "Send the survey plan" : "측정 계획 보내기", kind: "reminder", totalMs: 57_600_000 },
  ];
}

export function demoTodos(start, english) {
  const texts = english
    ? ["Finish chapter 3 of the heat island report", "Swap the chart on slide 4", "Email the survey plan"]
    : ["도시 열섬 보고서 3장 정리", "발표 슬라이드 그래프 바꾸기", "측정 계획 선생님께 보내기"];
  return texts.map((text, i) => ({ id: `t${i + 1}`, text, done: i === 1, createdMs: start - 1000 * (3 - i) }));
}

// Folders as the platform's own scan names them: Linux paths under a home folder and "~/dev";
// Windows paths under the user profile and "C:\dev".
export function demoPlaces(platform) {
  if (platform === "windows") {
    const home = "C:\\Users\\me";
    return { sep: "\\", documents: `${home}\\Documents`, desktop: `${home}\\Desktop`, downloads: `${home}\\Downloads`, dev: "C:\\dev", devLabel: "C:\\dev" };
  }
  const home = "/home/me";
  return { sep: "/", documents: `${home}/Documents`, desktop: `${home}/Desktop`, downloads: `${home}/Downloads`, dev: `${home}/dev`, devLabel: "~/dev" };
}

export function demoWorks(english, platform) {
  const at = demoPlaces(platform);
  const s = at.sep;
  const files = (names, whens, first) =>
    names.map((name, i) => ({ name, path: "abcdefghi"[first + i], when: whens[i] }));
  if (english) {
    return [
      {
        title: "Heat island study", folder: `Documents${s}Heat island study`, path: `${at.documents}${s}Heat island study`,
        count: 5, days: 9, state: "paused", status: "Paused 9d", last: "Mar 3",
        files: files(["chapter3_results.docx", "survey_data.xlsx", "outline.md"], ["Mar 3", "Mar 2", "Feb 27"], 0),
      },
      {
        title: "Science fair talk", folder: `Desktop${s}Science fair talk`, path: `${at.desktop}${s}Science fair talk`,
        count: 3, days: 0, state: "active", status: "Active", last: "Today 14:20",
        files: files(["talk.pptx", "script.txt", "chart.png"], ["14:20", "11:05", "Yesterday"], 3),
      },
      {
        title: "blog", folder: `${at.devLabel}${s}blog`, path: `${at.dev}${s}blog`,
        count: 4, days: 1, state: "active", status: "Active", last: "Yesterday 22:10",
        files: files(["post-draft.md", "config.toml", "index.html"], ["Yesterday", "Yesterday", "Mar 1"], 6),
      },
    ];
  }
  return [
    {
      title: "열섬 탐구", folder: `문서${s}열섬 탐구`, path: `${at.documents}${s}열섬 탐구`,
      count: 5, days: 9, state: "paused", status: "9일 멈춤", last: "3월 3일",
      files: files(["3장_실험결과.docx", "측정자료.xlsx", "개요.md"], ["3월 3일", "3월 2일", "2월 27일"], 0),
    },
    {
      title: "과학 발표", folder: `바탕 화면${s}과학 발표`, path: `${at.desktop}${s}과학 발표`,
      count: 3, days: 0, state: "active", status: "진행 중", last: "오늘 14:20",
      files: files(["발표.pptx", "대본.txt", "그래프.png"], ["14:20", "11:05", "어제"], 3),
    },
    {
      title: "blog", folder: `${at.devLabel}${s}blog`, path: `${at.dev}${s}blog`,
      count: 4, days: 1, state: "active", status: "진행 중", last: "어제 22:10",
      files: files(["post-draft.md", "config.toml", "index.html"], ["어제", "어제", "3월 1일"], 6),
    },
  ];
}

export const DEMO_LYRICS = [
  "[01:30.00]새벽 고속도로 위로 불빛이 흘러가",
  "[01:35.00]창문을 조금 열면 바람이 먼저 와",
  "[01:40.00]아무 말 없어도 괜찮은 밤이야",
  "[01:45.00]라디오는 낮게 우리 노래를 불러",
  "[01:51.00]멀리 보이는 도시가 깨어날 때까지",
  "[01:56.00]조금만 더 이렇게 달려 보자",
].join("\n");

export const DEMO_TRACK = {
  app: "Chrome", title: "새벽 고속도로", artist: "[가수 이름]", album: "",
  playing: true, posMs: 102_000, durMs: 241_000, at: 0, thumb: null,
};

// An API key as the mock takes it: the vendor's prefix and at least 30 characters that are not
// white space.
export function keyShapeOk(key, prefix) {
  const k = String(key ?? "");
  return k.startsWith(prefix) && /^\S{30,}$/.test(k.slice(prefix.length));
}
