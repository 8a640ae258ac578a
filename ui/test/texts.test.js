import { describe, it, expect } from "vitest";
import { ko, en } from "../src/core/texts.js";
import { wordings } from "../src/core/platform-texts.js";
import { translate, fillPlaceholders, chooseLanguage, setCurrentLanguage, currentLanguage } from "../src/core/i18n.js";

const placeholders = (text) => [...text.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1]).sort();

describe("text tables", () => {
  it("hold the same keys in both languages", () => {
    expect(Object.keys(en).sort()).toEqual(Object.keys(ko).sort());
    expect(Object.keys(ko)).toHaveLength(159);
  });

  it("have no empty text and the same placeholders in both languages", () => {
    for (const key of Object.keys(ko)) {
      expect(ko[key].trim(), key).not.toBe("");
      expect(en[key].trim(), key).not.toBe("");
      // The API cost is shown in won in Korean and in dollars in English.
      if (key === "status.api") continue;
      expect(placeholders(en[key]), key).toEqual(placeholders(ko[key]));
    }
    expect(placeholders(ko["status.api"])).toEqual(["krw"]);
    expect(placeholders(en["status.api"])).toEqual(["usd"]);
  });

  it("keep line breaks and inner quotes as written", () => {
    expect(ko["works.prompt"]).toContain("\n최근 파일: {recent}\n");
    expect(en["works.prompt"].startsWith('I want to pick up the "{title}" work.')).toBe(true);
    expect(wordings.windows.ko["set.rootsDefault"]).toBe("문서 · 바탕 화면 · C:\\dev");
  });

  it("every key the markup names exists", async () => {
    const { readFileSync } = await import("node:fs");
    const html = readFileSync(new URL("../index.html", import.meta.url), "utf8");
    const keys = [...html.matchAll(/data-i18n(?:-aria)?="([^"]+)"/g)].map((m) => m[1]);
    expect(keys.length).toBeGreaterThan(5);
    for (const k of keys) expect(ko[k], k).toBeDefined();
  });
});

describe("texts that name a facility of the operating system", () => {
  // Words and forms that only make sense on Windows, in either language.
  const windowsFacility =
    /Windows|윈도우|C:\\|Recycle Bin|Credential Manager|자격 증명|명령 프롬프트|Command Prompt|시작 메뉴|Start menu|탐색기|File Explorer|\.exe\b/;

  it("are worded for Linux in the tables the page uses", () => {
    const cases = [
      ["set.themeDesc", "자동은 데스크톱 테마의 밝기를 따라가요", "Auto matches your desktop theme, light or dark"],
      ["set.autostart", "로그인할 때 같이 켜기", "Start at login"],
      ["set.rootsDefault", "문서 · 바탕 화면 · ~/dev", "Documents · Desktop · ~/dev"],
      ["works.empty",
        "아직 찾은 작업이 없어요. 문서 · 바탕 화면 · ~/dev에서 파일을 2개 이상 고친 폴더가 여기에 떠요.",
        "No work found yet. Folders in Documents, Desktop or ~/dev where you changed 2 or more files show up here."],
      ["conn.keyOnly", "Anthropic 키예요. 시스템 키링에만 저장돼요", "Your Anthropic key. It's stored only in your system keyring"],
    ];
    for (const [key, koText, enText] of cases) {
      expect(ko[key], key).toBe(koText);
      expect(en[key], key).toBe(enText);
    }
  });

  it("leave no page text in either language naming a Windows facility", () => {
    for (const [lang, table] of [["ko", ko], ["en", en]]) {
      for (const [key, text] of Object.entries(table)) expect(text, `${lang} ${key}`).not.toMatch(windowsFacility);
    }
  });

  it("are worded for both systems under the same keys, and the Windows wording is what the check catches", () => {
    const keys = Object.keys(wordings.linux.ko).sort();
    for (const platform of ["windows", "linux"]) {
      expect(Object.keys(wordings[platform].ko).sort(), platform).toEqual(keys);
      expect(Object.keys(wordings[platform].en).sort(), platform).toEqual(keys);
    }
    for (const lang of ["ko", "en"]) {
      for (const key of keys) expect(wordings.windows[lang][key], `${lang} ${key}`).toMatch(windowsFacility);
    }
  });
});

describe("translate", () => {
  const cases = [
    { name: "Korean without values", lang: "ko", key: "drop.title", values: undefined, want: "놓으면 Corvane이 받아요" },
    { name: "English without values", lang: "en", key: "status.none", values: undefined, want: "Not connected" },
    { name: "both placeholders filled", lang: "ko", key: "notch.left", values: { label: "발표", time: "12:40" }, want: "발표 12:40 남음" },
    { name: "missing value stays with braces", lang: "en", key: "notch.left", values: { label: "Talk" }, want: "Talk, {time} left" },
    { name: "numbers become text", lang: "en", key: "works.files", values: { n: 3 }, want: "3 files" },
    { name: "unknown language falls back to Korean", lang: "fr", key: "a11y.send", values: undefined, want: "보내기" },
  ];
  for (const c of cases) {
    it(c.name, () => {
      setCurrentLanguage(c.lang);
      expect(translate(c.key, c.values)).toBe(c.want);
    });
  }

  it("falls back to the Korean table for a key the current table lacks", () => {
    setCurrentLanguage("en");
    delete en["rem.timer"];
    try {
      expect(translate("rem.timer")).toBe("타이머");
    } finally {
      en["rem.timer"] = "Timer";
      setCurrentLanguage("ko");
    }
  });

  it("fills in one pass: a value that looks like a placeholder is not filled again", () => {
    expect(fillPlaceholders("{a} and {b}", { a: "{b}", b: "x" })).toBe("{b} and x");
    expect(fillPlaceholders("{toString} {__proto__}", {})).toBe("{toString} {__proto__}");
    expect(fillPlaceholders("{a-b} {}", { "a-b": 1 })).toBe("{a-b} {}");
  });
});

describe("chooseLanguage", () => {
  const cases = [
    ["stored ko wins over an English browser", "ko", "en-US", "ko"],
    ["stored en wins over a Korean browser", "en", "ko-KR", "en"],
    ["Korean browser", undefined, "ko-KR", "ko"],
    ["upper-case Korean browser", undefined, "KO", "ko"],
    ["English browser", undefined, "en-US", "en"],
    ["Japanese browser", undefined, "ja-JP", "en"],
    ["no browser language", undefined, "", "en"],
    ["stored value of another kind is ignored", "fr", "ko", "ko"],
    ["stored empty text is ignored", "", "en-GB", "en"],
  ];
  for (const [name, stored, browser, want] of cases) {
    it(name, () => expect(chooseLanguage(stored, browser)).toBe(want));
  }

  it("leaves Korean current at load", () => {
    setCurrentLanguage("ko");
    expect(currentLanguage()).toBe("ko");
  });
});
