// One document-wide click handler: the nearest element carrying an action attribute decides, its
// attributes tested in this order. The owner of each attribute listens for "click:<attribute>"
// with the attribute's value.
import { bus } from "./bus.js";

export const clickAttributes = [
  "data-rem-add", "data-rem-off", "data-todo", "data-todo-del", "data-feat", "data-open",
  "data-continue", "data-theme", "data-lang", "data-toggle", "data-conn", "data-rescan", "data-link",
];

const actionSelector = clickAttributes.map((attr) => `[${attr}]`).join(",");

// The walk stops below the body: the root element carries the theme attribute, and reaching it
// would turn every click into a theme change that redraws the settings pane under the cursor.
export function findActionTarget(start, stopAt) {
  for (let n = start; n && n !== stopAt && n.nodeType === 1; n = n.parentElement) {
    if (n.matches(actionSelector)) return n;
  }
  return null;
}

export function installClickRouter(doc, stopAt) {
  doc.addEventListener("click", (e) => {
    const target = findActionTarget(e.target, stopAt);
    if (!target) return;
    for (const attr of clickAttributes) {
      const value = target.getAttribute(attr);
      if (value) {
        bus.emit("click:" + attr, value);
        return;
      }
    }
  });
}
