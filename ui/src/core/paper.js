// The paper-sheet icon of a file: the flying file of a drop and the file card show it.
import { escapeHtml } from "./util.js";

// The part after the last ".", at most four characters, upper-cased; "FILE" without a dot.
export function paperExt(name) {
  const text = String(name ?? "");
  const dot = text.lastIndexOf(".");
  if (dot < 0) return "FILE";
  return text.slice(dot + 1).slice(0, 4).toUpperCase();
}

export function paperIcon(name) {
  return `<span class="paper" aria-hidden="true"><span class="ext mono">${escapeHtml(paperExt(name))}</span></span>`;
}
