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
import { bulletItem, inline, inlineLine, runEnd, runSpace } from "./markdown.js";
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
  // The line still being written, drawn so that a step adds to it rather than drawing it again:
  // { start, kind, content, drawn, line, after, first, fresh, tail, run, runAt } (see #openDraft), or
  // null.
  #draft = null;
  #gaps = []; // lines left for fill, oldest first: { text, at, block, mark }
  #caret = null; // the blinking mark at the end of the text while it is being written
  #blink = 0;
  #blinkFrom = 0; // when the mark began to blink: its phase is read from the clock
  #drewAt = -Infinity; // when show last drew

  constructor(element) {
    this.#el = element;
    this.#el.hidden = true;
  }

  // Shows the first `upto` characters of text. A text that no longer begins with what was drawn
  // for good (the answer began again) is drawn afresh.
  show(text, upto = text.length) {
    if (upto < this.#done || !text.startsWith(this.#committed)) this.#reset();
    let start = this.#done;
    for (let end = text.indexOf("\n", start); end !== -1 && end < upto; end = text.indexOf("\n", start)) {
      // The line written so far is finished where it stands when it is drawn the same whole.
      if (!this.#drawDraft(text.slice(start, end), start, true)) this.#line(text.slice(start, end));
      start = end + 1;
    }
    this.#commit(text, start);
    this.#drawDraft(text.slice(start, upto), start, false);
    this.#hideIfEmpty();
    this.#placeCaret();
    this.#drewAt = performance.now();
    this.#blinkTo(this.#drewAt);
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
        this.#line(gap.text.slice(start, end), into);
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
  // mark lands on, and WebKit keeps part of every animation it has started. While the text is
  // being typed, the mark takes its blink's next look in the typing's own steps rather than at its
  // timer: each change of the page is a frame of the whole web view in the app, and a blink out of
  // step with the typing added four frames a second to it. Its timer blinks it while nothing is
  // typed.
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
        this.#blinkFrom = performance.now();
        this.#blink = setInterval(() => {
          // A view dropped while it was writing takes its timer with it.
          if (!this.#el.isConnected) return this.caret(false);
          const now = performance.now();
          // The typing steps many times a blink: its next step shows the mark's new look.
          if (now - this.#drewAt < BLINK_MS) return;
          this.#blinkTo(now);
        }, BLINK_MS);
      }
    }
    this.#placeCaret();
  }

  // Gives the mark its blink's look at `now`.
  #blinkTo(now) {
    if (!this.#caret || !this.#blink) return;
    const look = BLINK[Math.floor((now - this.#blinkFrom) / BLINK_MS) % BLINK.length];
    if (this.#caret.style.opacity !== look) this.#caret.style.opacity = look;
  }

  #placeCaret() {
    if (!this.#caret) return;
    let last = this.#el.lastElementChild;
    if (last?.tagName === "UL") last = last.lastElementChild;
    // In a long line, the end is in its last run: after that run, the mark would wrap to a line of
    // its own.
    const end = last?.lastChild === this.#caret ? this.#caret.previousSibling : last?.lastChild;
    if (end?.className === "run") last = end;
    if (!last) this.#caret.remove();
    else if (last.lastChild !== this.#caret) last.append(this.#caret);
  }

  #hideIfEmpty() {
    // A gap's mark alone is nothing to show.
    const empty = !this.#el.firstElementChild;
    if (this.#el.hidden !== empty) this.#el.hidden = empty;
  }

  #dropDraft() {
    // The line is the last thing drawn: it goes with everything after its first node.
    for (let node = this.#draft?.first; node;) {
      const next = node.nextSibling;
      node.remove();
      node = next;
    }
    this.#draft = null;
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
    this.#draft = null;
    this.#gaps = [];
  }

  // One complete line, as renderMarkdownLite groups it: a bullet joins the open list, a text line
  // the open paragraph (after a line break), a blank line closes both.
  #line(line, into = this.#main) {
    const item = bulletItem(line);
    if (item === null && line.trim() === "") {
      into.block = null;
      return;
    }
    const kind = item === null ? "p" : "ul";
    const html = item === null ? inlineLine(line) : `<li>${inlineLine(item)}</li>`;
    if (into.block?.kind === kind) {
      into.block.el.insertAdjacentHTML("beforeend", kind === "p" ? `<br>${html}` : html);
      return;
    }
    const el = document.createElement(kind);
    el.innerHTML = html;
    into.put(el);
    into.block = { kind, el };
  }

  // Draws the line that begins at `start` as far as it has come, adding to what an earlier step
  // drew of it. Its text is drawn in chunks that are each drawn for good: a chunk ends only where
  // nothing the line goes on with can pair with a mark inside it (a backtick or asterisks still
  // open), so the chunks' markup is the line's own. Only the rest after the last chunk is drawn
  // again at each step. A very long line goes into runs as renderMarkdownLite cuts it (runEnd): a
  // run once ended is left alone, and the engine lays out only the run being written.
  //
  // final: the line is complete; it is then taken into the open block as #line would, and false
  // returned (nothing drawn) when what was drawn of it cannot be kept.
  #drawDraft(line, start, final) {
    const item = bulletItem(line);
    const kind = item === null ? "p" : "ul";
    const content = item ?? line;
    let draft = this.#draft;
    if (draft && (draft.start !== start || draft.kind !== kind || !content.startsWith(draft.content))) {
      this.#dropDraft();
      draft = null;
    }
    if (!draft) {
      if (final || (item === null && line.trim() === "")) return false;
      draft = this.#openDraft(start, kind);
    }
    for (const node of draft.tail) node.remove();
    draft.tail = [];
    for (let end = runEnd(content, draft.runAt); end !== -1 && end < content.length; end = runEnd(content, draft.runAt)) {
      const space = runSpace(content, end);
      this.#endRun(draft, content.slice(draft.runAt, end), space);
      // The line's first run is drawn straight into its place until the line proves long.
      if (!draft.run) draft.line.append(this.#newRun(this.#lineNodes(draft)));
      draft.line.append(space || document.createElement("wbr"));
      draft.run = draft.line.appendChild(this.#newRun([]));
      draft.runAt = end;
      draft.drawn = "";
    }
    let rest = content.slice(draft.content.length);
    if (final) {
      if (!draft.run && draft.drawn + inline(rest) !== inline(content)) {
        this.#dropDraft();
        return false;
      }
      this.#endRun(draft, content.slice(draft.runAt), "");
      this.#draft = null;
      if (draft.fresh) this.#main.block = { kind, el: draft.fresh };
      return true;
    }
    if (rest.length >= CHUNK_MIN) {
      const end = closedEnd(rest);
      if (end > 0) {
        const html = inline(rest.slice(0, end));
        this.#add(draft, html);
        draft.drawn += html;
        draft.content += rest.slice(0, end);
        rest = rest.slice(end);
      }
    }
    // What is drawn of the line, as a part of the line's own text rather than the pieces it was
    // joined from: the next step's check that the line still begins with it then compares two
    // texts, where a joined text is copied whole first (some 9 ms a step at a megabyte).
    draft.content = content.slice(0, draft.content.length);
    draft.tail = this.#add(draft, inline(rest));
    return true;
  }

  // Draws the rest of the run being written, whose whole text is `text`, for good, all but the
  // space that goes between it and the next run; a run whose chunks drew other markup than its
  // text gives, or drew that space, is drawn again whole.
  #endRun(draft, text, space) {
    const body = text.slice(0, text.length - space.length);
    const kept = draft.content.length - draft.runAt;
    const html = kept <= body.length ? inline(body.slice(kept)) : null;
    const whole = inline(body);
    if (html !== null && draft.drawn + html === whole) this.#add(draft, html);
    else if (draft.run) draft.run.innerHTML = whole;
    else {
      for (const node of this.#lineNodes(draft)) node.remove();
      this.#add(draft, whole);
    }
    draft.content += text.slice(kept);
  }

  #newRun(nodes) {
    const run = document.createElement("span");
    run.className = "run";
    run.append(...nodes);
    return run;
  }

  // What is drawn of the draft line: after its line break in an open paragraph, else all its place.
  #lineNodes(draft) {
    const nodes = [];
    for (let n = draft.after ? draft.after.nextSibling : draft.line.firstChild; n; n = n.nextSibling) nodes.push(n);
    return nodes;
  }

  // A draft line's place (line): after a line break in the open paragraph, as an item of the open
  // list, or in a block of its own (fresh), which the line opens for the lines after it once
  // complete. Its text goes into its place, or once it proves long into the run being written.
  #openDraft(start, kind) {
    const open = this.#main.block?.kind === kind ? this.#main.block.el : null;
    const draft = {
      start, kind, content: "", drawn: "", line: null, after: null, first: null, fresh: null, tail: [], run: null, runAt: 0,
    };
    if (!open) {
      draft.fresh = document.createElement(kind);
      this.#main.put(draft.fresh);
      draft.first = draft.fresh;
    }
    if (kind === "ul") {
      draft.line = document.createElement("li");
      (open ?? draft.fresh).append(draft.line);
      draft.first ??= draft.line;
    } else if (open) {
      draft.line = open;
      [draft.after] = this.#add(draft, "<br>");
      draft.first = draft.after;
    } else {
      draft.line = draft.fresh;
    }
    this.#draft = draft;
    return draft;
  }

  // Appends markup to the draft line's place and returns the nodes it made.
  #add(draft, html) {
    const parent = draft.run ?? draft.line;
    const before = parent.lastChild;
    parent.insertAdjacentHTML("beforeend", html);
    const added = [];
    for (let n = before ? before.nextSibling : parent.firstChild; n; n = n.nextSibling) added.push(n);
    return added;
  }
}

// What a draft line's chunk must be drawn the same before: whatever follows it could begin with
// one of these and close a pair opened in the chunk.
const CLOSERS = ["`", "a`", "**", "a**", "*a**", "`a`**"];
// A draft line's rest shorter than this is drawn again at each step rather than cut.
const CHUNK_MIN = 256;

function closed(text) {
  const own = inline(text);
  return CLOSERS.every((after) => inline(text + after) === own + inline(after));
}

// The length of the longest start of text that is drawn the same whatever follows it (0 for
// none found): all of it, or up to a mark that may still be paired, or up to the first mark.
function closedEnd(text) {
  const cuts = [text.length];
  const last = Math.max(text.lastIndexOf("`"), text.lastIndexOf("*"));
  if (last > 0) cuts.push(last);
  const first = text.search(/[`*]/);
  if (first > 0 && first < last) cuts.push(first);
  for (let end of cuts) {
    while (end > 0 && text[end - 1] === "*") end -= 1;
    // A pair of UTF-16 units is one character: it is never cut.
    const unit = text.charCodeAt(end - 1);
    if (unit >= 0xd800 && unit <= 0xdbff) end -= 1;
    if (end > 0 && closed(text.slice(0, end))) return end;
  }
  return 0;
}
