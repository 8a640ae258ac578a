// What the status line says about the plan's limit or the month's API cost. Pure, so it is tested
// without a browser; the language is the page's current one.
import { translate, currentLanguage } from "../core/i18n.js";
import { formatClock } from "../core/time.js";

const DEFAULT_RATE = 1400;

export function formatResetTime(seconds) {
  return formatClock(seconds * 1000);
}

function wonText(krw) {
  return Math.round(krw).toLocaleString("en-US");
}

export function usageText(status, rate = DEFAULT_RATE) {
  switch (status?.kind) {
    case "plan": {
      if (status.level === "out") {
        return status.resetsAt ? translate("status.outAt", { time: formatResetTime(status.resetsAt) }) : translate("status.out");
      }
      if (status.pct !== null && status.pct !== undefined) return translate("status.pct", { pct: Math.round(status.pct) });
      if (status.level === "warn") return translate("status.warn");
      if (status.level === "ok") return translate("status.ok");
      return translate("status.unknown");
    }
    case "api": {
      const krw = Number(status.krw) || 0;
      if (currentLanguage() === "en") return translate("status.api", { usd: (krw / (Number(rate) || DEFAULT_RATE)).toFixed(2) });
      return translate("status.api", { krw: wonText(krw) });
    }
    case "checking":
      return translate("status.checking");
    default:
      return translate("status.none");
  }
}

export function usageWarns(status) {
  if (status?.kind !== "plan") return false;
  const pctWarns = status.pct !== null && status.pct !== undefined && status.pct >= 85;
  return pctWarns || status.level === "warn" || status.level === "out";
}

// A used-up limit whose reset time has passed says nothing true any more.
export function planStatusFresh(status, nowSeconds) {
  const has = status?.resetsAt !== undefined && status?.resetsAt !== null;
  return !(status?.kind === "plan" && status.level === "out" && has && status.resetsAt <= nowSeconds);
}
