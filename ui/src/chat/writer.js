// Draws a growing answer into its element with the markup renderMarkdownLite gives for the same
// text, touching only what changed: each complete line is drawn once, into the block it belongs
// to, and a step draws again only the line still being written. A step thus costs what it adds,
// not what is already on screen, and a finished answer ends with the same markup as drawing its
// whole text at once. The element is hidden while it holds nothing: an `:empty` rule would do the
// same, but WebKit restyles and lays out the whole answer again for every child it gains.
import { bulletItem, inline } from "./markdown.js";
import { prefersReducedMotion } from "../core/util.js";

// The end mark's blink: shown, half, gone, half, a quarter of a second each.
const BLINK = ["1", "0.5", "0", "0.5"];
const BLINK_MS = 250;

export class AnswerWriter {
  #el;
  #done = 0; // characters of complete lines drawn for good
  #committed = ""; // those characters
  #block = null; // the open paragraph or list: { kind, el }
  #draft = []; // the nodes drawn for the line still being written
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
    for (const node of this.#draft) node.remove();
    this.#draft = [];
    let start = this.#done;
    for (let end = text.indexOf("\n", start); end !== -1 && end < upto; end = text.indexOf("\n", start)) {
      this.#line(text.slice(start, end), false);
      start = end + 1;
    }
    if (start !== this.#done) {
      this.#done = start;
      this.#committed = text.slice(0, start);
    }
    this.#line(text.slice(start, upto), true);
    const empty = !this.#el.firstChild;
    if (this.#el.hidden !== empty) this.#el.hidden = empty;
    this.#placeCaret();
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

  #reset() {
    this.#el.replaceChildren();
    this.#done = 0;
    this.#committed = "";
    this.#block = null;
    this.#draft = [];
  }

  // One line, as renderMarkdownLite groups it: a bullet joins the open list, a text line the open
  // paragraph (after a line break), a blank line closes both. A draft line opens nothing for the
  // lines after it: it is taken away before the next step.
  #line(line, draft) {
    const item = bulletItem(line);
    if (item === null && line.trim() === "") {
      if (!draft) this.#block = null;
      return;
    }
    const kind = item === null ? "p" : "ul";
    const html = item === null ? inline(line) : `<li>${inline(item)}</li>`;
    if (this.#block?.kind === kind) {
      this.#append(this.#block.el, kind === "p" ? `<br>${html}` : html, draft);
      return;
    }
    const el = document.createElement(kind);
    el.innerHTML = html;
    this.#el.append(el);
    if (draft) this.#draft.push(el);
    else this.#block = { kind, el };
  }

  #append(parent, html, draft) {
    const before = parent.lastChild;
    parent.insertAdjacentHTML("beforeend", html);
    if (!draft) return;
    for (let n = before ? before.nextSibling : parent.firstChild; n; n = n.nextSibling) this.#draft.push(n);
  }
}
