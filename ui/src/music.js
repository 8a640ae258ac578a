// The page's side of the music: the media events handed to the island controller, the capsule's
// music button, and the ways to open the music card (button, downward wheel, bubble).
import { S, page, isle } from "./core/state.js";
import { els } from "./core/dom.js";
import { bus } from "./core/bus.js";
import { callBackend, pageLog } from "./core/bridge.js";
import { prefersReducedMotion } from "./core/util.js";
import { playCss } from "./core/motion-css.js";
import { setView } from "./core/view.js";

const WHEEL_STEP_MS = 450;

// A record without a title is no track; at arrives as the sample's age and becomes its wall-clock
// time. Only an image given as a data URL is shown as the cover.
export function normaliseTrack(media, now) {
  if (!media || typeof media !== "object" || typeof media.title !== "string" || media.title === "") return null;
  const thumb = typeof media.thumb === "string" && media.thumb.startsWith("data:image/") ? media.thumb : null;
  return { ...media, thumb, at: now - (Number(media.at) || 0) };
}

async function onMedia(media) {
  const c = isle.controller;
  if (!c) return;
  const wasHidden = els.capMusic.hidden;
  await c.media(normaliseTrack(media, Date.now()));
  bus.emit("bubble:update");
  els.capMusic.hidden = !c.hasMusic();
  if (wasHidden && !els.capMusic.hidden && S.view === "capsule" && !prefersReducedMotion()) {
    playCss(els.capMusic, "cap-music-in", 460, { easing: "cubic-bezier(0.32, 0.72, 0, 1)", fill: "backwards" });
  }
}

export async function openMusicCard() {
  const has = () => Boolean(isle.controller?.hasMusic());
  pageLog(`음악 카드 열기 (곡 있음: ${has()}, 지금 ${S.view})`);
  if (!has()) {
    let media;
    try {
      media = await callBackend("media_now");
    } catch {
      return;
    }
    await onMedia(media);
    if (!has()) return;
  }
  page.musicReturnView = S.view === "home" ? "home" : "capsule";
  setView("hidden");
  setTimeout(() => {
    pageLog(`음악 카드 띄움 (지금 ${S.view})`);
    if (S.view === "hidden") isle.controller?.showMusic();
  }, prefersReducedMotion() ? 0 : 320);
}

function onWheel(e) {
  if (e.deltaY <= 0 || !isle.controller?.hasMusic()) return;
  const now = Date.now();
  if (now - page.lastMusicWheel < WHEEL_STEP_MS) return;
  e.preventDefault();
  page.lastMusicWheel = now;
  openMusicCard();
}

export function installMusic() {
  bus.on("media", onMedia);
  bus.on("music:open-card", () => isle.controller?.showMusic());
  els.capMusic.addEventListener("click", () => openMusicCard());
  els.capbar.addEventListener("wheel", onWheel, { passive: false });
  els.center.querySelector(".head").addEventListener("wheel", onWheel, { passive: false });
}
