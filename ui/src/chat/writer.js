// Draws a growing answer into its element with the markup renderMarkdownLite gives for the same
// text, touching only what changed: each complete line is drawn once, into the block it belongs
// to, and a step draws again only the line still being written. A step thus costs what it adds,
// not what is already on screen, and a finished answer ends with the same markup as drawing its
// whole text at once. The element is hidden while it holds nothing: an `:empty` rule would do the
// same, but WebKit restyles and lays out the whole answer again for every child it gains.
//
// A writer far behind the text can leap: the lines it skips are left in a gap, marked in the
// element by an empty comment, and filled in above the mark a piece at a time later, so that the
// end of a long answer shows without waiting for the engine to lay out everything before it.
import { bulletItem, inline } from "./markdown.js";
import { prefersReducedMotion } from "../core/util.js";

// The end mark's blink: shown, half, gone, half, a quarter of a second each.
const BLINK = ["1", "0.5", "0", "0.5"];
const BLINK_MS = 250;

export class AnswerWriter {
  #el;
  #done = 0; // characters of complete lines drawn for good, or left in a gap
  #committed = ""; // those characters
  // Where complete lines go: the open paragraph or list ({ kind, el } or null), and how a new
  // block is put in place.
  #main = { block: null, put: (el) => this.#el.append(el) };
  #draft = []; // the nodes drawn for the line still being written
  #gaps = []; // lines left for fill, oldest first: { text, at, block, mark }
  #caret = null; // the blinking mark at the end of the text while it is being written
  #blink = 0;

  constructor(element) {
    this.#el = element;
    this.#el.hidden = true;
  }

  // Shows the first `upto` characters of text. A text that no longer begins with what was drawn
  // for good (the answer began again) is drawn afresh.
  show(text, upto = text.length) {
    if (upto < this.#done || !text.startsWith(this.#committed)) this.#reset();
    this.#dropDraft();
    let start = this.#done;
    for (let end = text.indexOf("\n", start); end !== -1 && end < upto; end = text.indexOf("\n", start)) {
      this.#line(text.slice(start, end), false);
      start = end + 1;
    }
    this.#commit(text, start);
    this.#line(text.slice(start, upto), true);
    this.#hideIfEmpty();
    this.#placeCaret();
  }

  // Leaves the complete lines from what is drawn up to the start of the last block that begins at
  // least `keep` characters before the end of text for fill, and returns where show goes on from:
  // where nothing is left behind, what is drawn now.
  leap(text, keep) {
    if (text.length - keep <= this.#done || !text.startsWith(this.#committed)) return this.#done;
    // A block starts after a blank line; cutting only there keeps every block whole on one side.
    const blank = text.lastIndexOf("\n\n", text.length - keep);
    if (blank === -1 || blank + 2 <= this.#done) return this.#done;
    const cut = blank + 2;
    this.#dropDraft();
    const mark = document.createComment("");
    this.#el.append(mark);
    this.#gaps.push({ text: text.slice(this.#done, cut), at: 0, block: this.#main.block, mark });
    this.#main.block = null;
    this.#commit(text, cut);
    return cut;
  }

  // Whether lines are still left for fill.
  get filling() {
    return this.#gaps.length > 0;
  }

  // The first element drawn below the oldest gap, or null: what stays put on screen while it fills.
  get belowGap() {
    return this.#gaps[0]?.mark.nextElementSibling ?? null;
  }

  // Draws about `chars` characters (whole lines) of what leap left, oldest first.
  fill(chars) {
    let budget = chars;
    while (budget > 0 && this.#gaps.length) {
      const gap = this.#gaps[0];
      const blocks = document.createDocumentFragment();
      const into = { block: gap.block, put: (el) => blocks.append(el) };
      let start = gap.at;
      for (let end = gap.text.indexOf("\n", start); end !== -1 && start - gap.at < budget; end = gap.text.indexOf("\n", start)) {
        this.#line(gap.text.slice(start, end), false, into);
        start = end + 1;
      }
      budget -= start - gap.at;
      gap.at = start;
      gap.block = into.block;
      gap.mark.before(blocks);
      if (gap.at === gap.text.length) {
        gap.mark.remove();
        this.#gaps.shift();
      }
    }
    this.#hideIfEmpty();
  }

  // Shows or takes away the blinking mark at the end of the text. It is one element, moved to the
  // end after each step and blinked by a timer: a CSS animation starts afresh on every block the
  // mark lands on, and WebKit keeps part of every animation it has started.
  caret(on) {
    if (!on) {
      clearInterval(this.#blink);
      this.#blink = 0;
      this.#caret?.remove();
      this.#caret = null;
      return;
    }
    if (!this.#caret) {
      this.#caret = document.createElement("span");
      this.#caret.className = "caret";
      if (!prefersReducedMotion()) {
        let phase = 0;
        this.#blink = setInterval(() => {
          // A view dropped while it was writing takes its timer with it.
          if (!this.#el.isConnected) return this.caret(false);
          phase = (phase + 1) % BLINK.length;
          this.#caret.style.opacity = BLINK[phase];
        }, BLINK_MS);
      }
    }
    this.#placeCaret();
  }

  #placeCaret() {
    if (!this.#caret) return;
    let last = this.#el.lastElementChild;
    if (last?.tagName === "UL") last = last.lastElementChild;
    if (!last) this.#caret.remove();
    else if (last.lastChild !== this.#caret) last.append(this.#caret);
  }

  #hideIfEmpty() {
    // A gap's mark alone is nothing to show.
    const empty = !this.#el.firstElementChild;
    if (this.#el.hidden !== empty) this.#el.hidden = empty;
  }

  #dropDraft() {
    for (const node of this.#draft) node.remove();
    this.#draft = [];
  }

  #commit(text, upto) {
    if (upto === this.#done) return;
    this.#done = upto;
    this.#committed = text.slice(0, upto);
  }

  #reset() {
    this.#el.replaceChildren();
    this.#done = 0;
    this.#committed = "";
    this.#main.block = null;
    this.#draft = [];
    this.#gaps = [];
  }

  // One line, as renderMarkdownLite groups it: a bullet joins the open list, a text line the open
  // paragraph (after a line break), a blank line closes both. A draft line opens nothing for the
  // lines after it: it is taken away before the next step.
  #line(line, draft, into = this.#main) {
    const item = bulletItem(line);
    if (item === null && line.trim() === "") {
      if (!draft) into.block = null;
      return;
    }
    const kind = item === null ? "p" : "ul";
    const html = item === null ? inline(line) : `<li>${inline(item)}</li>`;
    if (into.block?.kind === kind) {
      this.#append(into.block.el, kind === "p" ? `<br>${html}` : html, draft);
      return;
    }
    const el = document.createElement(kind);
    el.innerHTML = html;
    into.put(el);
    if (draft) this.#draft.push(el);
    else into.block = { kind, el };
  }

  #append(parent, html, draft) {
    const before = parent.lastChild;
    parent.insertAdjacentHTML("beforeend", html);
    if (!draft) return;
    for (let n = before ? before.nextSibling : parent.firstChild; n; n = n.nextSibling) this.#draft.push(n);
  }
}
