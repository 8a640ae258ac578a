// The drop flow: a file dragged towards the island opens the drop view, a drop plays the eat
// animation and hands the file on, a drag that ends elsewhere leaves the view again. Drag news
// comes by three roads (the window layer's drag watcher, its drop catcher and the web view's own
// drag and drop), often twice for one drag, so every step here is harmless to repeat.
//
// Free of the DOM: the view machine, the big mark, the animation and the hand-over come in as
// operations, so the sequences are tested with fake timers.
import { makeTimer } from "../core/util.js";

export const DROP_EXIT_MS = 2500;
export const DRAG_FLAG_GRACE_MS = 700;
export const DRAG_LEAVE_GRACE_MS = 250;
export const DROP_LEAVE_TO_CAPSULE_MS = 800;

// The part after the last "\" or "/", or the whole path when nothing follows it.
export function dropFileName(path) {
  const text = String(path);
  const tail = text.slice(Math.max(text.lastIndexOf("\\"), text.lastIndexOf("/")) + 1);
  return tail || text;
}

// ops: state (view, dragging, eating, beforeDrop, inside), setView, openWide(wide, animate),
// cancelAutoHide, scheduleAutoHide(ms), reducedMotion(), animate(name, x, y) -> Promise,
// handOver(name, path), pixelRatio(), log(text).
export function createDropFlow(ops) {
  const S = ops.state;
  const dropExit = makeTimer();
  const dragEnd = makeTimer();

  function enterDropView() {
    ops.cancelAutoHide();
    // While a file is being eaten the mark is busy; a late report of the same drag changes nothing.
    if (S.eating) return;
    if (S.view !== "drop") ops.setView("drop");
    ops.openWide(true, true);
  }

  function leaveDropView() {
    if (S.view !== "drop") return;
    ops.openWide(false, true);
    if (S.beforeDrop === "home") {
      ops.setView("home");
      return;
    }
    ops.setView("capsule");
    if (!S.inside) ops.scheduleAutoHide(DROP_LEAVE_TO_CAPSULE_MS);
  }

  // A drag report that ends the drag without a drop leaves the view after a grace period, unless
  // the drag came back or a drop is being eaten meanwhile.
  function endDragLater(ms) {
    S.dragging = false;
    dragEnd.start(ms, () => {
      if (!S.dragging && !S.eating) leaveDropView();
    });
  }

  function finishEating(name, path) {
    S.eating = false;
    S.dragging = false;
    ops.setView("hidden");
    ops.handOver(name, path);
  }

  // x and y in CSS pixels. eating is set before the first wait, so a drop reported twice in the
  // same moment plays one animation.
  function eatFile(name, path, x, y) {
    dropExit.cancel();
    S.eating = true;
    if (ops.reducedMotion()) {
      finishEating(name, path);
      return Promise.resolve();
    }
    let running;
    try {
      running = Promise.resolve(ops.animate(name, x, y));
    } catch (e) {
      running = Promise.reject(e);
    }
    // A failed animation still ends the drop: the file must not be lost with it.
    return running
      .catch((e) => ops.log(`먹는 애니메이션 실패: ${e}`))
      .then(() => finishEating(name, path));
  }

  function onFileDrag(kind, paths, x, y) {
    const list = Array.isArray(paths) ? paths.filter((p) => typeof p === "string" && p !== "") : [];
    ops.log(`drag ${kind} (${list.length}개) / 보기 ${S.view}`);
    if (kind === "enter") {
      if (list.length === 0) return;
      S.dragging = true;
      enterDropView();
    } else if (kind === "leave") {
      endDragLater(DRAG_LEAVE_GRACE_MS);
    } else if (kind === "drop") {
      S.dragging = false;
      if (list.length === 0 || S.eating) return;
      const ratio = Number(ops.pixelRatio()) || 1;
      enterDropView();
      eatFile(dropFileName(list[0]), list[0], (Number(x) || 0) / ratio, (Number(y) || 0) / ratio);
    }
  }

  // corvane://filedrag: a file drag reached the top zone (true) or the button was released.
  function onDragFlag(on) {
    if (on) {
      S.dragging = true;
      enterDropView();
    } else {
      endDragLater(DRAG_FLAG_GRACE_MS);
    }
  }

  // Every view change cancels the exit timer; entering the drop view starts it, so the view never
  // lingers after a drag end that no grace period caught.
  function onViewChange(next) {
    dropExit.cancel();
    if (next === "drop") {
      dropExit.start(DROP_EXIT_MS, () => {
        if (!S.dragging) leaveDropView();
      });
    }
  }

  return { onFileDrag, onDragFlag, onViewChange, enterDropView, leaveDropView, eatFile };
}
