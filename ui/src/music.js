// The capsule's music button and wheel step open the music card on the folded island.
import { S, page, isle } from "./core/state.js";
import { els } from "./core/dom.js";
import { bus } from "./core/bus.js";
import { callBackend, pageLog } from "./core/bridge.js";
import { prefersReducedMotion } from "./core/util.js";
import { setView } from "./core/view.js";

const WHEEL_STEP_MS = 450;

function onMedia(media) {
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

function onWheel(e) {
  if (e.deltaY <= 0 || !isle.controller?.hasTrack) return;
  const now = Date.now();
  if (now - page.lastMusicWheel < WHEEL_STEP_MS) return;
  e.preventDefault();
  page.lastMusicWheel = now;
  openMusicCard();
}

export function installMusic() {
  bus.on("media", onMedia);
  els.capMusic.addEventListener("click", () => openMusicCard());
  els.capbar.addEventListener("wheel", onWheel, { passive: false });
  els.center.querySelector(".head").addEventListener("wheel", onWheel, { passive: false });
}
