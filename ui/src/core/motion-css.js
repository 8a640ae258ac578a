// Moves as CSS animations. WebKitGTK keeps part of every animation a script makes (about 0.17 MiB,
// even once it is cancelled, as long as the page lives) and does not do so for the animations of
// the style sheet, so the page's moves are keyframes in CSS that a script only starts.

const bezierAt = (a, b, s) => 3 * a * (1 - s) * (1 - s) * s + 3 * b * (1 - s) * s * s + s * s * s;
const lerp = (a, b, s) => a + (b - a) * s;

// The parameter at which a rising Bezier coordinate first reaches v.
function parameterOf(a, b, v) {
  let lo = 0;
  let hi = 1;
  for (let i = 0; i < 50; i++) {
    const mid = (lo + hi) / 2;
    if (bezierAt(a, b, mid) < v) lo = mid;
    else hi = mid;
  }
  return (lo + hi) / 2;
}

// De Casteljau: the two halves of a cubic Bezier coordinate [p0, p1, p2, p3] split at parameter s.
function split(p, s) {
  const [a, b, c] = [lerp(p[0], p[1], s), lerp(p[1], p[2], s), lerp(p[2], p[3], s)];
  const [d, e] = [lerp(a, b, s), lerp(b, c, s)];
  const f = lerp(d, e, s);
  return [[p[0], a, d, f], [f, e, c, p[3]]];
}

const round = (v) => String(Math.round(v * 1e5) / 1e5);

// The @keyframes rule of a move whose frames sit at `offset`s of the progress one cubic-bezier
// easing [x1, y1, x2, y2] (a rising one) gives over the whole move, as a script animation with that
// easing puts them. A CSS easing runs from one keyframe to the next, so each frame is moved to the
// time the curve reaches its offset and each stretch gets the piece of the curve between them: a
// piece of a cubic Bezier is a cubic Bezier, so the move is the same. (A sampled linear() easing
// would do too, but WebKitGTK then kept some 50 KiB of every such move whose keyframes read custom
// properties.) frames: [{ offset, css }] from offset 0 to 1, every frame naming the same properties.
export function easedKeyframes(name, [x1, y1, x2, y2], frames) {
  let xs = [0, x1, x2, 1];
  let ys = [0, y1, y2, 1];
  let from = 0;
  const stretches = [];
  for (const f of frames.slice(1, -1)) {
    const s = parameterOf(y1, y2, f.offset);
    const [xa, xb] = split(xs, (s - from) / (1 - from));
    const [ya, yb] = split(ys, (s - from) / (1 - from));
    stretches.push([xa, ya]);
    [xs, ys, from] = [xb, yb, s];
  }
  stretches.push([xs, ys]);
  const body = frames.map((f, i) => {
    if (i === frames.length - 1) return `100% { ${f.css}; }`;
    const [x, y] = stretches[i];
    const nx = (v) => (v - x[0]) / (x[3] - x[0]);
    const ny = (v) => (v - y[0]) / (y[3] - y[0]);
    const easing = `cubic-bezier(${[nx(x[1]), ny(y[1]), nx(x[2]), ny(y[2])].map(round).join(", ")})`;
    return `${round(x[0] * 100)}% { ${f.css}; animation-timing-function: ${easing}; }`;
  });
  return `@keyframes ${name} { ${body.join(" ")} }`;
}

const pending = [];
let sheet = null;

// Rules made from curves when a module loads, put beside the style sheet's own before the first
// move plays (a module may load where there is no document, as under the unit tests).
export function addKeyframes(...rules) {
  pending.push(...rules);
}

function installKeyframes() {
  if (!pending.length) return;
  if (!sheet) {
    sheet = document.createElement("style");
    sheet.dataset.motion = "";
    document.head.append(sheet);
  }
  sheet.textContent += `${pending.splice(0).join("\n")}\n`;
}

const defined = new Map();

// A rule for a move whose frames are known only when it starts (the shape of the card moving), put
// in place of the last one of that name. Its numbers are written in rather than read from custom
// properties: WebKitGTK kept more of each move whose keyframes read them.
export function setKeyframes(name, rule) {
  let el = defined.get(name);
  if (!el) {
    el = document.createElement("style");
    el.dataset.motion = name;
    document.head.append(el);
    defined.set(name, el);
  }
  if (el.textContent !== rule) el.textContent = rule;
  return name;
}

// The items of a computed list property, split at the commas outside brackets.
function items(list) {
  const out = [];
  let depth = 0;
  let from = 0;
  for (let i = 0; i < list.length; i++) {
    if (list[i] === "(") depth++;
    else if (list[i] === ")") depth--;
    else if (list[i] === "," && depth === 0) {
      out.push(list.slice(from, i).trim());
      from = i + 1;
    }
  }
  out.push(list.slice(from).trim());
  return out;
}

// The animations the style sheet gives an element, as one `animation` value, so that a move added
// beside them does not stop them (a lyrics card widening, a breathing glow).
function ownAnimations(el) {
  const cs = getComputedStyle(el);
  if (cs.animationName === "none") return "";
  const names = items(cs.animationName);
  const longhands = [cs.animationDuration, cs.animationTimingFunction, cs.animationDelay, cs.animationIterationCount,
    cs.animationDirection, cs.animationFillMode].map(items);
  return names.map((name, i) => [name, ...longhands.map((l) => l[i % l.length])].join(" ")).join(", ");
}

// Plays the CSS animation `name` on an element, from its start, beside the element's own, with what
// a script animation would give: `finished` (settled when it ends, rejected when cancelled) and
// `cancel()`, which drops it and any end state it holds. vars: custom properties its keyframes
// read, set on the element first (null removes one).
export function playCss(el, name, ms, { delay = 0, easing = "linear", fill = "none", vars = {} } = {}) {
  installKeyframes();
  for (const [k, v] of Object.entries(vars)) {
    if (v == null) el.style.removeProperty(k);
    else el.style.setProperty(k, v);
  }
  el.style.removeProperty("animation");
  // Reading the style without this one ends it, so the same name set again starts afresh.
  const own = ownAnimations(el);
  let cancel;
  const finished = new Promise((resolve, reject) => {
    const ended = (event) => {
      if (event.target !== el || event.animationName !== name) return;
      el.removeEventListener("animationend", ended);
      resolve();
    };
    el.addEventListener("animationend", ended);
    cancel = () => {
      el.removeEventListener("animationend", ended);
      if (items(el.style.animationName).includes(name)) el.style.animation = own;
      reject(new DOMException("cancelled", "AbortError"));
    };
  });
  finished.catch(() => {});
  // Last, so that it wins over the element's own on what both move, as a script's animation would.
  el.style.animation = [own, `${name} ${ms}ms ${easing} ${delay}ms 1 normal ${fill}`].filter(Boolean).join(", ");
  return { finished, cancel };
}
