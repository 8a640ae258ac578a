// System pills and the copied-text card. Their cards come with the island work.
import { S, page, isle } from "./app.js";

export function onSysEvent(event) {
  isle.controller?.onSys?.(event);
}

// A card only while folded, only with the setting on, and never for text the page copied itself.
export function shouldShowClip(text, view, clipOn, lastOwnCopy) {
  const t = String(text ?? "").trim();
  return view === "hidden" && clipOn && t !== "" && t !== String(lastOwnCopy ?? "").trim();
}

export function onClip(text) {
  if (shouldShowClip(text, S.view, S.clipOn, page.lastOwnCopy)) isle.controller?.showClip(String(text));
}
