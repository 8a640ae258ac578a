import { describe, it, expect, beforeAll, afterAll } from "vitest";
import { usageText, usageWarns, planStatusFresh, formatResetTime } from "../src/connection/usage.js";
import { setCurrentLanguage } from "../src/core/i18n.js";
import { formatCountdown, ringDash, nextDueReminder } from "../src/core/time.js";

// Local times are read in a fixed zone: 2026-03-02 05:05 UTC is 14:05 in Seoul.
const zone = process.env.TZ;
beforeAll(() => {
  process.env.TZ = "Asia/Seoul";
});
afterAll(() => {
  process.env.TZ = zone;
  setCurrentLanguage("ko");
});
const AT_1405 = Date.UTC(2026, 2, 2, 5, 5) / 1000;

describe("usageText and usageWarns", () => {
  const cases = [
    ["plan 84.6 %: rounded, not yet red", "ko", { kind: "plan", pct: 84.6 }, "한도 85%", false],
    ["plan 85 %: red", "ko", { kind: "plan", pct: 85 }, "한도 85%", true],
    ["plan 62.5 % rounds half up", "en", { kind: "plan", pct: 62.5 }, "Limit 63%", false],
    ["used up with a reset time", "ko", { kind: "plan", pct: 100, level: "out", resetsAt: AT_1405 }, "한도 다 씀 · 14:05 풀림", true],
    ["used up without one", "en", { kind: "plan", pct: null, level: "out" }, "Limit used up", true],
    ["used up with a zero reset time", "ko", { kind: "plan", level: "out", resetsAt: 0 }, "한도 다 씀", true],
    ["warn without a percentage", "ko", { kind: "plan", pct: null, level: "warn" }, "한도 거의 참", true],
    ["warn with 40 %", "ko", { kind: "plan", pct: 40, level: "warn" }, "한도 40%", true],
    ["ok", "en", { kind: "plan", pct: null, level: "ok" }, "Limit OK", false],
    ["nothing reported yet", "ko", { kind: "plan", pct: null }, "한도 —", false],
    ["API cost in won, rounded and grouped", "ko", { kind: "api", krw: 12345.6 }, "이번 달 ₩12,346", false],
    ["API cost in dollars at the rate", "en", { kind: "api", krw: 12345.6 }, "This month $8.82", false],
    ["no connection", "ko", { kind: "none" }, "연결 필요", false],
    ["a sign-in check still running", "ko", { kind: "checking" }, "로그인 확인하는 중", false],
    ["a sign-in check still running, in English", "en", { kind: "checking" }, "Checking sign-in", false],
    ["nothing at all", "en", undefined, "Not connected", false],
  ];
  for (const [name, lang, status, text, warns] of cases) {
    it(name, () => {
      setCurrentLanguage(lang);
      expect(usageText(status, 1400)).toBe(text);
      expect(usageWarns(status)).toBe(warns);
    });
  }

  it("takes 1400 won to the dollar when the rate is 0", () => {
    setCurrentLanguage("en");
    expect(usageText({ kind: "api", krw: 2800 }, 0)).toBe("This month $2.00");
  });
});

describe("time texts", () => {
  it("formats a reset time in the local zone", () => {
    expect(formatResetTime(AT_1405)).toBe("14:05");
    expect(formatResetTime(Date.UTC(2026, 2, 2, 15, 7) / 1000)).toBe("00:07");
  });

  it("counts down in minutes, hours in front when there are any", () => {
    expect(formatCountdown(720_000)).toBe("12:00");
    expect(formatCountdown(3_723_001)).toBe("1:02:04");
    expect(formatCountdown(-5)).toBe("00:00");
  });

  it("draws the ring from the share of time left", () => {
    expect(ringDash({ atMs: 1500, totalMs: 1000 }, 1000, 37.7)).toBe("18.9 37.7");
    expect(ringDash({ atMs: 5000, totalMs: 0 }, 1000, 37.7)).toBe("0.0 37.7");
  });

  it("picks the soonest reminder within the hour, overdue included", () => {
    const list = [{ id: "far", atMs: 3_700_000 }, { id: "soon", atMs: 600_000 }, { id: "late", atMs: -5 }];
    expect(nextDueReminder(list, 0).id).toBe("late");
    expect(nextDueReminder([{ id: "far", atMs: 3_600_001 }], 0)).toBe(null);
  });
});

describe("planStatusFresh", () => {
  const now = 1_000_000;
  const cases = [
    ["used up, reset passed", { kind: "plan", level: "out", resetsAt: now }, false],
    ["used up, reset ahead", { kind: "plan", level: "out", resetsAt: now + 1 }, true],
    ["used up, no reset time", { kind: "plan", level: "out" }, true],
    ["not used up", { kind: "plan", level: "warn", resetsAt: 1 }, true],
    ["not a plan", { kind: "api", krw: 1 }, true],
  ];
  for (const [name, status, want] of cases) it(name, () => expect(planStatusFresh(status, now)).toBe(want));
});
