// Small helpers every part of the page shares.

const htmlEscapes = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };

// Markup is built from string templates; every inserted text goes through here.
export function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => htmlEscapes[c]);
}

export function prefersReducedMotion() {
  return globalThis.matchMedia?.("(prefers-reduced-motion: reduce)").matches ?? false;
}

// WebKitGTK keeps every step typed into a text box for undo, in both of its processes, as long as
// the page lives: about 1 KiB a key, with the nodes typed into, and no call that drops them. A
// frame whose document goes makes it drop them all; once a question has gone, nothing of it is
// left to undo. One hidden frame is given a new document each time: a frame put in and taken out
// again left its navigation in the app process for good (some 4.5 KiB a question). The document
// is the app's own empty file (the app lets no about: document load in any frame), and the frame
// is sandboxed so that nothing in it can run script.
// It also keeps a record of every key and click for the page's whole life (some 170 bytes a key
// in the app process), which it drops when the page asks for a window in the user's own key or
// click: called from the Enter or the click that sends, the page asks for one, and the app,
// which never opens windows, refuses it.
let typingFrame = null;
let typingForgets = 0;
export function forgetTyping() {
  typingForgets += 1;
  if (globalThis.webkit?.messageHandlers) globalThis.open("about:blank", "_blank", "noopener");
  const blank = `/blank.html?${typingForgets}`;
  if (typingFrame?.isConnected) {
    typingFrame.src = blank;
    return;
  }
  typingFrame = document.createElement("iframe");
  typingFrame.hidden = true;
  typingFrame.setAttribute("sandbox", "");
  typingFrame.src = blank;
  document.body.append(typingFrame);
}

// Writing the same text again would still cost a layout and restart screen-reader announcements.
export function setText(el, text) {
  if (el && el.textContent !== text) el.textContent = text;
}

// The next step of a move the page draws itself (the typing, a scrambled reveal, the iris), `ms`
// from now on the clock, handed the time it runs at; cancelled with clearTimeout. Not
// requestAnimationFrame: in the app, each answer typed by frames the engine was asked for left
// the web process some 0.45 MiB bigger for good, the same steps on a timer some 75 KiB (150
// answers, island open). Each move reads the clock itself, so a late step draws further, not later.
export function clockFrame(fn, ms) {
  return setTimeout(() => fn(performance.now()), ms);
}

// One handle per timer: starting it again cancels the pending one.
export function makeTimer() {
  let handle = null;
  return {
    start(ms, fn) {
      clearTimeout(handle);
      handle = setTimeout(() => {
        handle = null;
        fn();
      }, ms);
    },
    cancel() {
      clearTimeout(handle);
      handle = null;
    },
    get pending() {
      return handle !== null;
    },
  };
}

// An input method's Enter confirms the composition; it never sends. WebKit reports some of those
// key presses with keyCode 229 and isComposing false.
export function composing(e) {
  return e.isComposing || e.keyCode === 229;
}

// A command's failure as the user reads it: the back end's text, or an exception's message,
// without the "Error:" a thrown error puts in front.
export function failureText(e) {
  const text = typeof e === "string" ? e : String(e?.message ?? e ?? "");
  return text.replace(/^\s*Error:\s*/, "");
}
