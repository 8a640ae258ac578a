// Small helpers every part of the page shares.

const htmlEscapes = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };

// Markup is built from string templates; every inserted text goes through here.
export function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => htmlEscapes[c]);
}

export function prefersReducedMotion() {
  return globalThis.matchMedia?.("(prefers-reduced-motion: reduce)").matches ?? false;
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
