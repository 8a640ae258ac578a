// System pills and the copied-text card. Their cards come with the island work.
import { S, page, isle } from "./core/state.js";
import { bus } from "./core/bus.js";

// A card only while folded, only with the setting on, and never for text the page copied itself.
export function shouldShowClip(text, view, clipOn, lastOwnCopy) {
  const t = String(text ?? "").trim();
  return view === "hidden" && clipOn && t !== "" && t !== String(lastOwnCopy ?? "").trim();
}

export function installSys() {
  bus.on("sys", (event) => isle.controller?.onSys?.(event));
  bus.on("clip", (text) => {
    if (shouldShowClip(text, S.view, S.clipOn, page.lastOwnCopy)) isle.controller?.showClip(String(text));
  });
}
