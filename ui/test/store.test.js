import { readFileSync } from "node:fs";
import { describe, it, expect } from "vitest";
import { createSettingsStore } from "../src/core/store.js";
import { createPageState, readRate } from "../src/core/state.js";

function memoryStorage(initial = {}) {
  const data = new Map(Object.entries(initial));
  return {
    getItem: (k) => (data.has(k) ? data.get(k) : null),
    setItem: (k, v) => data.set(k, String(v)),
    data,
  };
}

const throwing = {
  getItem() {
    throw new Error("blocked");
  },
  setItem() {
    throw new Error("full");
  },
};

describe("settings store", () => {
  it("keeps strings under corvane.<name>", () => {
    const mem = memoryStorage();
    const store = createSettingsStore(() => mem);
    store.set("theme", "paper");
    expect(mem.data.get("corvane.theme")).toBe("paper");
    expect(store.get("theme", "dark")).toBe("paper");
    expect(store.get("lang", "none")).toBe("none");
  });

  it("gives the default and swallows the write when the storage throws", () => {
    const store = createSettingsStore(() => throwing);
    expect(store.get("theme", "dark")).toBe("dark");
    expect(() => store.set("theme", "paper")).not.toThrow();
  });

  it("gives the default when the storage itself cannot be reached", () => {
    const store = createSettingsStore(() => {
      throw new Error("denied");
    });
    expect(store.get("handle", "1")).toBe("1");
  });
});

describe("page state from stored settings", () => {
  const cases = [
    ["nothing stored", {}, "", { feat: "trace", theme: "dark", handle: true, clipOn: true, confirmOn: false, krwRate: 1400, lang: "en" }],
    ["everything stored", {
      "corvane.feat": "todo", "corvane.theme": "paper", "corvane.handle": "0", "corvane.clip": "0",
      "corvane.confirm2": "1", "corvane.krwRate": "1320", "corvane.lang": "en",
    }, "ko-KR", { feat: "todo", theme: "paper", handle: false, clipOn: false, confirmOn: true, krwRate: 1320, lang: "en" }],
    ["Korean browser without a stored language", {}, "ko-KR", { lang: "ko" }],
    ["a rate that is not a number", { "corvane.krwRate": "abc" }, "", { krwRate: 1400 }],
    ["a rate of 0", { "corvane.krwRate": "0" }, "", { krwRate: 1400 }],
  ];
  for (const [name, stored, browser, want] of cases) {
    it(name, () => {
      const s = createPageState(createSettingsStore(() => memoryStorage(stored)), browser);
      expect(s).toMatchObject(want);
      expect(s.view).toBe("hidden");
      expect(s.works).toBeNull();
    });
  }

  it("starts with the program's version from CMake until the host names it", () => {
    const cmake = readFileSync(new URL("../../CMakeLists.txt", import.meta.url), "utf8");
    const version = cmake.match(/^project\(corvane VERSION ([0-9.]+)/m)[1];
    expect(createPageState(createSettingsStore(() => memoryStorage()), "").appVersion).toBe(version);
  });

  it("reads rates as numbers", () => {
    expect(readRate("1234.5")).toBe(1234.5);
    expect(readRate("")).toBe(1400);
    expect(readRate(undefined)).toBe(1400);
  });
});
