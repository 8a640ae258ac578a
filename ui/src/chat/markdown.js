// The answer's small Markdown subset: bullet lists, paragraphs with line breaks, `code` and
// **strong**. Everything is escaped first, so a tag in an answer shows as its characters.
import { escapeHtml } from "../core/util.js";

const BULLET = /^\s*[-•]\s+(.*)$/;

// One pass from the left, so whichever of a code span and a strong pair opens first wins: what
// is inside a code span shows as typed (asterisks and all), and a strong pair may hold code.
const SPAN = /`([^`]+)`|\*\*([^*]+)\*\*/g;
const CODE = /`([^`]+)`/g;

export function inline(text) {
  return escapeHtml(text).replace(SPAN, (_, code, strong) =>
    code !== undefined ? `<code>${code}</code>` : `<strong>${strong.replace(CODE, "<code>$1</code>")}</strong>`,
  );
}

// The item of a bullet line, or null for any other line.
export function bulletItem(line) {
  const bullet = BULLET.exec(line);
  return bullet ? bullet[1] : null;
}

export function renderMarkdownLite(text) {
  const out = [];
  let list = [];
  let para = [];
  const closeList = () => {
    if (list.length) out.push(`<ul>${list.map((item) => `<li>${inline(item)}</li>`).join("")}</ul>`);
    list = [];
  };
  const closePara = () => {
    if (para.length) out.push(`<p>${para.map(inline).join("<br>")}</p>`);
    para = [];
  };
  for (const line of String(text ?? "").split("\n")) {
    const bullet = bulletItem(line);
    if (bullet !== null) {
      closePara();
      list.push(bullet);
    } else if (line.trim() === "") {
      closeList();
      closePara();
    } else {
      closeList();
      para.push(line);
    }
  }
  closeList();
  closePara();
  return out.join("");
}
