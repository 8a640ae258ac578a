// The compose bar: the ask input, the attachment chip, the attach and send buttons.
import { S } from "./core/state.js";
import { els } from "./core/dom.js";
import { bus } from "./core/bus.js";
import { callBackend, hasBridge, pageLog } from "./core/bridge.js";
import { translate } from "./core/i18n.js";
import { attachFile } from "./core/attach.js";
import { cancelAutoHide } from "./core/coupling.js";
import { composing, failureText } from "./core/util.js";

const TAIL_STEM_CHARS = 4;
const MAX_EXTENSION_CHARS = 10;

// A name cut in two for the chip: the stem gives way to an ellipsis, the tail (the stem's last few
// characters and the extension) always shows, so "report_final_v3.pdf" reads like "report_fi…l_v3.pdf".
export function chipParts(name) {
  const chars = Array.from(String(name));
  const dot = chars.lastIndexOf(".");
  const ext = dot > 0 && chars.length - dot <= MAX_EXTENSION_CHARS ? chars.length - dot : 0;
  const cut = Math.max(0, chars.length - ext - TAIL_STEM_CHARS);
  return { stem: chars.slice(0, cut).join(""), tail: chars.slice(cut).join("") };
}

function showChipName(name) {
  if (els.chipName.textContent === name) return;
  const { stem, tail } = chipParts(name);
  const part = (cls, text) => {
    const span = document.createElement("span");
    span.className = cls;
    span.textContent = text;
    return span;
  };
  els.chipName.replaceChildren(part("stem", stem), part("tail", tail));
  els.chipName.title = name;
}

export function syncCompose() {
  const text = els.ask.value.trim();
  const placeholder = translate(S.file ? "ask.placeholderFile" : "ask.placeholder");
  if (els.ask.placeholder !== placeholder) els.ask.placeholder = placeholder;
  els.chip.hidden = !S.file;
  if (S.file) showChipName(S.file.name);
  els.sendBtn.disabled = text === "" && !S.file;
}

// The web view's file input gives a name only; the shell's dialog gives the full path the
// question reads the file from. The island stays open while the dialog is up.
async function pickWithShell() {
  if (S.picking) return;
  S.picking = true;
  cancelAutoHide();
  try {
    const picked = await callBackend("pick_file");
    if (picked) attachFile(picked.name, picked.path);
  } catch (e) {
    pageLog(`파일 선택 실패: ${failureText(e)}`);
  } finally {
    S.picking = false;
  }
}

export function installCompose() {
  bus.on("compose:sync", syncCompose);
  bus.on("lang:changed", syncCompose);
  els.sendBtn.addEventListener("click", () => bus.emit("chat:send"));
  els.ask.addEventListener("keydown", (e) => {
    if (e.key !== "Enter" || composing(e)) return;
    e.preventDefault();
    bus.emit("chat:send");
  });
  els.ask.addEventListener("input", () => {
    cancelAutoHide();
    syncCompose();
  });
  els.attachBtn.addEventListener("click", () => (hasBridge ? pickWithShell() : els.filePick.click()));
  els.filePick.addEventListener("change", () => {
    const picked = els.filePick.files?.[0];
    // The picker gives the page a name only; a full path is needed to read the file later.
    if (picked && picked.path) attachFile(picked.name, picked.path);
    else if (picked) pageLog(`파일 선택: 전체 경로를 알 수 없어 첨부하지 않음 (${picked.name})`);
    els.filePick.value = "";
  });
  els.chipX.addEventListener("click", () => {
    S.file = null;
    syncCompose();
    els.ask.focus();
  });
}
