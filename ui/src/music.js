// The capsule's music button and wheel step open the music card on the folded island.
import { S, page, isle } from "./app.js";
import { callBackend, pageLog } from "./bridge.js";
import { prefersReducedMotion } from "./util.js";
import { setView } from "./view.js";

export function onMedia(media) {
  isle.controller?.onMedia(media);
}

export async function openMusicCard() {
  for (;;) {
    const has = Boolean(isle.controller?.hasTrack);
    pageLog(`음악 카드 열기 (곡 있음: ${has}, 지금 ${S.view})`);
    if (has) break;
    let media;
    try {
      media = await callBackend("media_now");
    } catch {
      return;
    }
    onMedia(media);
    if (!isle.controller?.hasTrack) return;
  }
  page.musicReturnView = S.view === "home" ? "home" : "capsule";
  setView("hidden");
  setTimeout(() => {
    pageLog(`음악 카드 띄움 (지금 ${S.view})`);
    if (S.view === "hidden") isle.controller?.showMusic();
  }, prefersReducedMotion() ? 0 : 320);
}
