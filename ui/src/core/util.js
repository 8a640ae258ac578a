// Small helpers every part of the page shares.

const htmlEscapes = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };

// Markup is built from string templates; every inserted text goes through here.
export function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => htmlEscapes[c]);
}

export function prefersReducedMotion() {
  return globalThis.matchMedia?.("(prefers-reduced-motion: reduce)").matches ?? false;
}

// One script animation per element, started again for each move: WebKitGTK keeps part of every
// animation a script has made for as long as the page lives. For elements the page keeps, and
// moves CSS cannot say (a middle frame under one easing over the whole move).
const played = new WeakMap();

export function replay(el, keyframes, { duration, delay = 0, easing = "linear", fill = "none" }) {
  let anim = played.get(el);
  if (anim) {
    anim.effect.setKeyframes(keyframes);
    anim.effect.updateTiming({ duration, delay, easing, fill });
  } else {
    anim = new Animation(new KeyframeEffect(el, keyframes, { duration, delay, easing, fill }), document.timeline);
    played.set(el, anim);
  }
  anim.currentTime = 0;
  anim.play();
  return anim;
}

// Writing the same text again would still cost a layout and restart screen-reader announcements.
export function setText(el, text) {
  if (el && el.textContent !== text) el.textContent = text;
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
