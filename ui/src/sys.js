// The desktop's status events as short pills on the folded island, the privacy dots beside the
// handle, the file card of a finished download and the copied-text card.
import { S, page, isle } from "./core/state.js";
import { els } from "./core/dom.js";
import { bus } from "./core/bus.js";
import { translate, currentLanguage } from "./core/i18n.js";
import { pageLog } from "./core/bridge.js";

const LOW_THRESHOLDS = [20, 10];
const list = (v) => (Array.isArray(v) ? v.map(String) : []);

// A card only while folded, only with the setting on, and never for text the page copied itself.
export function shouldShowClip(text, view, clipOn, lastOwnCopy) {
  const t = String(text ?? "").trim();
  return view === "hidden" && clipOn && t !== "" && t !== String(lastOwnCopy ?? "").trim();
}

// What one status event shows, given what came before: {pill, ms}, {file}, or null. Pure; the
// remembered power event and privacy lists are the caller's.
export function sysReaction(event, memory) {
  switch (event?.kind) {
    case "power":
      return powerPill(memory.power, event);
    case "audio":
      return { pill: { id: "audio", icon: "audio", text: String(event.name ?? "") }, ms: 2600 };
    case "volume":
      return volumePill(event);
    case "privacy":
      return privacyPill(memory, event);
    case "notice":
      return { pill: { id: "notice", icon: "folder", text: String((currentLanguage() === "en" ? event.en : event.ko) ?? "") }, ms: 8000 };
    case "download":
      if (event.state === "start") return { pill: { id: "dl", icon: "down", text: String(event.name ?? "") }, ms: 2600 };
      return { file: { name: String(event.name ?? ""), path: String(event.path ?? "") } };
    default:
      return null;
  }
}

function powerPill(prev, now) {
  if (!prev || !now.battery) return null;
  const pct = Number(now.pct) || 0;
  const trail = `${pct}%`;
  if (now.ac && !prev.ac) {
    return { pill: { id: "power", text: translate("sys.charging"), trail, batt: pct / 100, tone: "charge" }, ms: 2600 };
  }
  const before = Number(prev.pct) || 0;
  if (!now.ac && LOW_THRESHOLDS.some((th) => pct <= th && th < before)) {
    return { pill: { id: "power", text: translate("sys.low"), trail, batt: pct / 100, tone: "warn" }, ms: 4000 };
  }
  return null;
}

// A level the watcher could not read comes as null: the pill then shows the device without a
// number, and the bar stays as it was.
function volumePill(event) {
  const raw = event.level;
  const known = typeof raw === "number" && Number.isFinite(raw);
  const level = known ? Math.min(1, Math.max(0, raw)) : null;
  const muted = event.muted === true;
  const name = muted || (known && level < 0.005) ? "mute" : known && level >= 0.5 ? "vol2" : "vol";
  const pill = { id: "volume", icon: name, text: "", tone: "vol" };
  if (muted) pill.level = 0;
  else if (known) pill.level = level;
  return { pill, ms: 1400 };
}

function privacyPill(memory, event) {
  const mic = list(event.mic);
  const cam = list(event.cam);
  const newCam = cam.find((app) => !memory.cam.includes(app));
  const newMic = mic.find((app) => !memory.mic.includes(app));
  if (newCam !== undefined) return { pill: { id: "cam", icon: "cam", text: newCam, tone: "cam" }, ms: 2600 };
  if (newMic !== undefined) return { pill: { id: "mic", icon: "mic", text: newMic, tone: "mic" }, ms: 2600 };
  return null;
}

const memory = { power: null, mic: [], cam: [] };

function onSysEvent(event) {
  if (!event || typeof event !== "object") return;
  if (event.kind === "notice") pageLog(`상태 알림: ${event.ko}`);
  if (event.kind === "privacy") {
    els.body.classList.toggle("priv-mic", list(event.mic).length > 0);
    els.body.classList.toggle("priv-cam", list(event.cam).length > 0);
  }
  const reaction = sysReaction(event, memory);
  if (event.kind === "power") memory.power = event;
  if (event.kind === "privacy") {
    memory.mic = list(event.mic);
    memory.cam = list(event.cam);
  }
  const c = isle.controller;
  if (!reaction || !c) return;
  if (reaction.file) c.file(reaction.file.name, reaction.file.path);
  else c.flash(reaction.pill, reaction.ms);
}

export function installSys() {
  bus.on("sys", onSysEvent);
  bus.on("clip", (text) => {
    if (shouldShowClip(text, S.view, S.clipOn, page.lastOwnCopy)) isle.controller?.clip(String(text).trim());
  });
}
