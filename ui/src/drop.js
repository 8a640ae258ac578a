// File drags over the island. The drop animation and the flying file come with the drop work;
// this keeps the drop view's way in and out and the attachment.
import { S, marks } from "./app.js";
import { pageLog } from "./bridge.js";
import { makeTimer } from "./util.js";
import { scheduleAutoHide } from "./coupling.js";
import { DROP_LEAVE_TO_CAPSULE_MS } from "./hit.js";
import { setView } from "./view.js";
import { syncCompose } from "./compose.js";

const dropExit = makeTimer();
const DROP_EXIT_MS = 2500;

export function startDropExit() {
  dropExit.start(DROP_EXIT_MS, () => {
    if (!S.dragging) leaveDropView();
  });
}

export function cancelDropExit() {
  dropExit.cancel();
}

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

const justReceived = makeTimer();

export function attachFile(name, path) {
  S.file = { name, path };
  S.justReceived = true;
  justReceived.start(3000, () => {
    S.justReceived = false;
  });
  syncCompose();
}

function baseName(path) {
  return String(path).split(/[\\/]/).filter(Boolean).pop() ?? String(path);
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
