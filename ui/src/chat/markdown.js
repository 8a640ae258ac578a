// The answer's small Markdown subset: bullet lists, paragraphs with line breaks, `code` and
// **strong**. Everything is escaped first, so a tag in an answer shows as its characters.
import { escapeHtml } from "../core/util.js";

// A bullet's marker, tried only where a line begins: without the JIT, a pattern anchored with ^
// is still tried at every place of the line, which on a line of a megabyte took some 50 ms.
const BULLET_HEAD = /\s*[-•]\s+/y;

// One pass from the left, so whichever of a code span and a strong pair opens first wins: what
// is inside a code span shows as typed (asterisks and all), and a strong pair may hold code.
const SPAN = /`([^`]+)`|\*\*([^*]+)\*\*/g;
const CODE = /`([^`]+)`/g;

export function inline(text) {
  return escapeHtml(text).replace(SPAN, (_, code, strong) =>
    code !== undefined ? `<code>${code}</code>` : `<strong>${strong.replace(CODE, "<code>$1</code>")}</strong>`,
  );
}

// A very long line is drawn as runs of about RUN_CHARS characters, each an inline block that
// wraps on its own: WebKit lays out a paragraph's text whole whenever any of it changes, so a line
// written piece by piece would cost the square of its length, while a run that is finished is never
// laid out again. A run ends after the first space from RUN_CHARS characters on where no code span
// or strong pair is left open, so its markup is its own text's; past RUN_MAX characters without
// such a place, after its last space, or at RUN_MAX in a text without spaces. Where a run ends
// depends only on the text before the cut, so a line being written is cut where the whole line is.
// The space a run ends at stands between the runs, not in either: at the end of an inline block
// the engines drop it from a copied selection, between them it is copied as the line's own. Runs
// cut where there is no space are parted by a <wbr>: inline blocks side by side with no place to
// break between them (word-break: keep-all) are laid out as one unbreakable word, at a cost that
// grows with the square of the line again.
export const RUN_CHARS = 2000;
export const RUN_MAX = 3000;
const SPACE = /[ \t]/;

// Where the run of text that begins at `from` ends, or -1 while text does not yet tell.
export function runEnd(text, from) {
  const min = from + RUN_CHARS;
  if (text.length < min) return -1;
  const upto = Math.min(text.length, from + RUN_MAX);
  const part = text.slice(from, upto);
  // A cut may not fall inside a span, nor after a mark that is not in one: what follows could
  // pair with it.
  let open = part.length;
  const inside = [];
  let at = 0;
  for (const m of part.matchAll(SPAN)) {
    const stray = part.slice(at, m.index).search(/[`*]/);
    if (stray !== -1) {
      open = at + stray;
      break;
    }
    inside.push([m.index, m.index + m[0].length]);
    at = m.index + m[0].length;
  }
  if (open === part.length) {
    const stray = part.slice(at).search(/[`*]/);
    if (stray !== -1) open = at + stray;
  }
  let span = 0;
  for (let p = RUN_CHARS; p <= Math.min(open, part.length); p++) {
    while (span < inside.length && inside[span][1] <= p) span++;
    if (SPACE.test(part[p - 1]) && !(span < inside.length && inside[span][0] < p)) return from + p;
  }
  if (upto < from + RUN_MAX) return -1;
  for (let p = RUN_MAX; p >= RUN_CHARS; p--) if (SPACE.test(part[p - 1])) return from + p;
  // A pair of UTF-16 units is one character: it is never cut.
  const unit = part.charCodeAt(RUN_MAX - 1);
  return from + (unit >= 0xd800 && unit <= 0xdbff ? RUN_MAX - 1 : RUN_MAX);
}

// Where the runs of a whole line begin, after the first: none for a line drawn in one piece.
export function runStarts(text) {
  const starts = [];
  for (let end = runEnd(text, 0); end !== -1 && end < text.length; end = runEnd(text, end)) starts.push(end);
  return starts;
}

// The space between a run that ends at `end` and the next: the cut's own, or none (a <wbr>).
export function runSpace(text, end) {
  return SPACE.test(text[end - 1]) ? text[end - 1] : "";
}

// The markup of one line's text: inline, or in runs when it is very long.
export function inlineLine(text) {
  const starts = runStarts(text);
  if (!starts.length) return inline(text);
  return [0, ...starts].map((s, i) => {
    const end = starts[i] ?? text.length;
    const space = i < starts.length ? runSpace(text, end) : "";
    return `<span class="run">${inline(text.slice(s, end - space.length))}</span>${i < starts.length ? space || "<wbr>" : ""}`;
  }).join("");
}

// The item of a bullet line, or null for any other line.
export function bulletItem(line) {
  BULLET_HEAD.lastIndex = 0;
  if (!BULLET_HEAD.test(line)) return null;
  const item = line.slice(BULLET_HEAD.lastIndex);
  // A line terminator other than the line feed ends no line here, but no item holds one either.
  return item.includes("\r") || item.includes("\u2028") || item.includes("\u2029") ? null : item;
}

export function renderMarkdownLite(text) {
  const out = [];
  let list = [];
  let para = [];
  const closeList = () => {
    if (list.length) out.push(`<ul>${list.map((item) => `<li>${inlineLine(item)}</li>`).join("")}</ul>`);
    list = [];
  };
  const closePara = () => {
    if (para.length) out.push(`<p>${para.map(inlineLine).join("<br>")}</p>`);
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
