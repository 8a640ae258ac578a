import { describe, it, expect } from "vitest";
import { sysReaction, shouldShowClip } from "../src/sys.js";

const none = () => ({ power: null, mic: [], cam: [] });
const on = (pct, ac, battery = true) => ({ kind: "power", ac, pct, battery });

describe("status events", () => {
  const table = [
    ["the first power event shows nothing", none(), on(55, true), null],
    ["plugging in shows charging", { ...none(), power: on(55, false) }, on(55, true),
      { pill: { id: "power", text: "충전 중", trail: "55%", batt: 0.55, tone: "charge" }, ms: 2600 }],
    ["unplugging shows nothing", { ...none(), power: on(55, true) }, on(55, false), null],
    ["21 then 20 on battery is low", { ...none(), power: on(21, false) }, on(20, false),
      { pill: { id: "power", text: "배터리 부족", trail: "20%", batt: 0.2, tone: "warn" }, ms: 4000 }],
    ["20 then 19 shows nothing", { ...none(), power: on(20, false) }, on(19, false), null],
    ["25 then 8 shows it once", { ...none(), power: on(25, false) }, on(8, false),
      { pill: { id: "power", text: "배터리 부족", trail: "8%", batt: 0.08, tone: "warn" }, ms: 4000 }],
    ["crossing while unplugging counts", { ...none(), power: on(11, true) }, on(10, false),
      { pill: { id: "power", text: "배터리 부족", trail: "10%", batt: 0.1, tone: "warn" }, ms: 4000 }],
    ["no battery, no pill", { ...none(), power: on(55, false, false) }, on(55, true, false), null],
    ["a new output device", none(), { kind: "audio", name: "Headphones" },
      { pill: { id: "audio", icon: "audio", text: "Headphones" }, ms: 2600 }],
    ["volume 0.3", none(), { kind: "volume", level: 0.3, muted: false },
      { pill: { id: "volume", icon: "vol", text: "", tone: "vol", level: 0.3 }, ms: 1400 }],
    ["volume 0.8", none(), { kind: "volume", level: 0.8, muted: false },
      { pill: { id: "volume", icon: "vol2", text: "", tone: "vol", level: 0.8 }, ms: 1400 }],
    ["muted is an empty bar", none(), { kind: "volume", level: 0.7, muted: true },
      { pill: { id: "volume", icon: "mute", text: "", tone: "vol", level: 0 }, ms: 1400 }],
    ["0.004 is muted for the icon only", none(), { kind: "volume", level: 0.004, muted: false },
      { pill: { id: "volume", icon: "mute", text: "", tone: "vol", level: 0.004 }, ms: 1400 }],
    ["a volume without a level shows the pill without a bar", none(), { kind: "volume", level: null, muted: false },
      { pill: { id: "volume", icon: "vol", text: "", tone: "vol" }, ms: 1400 }],
    ["a volume with no level at all", none(), { kind: "volume" },
      { pill: { id: "volume", icon: "vol", text: "", tone: "vol" }, ms: 1400 }],
    ["camera and microphone at once show the camera", none(), { kind: "privacy", mic: ["Zoom"], cam: ["Zoom"] },
      { pill: { id: "cam", icon: "cam", text: "Zoom", tone: "cam" }, ms: 2600 }],
    ["a new microphone user", { ...none(), cam: ["Zoom"] }, { kind: "privacy", mic: ["Recorder"], cam: ["Zoom"] },
      { pill: { id: "mic", icon: "mic", text: "Recorder", tone: "mic" }, ms: 2600 }],
    ["an app that stops shows nothing", { ...none(), mic: ["Recorder"] }, { kind: "privacy", mic: [], cam: [] }, null],
    ["a download starts", none(), { kind: "download", state: "start", name: "a.zip", path: "/d/a.zip.part" },
      { pill: { id: "dl", icon: "down", text: "a.zip" }, ms: 2600 }],
    ["a finished download is a file card", none(), { kind: "download", state: "done", name: "a.zip", path: "/d/a.zip" },
      { file: { name: "a.zip", path: "/d/a.zip" } }],
    ["a notice in the page's language", none(), { kind: "notice", ko: "todos.json을 읽지 못해", en: "Couldn't read todos.json" },
      { pill: { id: "notice", icon: "folder", text: "todos.json을 읽지 못해" }, ms: 8000 }],
    ["another kind is ignored", none(), { kind: "weather" }, null],
  ];
  for (const [name, memory, event, want] of table) it(name, () => expect(sysReaction(event, memory)).toEqual(want));
});

describe("copied text", () => {
  const table = [
    ["shown while folded", "hello", "hidden", true, "", true],
    ["not unfolded", "hello", "home", true, "", false],
    ["not with the setting off", "hello", "hidden", false, "", false],
    ["not empty", "   ", "hidden", true, "", false],
    ["not the island's own copy", " hello ", "hidden", true, "hello", false],
  ];
  for (const [name, text, view, clipOn, own, want] of table) it(name, () => expect(shouldShowClip(text, view, clipOn, own)).toBe(want));
});
