// Text lookup: the current language's table, else the Korean one, with {name} placeholders filled.
import { tables, ko } from "./texts.js";

let current = "ko";

export function currentLanguage() {
  return current;
}

export function setCurrentLanguage(lang) {
  current = tables[lang] ? lang : "ko";
}

// One pass: a replaced value is never scanned again, and a placeholder without a value stays as
// it is, braces included.
export function fillPlaceholders(text, values) {
  return text.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name) =>
    Object.prototype.hasOwnProperty.call(values, name) ? String(values[name]) : whole,
  );
}

export function translate(key, values) {
  const text = tables[current]?.[key] ?? ko[key] ?? key;
  return values ? fillPlaceholders(text, values) : text;
}

export function chooseLanguage(stored, browser) {
  if (stored === "ko" || stored === "en") return stored;
  return String(browser ?? "").toLowerCase().startsWith("ko") ? "ko" : "en";
}

export function applyStaticTexts(root = document) {
  for (const el of root.querySelectorAll("[data-i18n]")) {
    const text = translate(el.dataset.i18n);
    if (el.textContent !== text) el.textContent = text;
  }
  for (const el of root.querySelectorAll("[data-i18n-aria]")) {
    el.setAttribute("aria-label", translate(el.dataset.i18nAria));
  }
}
