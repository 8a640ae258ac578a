// File drags over the island. The drop animation and the flying file come with the drop work;
// this keeps the drop view's way in and out and the attachment.
import { S, marks } from "./core/state.js";
import { bus } from "./core/bus.js";
import { pageLog } from "./core/bridge.js";
import { makeTimer } from "./core/util.js";
import { scheduleAutoHide } from "./core/coupling.js";
import { DROP_LEAVE_TO_CAPSULE_MS } from "./core/hit.js";
import { setView } from "./core/view.js";
import { attachFile, baseName } from "./core/attach.js";

const dropExit = makeTimer();
const DROP_EXIT_MS = 2500;
const DRAG_END_GRACE_MS = 700;

export function enterDropView() {
  if (S.view === "drop") return;
  setView("drop");
  marks.big?.setOpenWide(true);
}

export function leaveDropView() {
  if (S.view !== "drop") return;
  marks.big?.setOpenWide(false);
  const back = S.beforeDrop === "home" ? "home" : "capsule";
  setView(back);
  if (back === "capsule" && !S.inside) scheduleAutoHide(DROP_LEAVE_TO_CAPSULE_MS);
}

export function onFileDrag(kind, paths, x, y) {
  pageLog(`파일 끌기 ${kind} (${paths.length}개, ${Math.round(x)},${Math.round(y)})`);
  if (kind === "enter") {
    S.dragging = true;
    enterDropView();
  } else if (kind === "leave") {
    S.dragging = false;
    leaveDropView();
  } else if (kind === "drop") {
    S.dragging = false;
    if (paths.length) attachFile(baseName(paths[0]), paths[0]);
    if (S.view === "drop") {
      marks.big?.setOpenWide(false, false);
      setView("home");
    }
  }
}

function onFileDragFlag(on) {
  if (on) {
    S.dragging = true;
    enterDropView();
    return;
  }
  S.dragging = false;
  setTimeout(() => {
    if (!S.dragging && !S.eating) leaveDropView();
  }, DRAG_END_GRACE_MS);
}

export function installDrop() {
  bus.on("filedrag", onFileDragFlag);
  bus.on("filedrop", (e) => {
    onFileDrag(e?.kind, Array.isArray(e?.paths) ? e.paths : [], Number(e?.x) || 0, Number(e?.y) || 0);
  });
  bus.on("view:change", ({ next }) => {
    dropExit.cancel();
    if (next === "drop") {
      dropExit.start(DROP_EXIT_MS, () => {
        if (!S.dragging) leaveDropView();
      });
    }
  });
}
