// The music part of the island controller: the current track, its album tint, the music pill,
// the music card in its player and lyrics layouts, and the lyrics with their timing.
import { translate as t } from "../core/i18n.js";
import { escapeHtml as e, prefersReducedMotion, makeTimer, setText } from "../core/util.js";
import { icon, equaliser } from "./icons.js";
import { button, head } from "./cards.js";
import { parseLrc, lyricIndexAt, lyricProgress, trackPosition, trackFraction, clockText, lineLook, lineTops } from "./lrc.js";
import { albumTint, DEFAULT_TINT } from "./tint.js";
import { playCss } from "../core/motion-css.js";

const PILL_MS = 3200;
const FORGET_MS = 1500;
const PROGRESS_MS = 250;
const SETTLE = "cubic-bezier(0.23, 1, 0.32, 1)";
const DRAWER = "cubic-bezier(0.32, 0.72, 0, 1)";

// core: what the controller lends this part: el, box, call(cmd, args), render(), hidden(),
// current() (the card on screen or null), push(card), remove(id), getSlot(), setSlot(kind).
export function createMusic(core) {
  let track = null;
  let tint = DEFAULT_TINT;
  let lyrics = { key: "", lines: null, loading: false };
  let lyricsOn = false;
  let drawnLine = -2;
  let closing = false;
  let interval = 0;
  const pillTimer = makeTimer();
  const forget = makeTimer();

  const art = (cls) => `<span class="art${cls}" data-art>${track?.thumb ? `<img src="${e(track.thumb)}" alt="">` : '<i class="disc"></i>'}</span>`;
  const toggleButton = (size, cls) => track?.playing
    ? button("toggle", t("isle.pause"), icon("pause", size), cls)
    : button("toggle", t("isle.play"), icon("play", size), cls);

  function rightHtml() {
    if (lyrics.loading) return `<p class="ly-note">${e(t("isle.lyricsLoading"))}</p>`;
    if (lyrics.lines?.length) return `<div class="ly-lines" data-lines></div>`;
    return `<p class="ly-note">${e(t("isle.lyricsNone"))}</p>`;
  }

  function playerHtml() {
    const m = track.app ? t("isle.playingIn", { app: track.app }) : null;
    return `<section class="c music" aria-label="${e(t("isle.music"))}"><i class="wash" aria-hidden="true"></i>` +
      head(art(""), track.title, track.artist ?? "", m, equaliser(6)).replace('class="c-head"', 'class="c-head" data-head') +
      `<div class="prog"><span class="mono" data-pos></span><span class="bar"><i data-fill></i></span><span class="mono" data-left></span></div>` +
      `<div class="c-btns">${button("prev", t("isle.prev"), icon("prev", 24))}${toggleButton(30, "rb big")}` +
      `${button("next", t("isle.next"), icon("next", 24))}</div>` +
      button("lyrics", t("isle.lyrics"), icon("lyrics"), "rb sm lyr-btn") + `</section>`;
  }

  function lyricsHtml() {
    return `<section class="c music lyr" aria-label="${e(t("isle.music"))}"><i class="wash" aria-hidden="true"></i>` +
      `<div class="ly-left">${art(" lg").replace("data-art", "data-art data-head")}` +
      `<div class="c-txt" data-head><strong>${e(track.title)}</strong><span class="s">${e(track.artist ?? "")}</span></div>` +
      `<span class="bar thin"><i data-fill></i></span>` +
      `<div class="ly-ctl">${button("prev", t("isle.prev"), icon("prev", 15), "rb sm")}${toggleButton(15, "rb sm on")}` +
      `${button("next", t("isle.next"), icon("next", 15), "rb sm")}` +
      `${button("lyrics", t("isle.lyricsClose"), icon("x"), "rb sm close")}</div></div>` +
      `<i class="ly-rule" aria-hidden="true"></i><div class="ly-right">${rightHtml()}</div></section>`;
  }

  function pillHtml() {
    const img = track?.thumb ? `<img src="${e(track.thumb)}" alt="">` : "";
    return `<button type="button" class="isle-pill music" data-isle="music" aria-label="${e(t("isle.nowPlaying", { title: track?.title ?? "" }))}">` +
      `<span class="art sm">${img}</span>${equaliser(5)}</button>`;
  }

  function layoutLyrics(box, i, filled) {
    const lines = [...box.children];
    const tops = lineTops(lines.map((p) => p.offsetHeight), box.clientHeight / 2, i);
    let rising = 0;
    lines.forEach((p, x) => {
      const { scale, opacity } = lineLook(x - i);
      const transform = `translateY(${tops[x].toFixed(1)}px) scale(${scale})`;
      p.classList.toggle("now", x === i);
      p.style.transform = transform;
      p.style.opacity = String(opacity);
      if (x !== i) p.style.removeProperty("--sung");
      if (filled && opacity > 0 && !prefersReducedMotion()) {
        playCss(p, "lyric-rise", 620, {
          delay: 300 + 90 * rising++, easing: SETTLE, fill: "backwards",
          vars: { "--rise-y": `${(tops[x] + 12).toFixed(1)}px`, "--rise-scale": String(scale) },
        });
      }
    });
  }

  function drawLyrics(pos) {
    const box = core.box.querySelector("[data-lines]");
    const lines = lyrics.lines;
    if (!box || !lines?.length) return;
    const i = lyricIndexAt(lines, pos);
    let filled = false;
    if (box.dataset.key !== lyrics.key) {
      box.dataset.key = lyrics.key;
      box.innerHTML = lines.map((l) => `<p><span>${l.text ? e(l.text) : "♪"}</span></p>`).join("");
      filled = true;
    }
    if (i !== drawnLine || filled) {
      drawnLine = i;
      layoutLyrics(box, i, filled);
    }
    box.children[i]?.style.setProperty("--sung", `${Math.round(lyricProgress(lines, i, pos) * 100)}%`);
  }

  function drawProgress() {
    if (!track) return;
    const now = Date.now();
    const pos = trackPosition(track, now);
    const scale = `scaleX(${trackFraction(track, now).toFixed(4)})`;
    for (const f of core.box.querySelectorAll("[data-fill]")) if (f.style.transform !== scale) f.style.transform = scale;
    const dur = Number(track.durMs) || 0;
    setText(core.box.querySelector("[data-pos]"), clockText(pos));
    setText(core.box.querySelector("[data-left]"), dur > 0 ? `-${clockText(dur - pos)}` : "");
    drawLyrics(pos);
  }

  function refillLyrics() {
    const right = lyricsOn ? core.box.querySelector(".ly-right") : null;
    if (!right) return;
    right.innerHTML = rightHtml();
    drawnLine = -2;
    drawProgress();
  }

  async function fetchLyrics() {
    if (!track) return;
    const key = `${track.artist ?? ""}|${track.title}`;
    if (key === lyrics.key) return;
    lyrics = { key, lines: null, loading: true };
    refillLyrics();
    let reply = null;
    try {
      reply = await core.call("media_lyrics", {
        title: track.title, artist: track.artist ?? "", album: track.album ?? "", durMs: Math.round(Number(track.durMs) || 0),
      });
    } catch {
      reply = null;
    }
    // A late reply for an earlier song is dropped.
    if (lyrics.key !== key) return;
    lyrics = { key, lines: typeof reply === "string" && reply.trim() ? parseLrc(reply) : [], loading: false };
    refillLyrics();
  }

  function slideIn(el) {
    if (!prefersReducedMotion()) {
      playCss(el, "slide-in", 420, { easing: SETTLE });
    }
  }

  function updateCard(headChanged) {
    core.el.classList.toggle("paused", !track.playing);
    const section = core.box.querySelector("section.c.music");
    if (!section) return core.render();
    const fresh = document.createElement("div");
    fresh.innerHTML = lyricsOn ? lyricsHtml() : playerHtml();
    section.querySelector('[data-isle="toggle"]')?.replaceWith(fresh.querySelector('[data-isle="toggle"]'));
    if (headChanged) {
      const now = section.querySelectorAll("[data-head]");
      const next = fresh.querySelectorAll("[data-head]");
      now.forEach((old, k) => {
        if (!next[k]) return;
        old.replaceWith(next[k]);
        slideIn(next[k]);
      });
    }
    drawnLine = -2;
    drawProgress();
  }

  function setTint(value) {
    tint = value;
    core.el.style.setProperty("--tint", tint);
    document.body.style.setProperty("--tint", tint);
  }

  async function media(next) {
    forget.cancel();
    if (!next) {
      if (track) {
        forget.start(FORGET_MS, () => {
          track = null;
          lyricsOn = false;
          document.body.classList.remove("music-on");
          core.remove("music");
          if (core.getSlot() === "music") core.setSlot(null);
          core.render();
        });
      }
      return;
    }
    const prev = track;
    track = next;
    document.body.classList.toggle("music-on", Boolean(next.playing));
    const newSong = !prev || prev.title !== next.title || prev.artist !== next.artist;
    const headChanged = newSong || prev.thumb !== next.thumb;
    if (headChanged) {
      const value = await albumTint(next.thumb, tint);
      // A newer update came in while the cover was read; it carries on from here.
      if (track !== next) return;
      tint = value;
    }
    setTint(tint);
    if (newSong && lyricsOn) fetchLyrics();
    const current = core.current();
    if (newSong && next.playing && !current) {
      core.setSlot("music");
      pillTimer.start(PILL_MS, () => {
        if (core.getSlot() !== "music") return;
        core.setSlot(null);
        core.render();
      });
      core.render();
      return;
    }
    if (current?.kind === "music" && core.box.querySelector("section.c.music")) updateCard(headChanged);
    else core.render();
  }

  function showMusic() {
    if (!track) return;
    core.push({ id: "music", kind: "music" });
    core.render();
    fetchLyrics();
  }

  async function closeLyrics() {
    if (closing) return;
    const section = core.box.querySelector("section.c.music.lyr");
    if (section && !prefersReducedMotion()) {
      closing = true;
      const lines = [...section.querySelectorAll(".ly-lines p, .ly-note")].reverse();
      lines.forEach((p, k) => {
        const from = getComputedStyle(p);
        const base = from.transform === "none" ? "" : from.transform;
        playCss(p, "lyric-leave", 300,
          { delay: 45 * k, easing: DRAWER, fill: "forwards", vars: { "--leave-from": from.opacity, "--leave-base": base || null } });
      });
      const T = lines.length ? 300 + 45 * (lines.length - 1) : 300;
      const left = [...(section.querySelector(".ly-left")?.children ?? []), section.querySelector(".ly-rule")].filter(Boolean);
      for (const el of left) playCss(el, "fade-out", 200, { delay: T - 160, easing: "ease-in", fill: "forwards" });
      const clip = playCss(section, "isle-narrow", 320, { delay: T - 80, easing: DRAWER, fill: "forwards" });
      try {
        await clip.finished;
      } catch {
        // Cancelled with its card: the close goes on.
      }
      closing = false;
    }
    lyricsOn = false;
    core.render();
    const player = core.box.querySelector("section.c.music:not(.lyr)");
    if (!player || prefersReducedMotion()) return;
    [...player.children].filter((c) => !c.classList.contains("wash")).forEach((c, i) => {
      playCss(c, "isle-fade-in-deep", 380, { delay: 70 * i, easing: SETTLE, fill: "backwards" });
    });
  }

  const actions = {
    music() {
      core.setSlot(null);
      pillTimer.cancel();
      showMusic();
    },
    lyrics() {
      if (lyricsOn) return closeLyrics();
      lyricsOn = true;
      fetchLyrics();
      core.render();
    },
    prev: () => core.call("media_control", { action: "prev" }).catch(() => {}),
    next: () => core.call("media_control", { action: "next" }).catch(() => {}),
    toggle: () => core.call("media_control", { action: "toggle" }).catch(() => {}),
  };

  return {
    media,
    showMusic,
    actions,
    get tint() {
      return tint;
    },
    get lyricsOn() {
      return lyricsOn;
    },
    track: () => track,
    hasMusic: () => track !== null,
    cardHtml: () => (lyricsOn ? lyricsHtml() : playerHtml()),
    pillHtml,
    lyricsOff() {
      lyricsOn = false;
    },
    stopPill() {
      pillTimer.cancel();
    },
    // After every render: the 250 ms clock runs only while the music card is on the folded island.
    afterRender() {
      if (core.hidden() && core.current()?.kind === "music" && track) {
        drawnLine = -2;
        drawProgress();
        if (!interval) interval = setInterval(drawProgress, PROGRESS_MS);
      } else if (interval) {
        clearInterval(interval);
        interval = 0;
      }
    },
  };
}
