import { describe, it, expect } from "vitest";
import { ko, en } from "../src/texts.js";
import { translate, fillPlaceholders, chooseLanguage, setCurrentLanguage, currentLanguage } from "../src/i18n.js";

const placeholders = (text) => [...text.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1]).sort();

describe("text tables", () => {
  it("hold the same keys in both languages", () => {
    expect(Object.keys(en).sort()).toEqual(Object.keys(ko).sort());
    expect(Object.keys(ko)).toHaveLength(148);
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
    expect(ko["set.rootsDefault"]).toBe("문서 · 바탕 화면 · C:\\dev");
  });

  it("every key the markup names exists", async () => {
    const { readFileSync } = await import("node:fs");
    const html = readFileSync(new URL("../index.html", import.meta.url), "utf8");
    const keys = [...html.matchAll(/data-i18n(?:-aria)?="([^"]+)"/g)].map((m) => m[1]);
    expect(keys.length).toBeGreaterThan(5);
    for (const k of keys) expect(ko[k], k).toBeDefined();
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
