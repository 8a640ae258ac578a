// Markup of the folded island's cards and pills, built from string templates in which every text
// is escaped. Buttons carry data-isle with their action.
import { translate as t } from "../core/i18n.js";
import { escapeHtml as e } from "../core/util.js";
import { icon, equaliser, dots3, batteryGauge } from "./icons.js";
import { fileBadge, folderOf } from "./stack.js";

export const CLIP_CHARS = 120;

export function button(action, label, inner, cls = "rb") {
  return `<button type="button" class="${cls}" data-isle="${action}" aria-label="${e(label)}">${inner}</button>`;
}

export function head(thumb, title, s, m, trailing = "") {
  return `<div class="c-head">${thumb}<div class="c-txt"><strong>${e(title)}</strong>` +
    `<span class="s">${e(s)}</span>${m == null ? "" : `<span class="m">${e(m)}</span>`}</div>${trailing}</div>`;
}

export function answerButtons() {
  return `<div class="c-btns">${button("copy", t("isle.copy"), icon("copy"))}` +
    `${button("open", t("isle.open"), icon("open"), "rb big")}${button("reply", t("isle.reply"), icon("reply"))}</div>`;
}

function answerCard(c) {
  const thumb = `<div class="thumb"><i class="glow"></i><span data-mark="30"></span></div>`;
  return `<section class="c answer" aria-label="${e(t("isle.answerDone"))}">` +
    head(thumb, t("isle.answerDone"), c.q, t("isle.justNow"), dots3(true)) +
    `<p class="prev">${e(c.preview)}</p>${answerButtons()}</section>`;
}

function traceCard(c) {
  const thumb = `<div class="thumb">${icon("folderBig")}</div>`;
  return `<section class="c trace" aria-label="${e(t("isle.traceTitle"))}">` +
    head(thumb, c.title, c.now || t("isle.traceStart"), t("isle.traceSteps", { n: c.steps }), equaliser(5)) +
    `<div class="bar indet"><i></i></div>` +
    `<div class="c-btns">${button("folder", t("isle.folder"), icon("folder"))}` +
    `${button("stop", t("isle.stop"), icon("stop"), "rb big")}${button("open", t("isle.open"), icon("open"))}</div></section>`;
}

function clipCard(c) {
  const text = String(c.text).slice(0, CLIP_CHARS);
  return `<section class="c clip" aria-label="${e(t("isle.clip"))}"><span class="clip-ico">${icon("clip")}</span>` +
    `<div class="c-txt"><strong>${e(t("isle.clip"))}</strong><span class="s">“${e(text)}”</span></div>` +
    button("ask-clip", t("isle.ask"), e(t("isle.ask")), "pri") +
    button("close", t("isle.close"), icon("x"), "rb sm close") + `</section>`;
}

function fileCard(c) {
  const thumb = `<div class="thumb"><span class="doc"><b>${e(fileBadge(c.name))}</b></span></div>`;
  return `<section class="c file" aria-label="${e(t("isle.fileGot"))}">` +
    head(thumb, c.name, folderOf(c.path), t("isle.fileJust")) +
    `<div class="c-btns">${button("sum", t("isle.summary"), `${icon("sum")}<span>${e(t("isle.summary"))}</span>`, "wide")}` +
    button("ask-file", t("isle.askFile"), e(t("isle.askFile")), "pri") +
    button("close", t("isle.close"), icon("x"), "rb sm close") + `</div></section>`;
}

export const cardMarkup = { answer: answerCard, trace: traceCard, clip: clipCard, file: fileCard };

export function pageDots(count, cur) {
  if (count < 2) return "";
  let dots = "";
  for (let i = 0; i < count; i++) dots += `<i${i === cur ? ' class="on"' : ""}></i>`;
  return `<div class="isle-dots" aria-hidden="true">${dots}</div>`;
}

export function workingPill() {
  return `<button type="button" class="isle-pill working" data-isle="home" aria-label="${e(t("isle.writingOpen"))}">` +
    `<span class="pill-mark"><i class="breath"></i><span data-mark="20"></span></span>` +
    `<span class="pill-t">${e(t("isle.writing"))}</span>${dots3()}</button>`;
}

// A question the agent waits on: unlike the working pill it asks for the user, so it stays still and
// says so.
// escapeHeld false: Escape cannot answer it on this desktop, so the pill says what does.
export function askingPill(escapeHeld = true) {
  return `<button type="button" class="isle-pill asking" data-isle="home" aria-label="${e(t("isle.askingOpen"))}">` +
    `<span class="sys-ico">${icon("ask")}</span><span class="pill-t">${e(t(escapeHeld ? "isle.asking" : "isle.askingPress"))}</span></button>`;
}

export function sysIcon(name) {
  return `<span class="sys-ico" data-i="${e(name)}">${icon(name)}</span>`;
}

export function sysPill(p) {
  const parts = [];
  if (p.icon) parts.push(sysIcon(p.icon));
  parts.push(`<span class="pill-t" data-ft>${e(p.text ?? "")}</span>`);
  if (p.level != null) parts.push(`<span class="bar lv"><i data-lv style="transform:scaleX(${levelScale(p.level)})"></i></span>`);
  if (p.trail != null) parts.push(`<span class="pill-r" data-fr>${e(p.trail)}</span>`);
  if (p.batt != null) parts.push(batteryGauge(p.batt));
  const tone = p.tone ? ` ${e(p.tone)}` : "";
  // A notice is a sentence to read whole: it wraps to two lines, and a press shows all of it.
  if (p.id === "notice") {
    return `<div class="isle-pill sys note${tone}" role="status" data-isle="notice" aria-expanded="false">${parts.join("")}</div>`;
  }
  return `<div class="isle-pill sys${tone}" role="status">${parts.join("")}</div>`;
}

export function levelScale(level) {
  const v = Number(level);
  return (Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : 0).toFixed(3);
}
