// File drags over the island: the drop view, the eat animation and the hand-over of a dropped file
// to the folded island's file card.
import { S, marks, isle } from "./core/state.js";
import { els } from "./core/dom.js";
import { bus } from "./core/bus.js";
import { pageLog } from "./core/bridge.js";
import { prefersReducedMotion } from "./core/util.js";
import { scheduleAutoHide, cancelAutoHide } from "./core/coupling.js";
import { setView } from "./core/view.js";
import { createDropFlow } from "./drop/flow.js";
import { eatAnimation } from "./drop/fly.js";

const flow = createDropFlow({
  state: S,
  setView,
  openWide: (wide, animate) => marks.big?.setOpenWide(wide, animate),
  cancelAutoHide,
  scheduleAutoHide,
  reducedMotion: prefersReducedMotion,
  animate: (name, x, y) => (marks.big ? eatAnimation(name, x, y, marks.big, els.bigMark) : undefined),
  // The file waits as a card of the folded island; the question is asked from there.
  handOver: (name, path) => isle.controller.file(name, path),
  pixelRatio: () => globalThis.devicePixelRatio || 1,
  log: pageLog,
});

export const { enterDropView, leaveDropView, eatFile, onFileDrag } = flow;

export function installDrop() {
  bus.on("filedrag", (on) => flow.onDragFlag(on === true));
  bus.on("filedrop", (e) => flow.onFileDrag(e?.kind, e?.paths, e?.x, e?.y));
  bus.on("drop:eat", ({ name, path, x, y }) => flow.eatFile(name, path, x, y));
  bus.on("view:change", ({ next }) => flow.onViewChange(next));
}
