// The folded island's layer: a stack of cards (answer, Trace, copied text, received file, music)
// and one pill slot (working, music, or a short status flash), drawn in the isle element while the
// view is "hidden". Every change ends with host.changed(), which tells the window layer what the
// page shows and where the mouse must be caught, so clicks beside a card reach the desktop.
import { translate as t } from "./core/i18n.js";
import { prefersReducedMotion, makeTimer, composing, escapeHtml as e } from "./core/util.js";
import { createApertureMark } from "./aperture.js";
import {
  emptyStack, pushCard, replaceCard, removeCard, stepCard, currentCard, hasCard, dismissAfterMs, answerPreview,
} from "./island/stack.js";
import { cardMarkup, pageDots, workingPill, askingPill, sysPill, sysIcon, levelScale, answerButtons, button } from "./island/cards.js";
import { icon } from "./island/icons.js";
import { enter, exit, fadeIn, fadeOutUp } from "./island/motion.js";
import { createMusic } from "./island/music-card.js";

const WHEEL_STEP_MS = 450;
const FLASH_MS = 2200;

export function createIslandController(el, host) {
  const box = el.querySelector(".isle-box");
  let stack = emptyStack;
  let slot = null; // "working" or "music"
  let asking = false; // the agent waits for the user's yes or no
  let escapeHeld = true; // Escape answers that while folded (the desktop let the window layer catch it)
  let flash = null; // the status pill on show, a SysPill
  // Status notices (a list file set aside, a list not saved) are each shown whole once: they wait
  // their turn while the island is open, a card shows or another notice is on, and one cut short
  // shows again from its start.
  const notices = []; // {pill, ms} not yet shown whole, oldest first
  let noticeOn = null; // the first of them while it is drawn
  let noticesTold = 0; // numbers each notice, so the next one is drawn afresh
  let hovered = false;
  let replying = false;
  // The window holds the keyboard for a reply typed on the folded card, and only then.
  function setReplying(on) {
    if (replying === on) return;
    replying = on;
    host.typing?.(on);
  }
  let drawnKey = "";
  let mode = "";
  let exiting = null; // the running exit's animations, box first
  let lastWheel = -Infinity;
  let cardsMade = 0; // numbers the answer, copied-text and file cards
  const flashTimer = makeTimer();
  const dismissTimer = makeTimer();

  // A question waiting for the user's answer is never hidden behind a card: the cards wait, their
  // timers stopped, until it is answered.
  const shownCard = () => (host.hidden() && !asking ? currentCard(stack) : null);

  const music = createMusic({
    el,
    box,
    call: (cmd, args) => host.call(cmd, args),
    render: () => render(),
    hidden: () => host.hidden(),
    current: shownCard,
    push: (card) => {
      stack = pushCard(stack, card);
    },
    remove: (id) => {
      stack = removeCard(stack, id);
    },
    getSlot: () => slot,
    setSlot: (kind) => {
      slot = kind;
    },
  });

  function markup(card, pill) {
    if (card) {
      const html = card.kind === "music" ? music.cardHtml() : cardMarkup[card.kind](card);
      return html + pageDots(stack.cards.length, stack.cur);
    }
    if (pill === "asking") return askingPill(escapeHeld);
    if (pill === "sys") return sysPill(flash);
    if (pill === "music") return music.pillHtml();
    return workingPill();
  }

  function cancelExit() {
    const running = exiting;
    exiting = null;
    for (const a of running ?? []) a.cancel();
  }

  // report false: the caller tells the window layer itself (a view change reports once, after
  // every part of the page has followed it).
  function render(report = true) {
    settleNotice();
    const card = shownCard();
    // A waiting question's pill comes before a status flash too.
    const pill = host.hidden() && asking ? "asking" : host.hidden() && !card ? (flash ? "sys" : slot) : null;
    mode = card ? (card.kind === "clip" ? "clip" : "card") : pill ? "pill" : "";
    if (mode) el.dataset.mode = mode;
    else if (el.hidden) delete el.dataset.mode;
    document.body.classList.toggle("isle-pill-on", mode === "pill");
    el.dataset.kind = card ? card.kind : pill ?? "";
    el.classList.toggle("lyr", card?.kind === "music" && music.lyricsOn);
    el.style.setProperty("--tint", music.tint);
    el.classList.toggle("paused", Boolean(music.track() && !music.track().playing));

    if (card || pill) {
      // A card's number is in its key, so one that takes the place of another of its kind (a
      // second copy, a second download) is drawn anew and not left showing the first.
      const key = card
        ? [card.kind, card.id, stack.cur, stack.cards.length, music.lyricsOn ? 1 : 0, ...(card.n ? [card.n] : [])].join(":")
        : pill === "sys" ? `sys:${flash.id}${noticeOn ? `:${noticeOn.n}` : ""}`
        : pill === "asking" && !escapeHeld ? "asking:press" : pill;
      const fromNothing = el.hidden || exiting !== null;
      cancelExit();
      el.classList.remove("leaving");
      const changed = key !== drawnKey;
      if (changed || card?.kind === "trace") {
        box.innerHTML = markup(card, pill);
        for (const spot of box.querySelectorAll("[data-mark]")) createApertureMark(spot, Number(spot.dataset.mark));
      }
      el.hidden = false;
      if (changed && !prefersReducedMotion()) {
        if (fromNothing) enter(box, !card);
        else if (box.firstElementChild) fadeIn(box.firstElementChild);
      }
      if (changed) host.log(`섬 표시: ${key}`);
      drawnKey = key;
    } else {
      // A leaving card's button keeps no focus: pressed to open the island, it would take the
      // keys typed at once, before the ask field takes the focus, and lose them.
      if (box.contains(document.activeElement)) document.activeElement.blur();
      if (!el.hidden && !exiting && !prefersReducedMotion() && box.firstElementChild) {
        const anims = exit(box, el.dataset.mode === "pill");
        exiting = anims;
        // A leaving layer lets the pointer through to the capsule or island coming out under it.
        el.classList.add("leaving");
        anims[0].finished.then(() => {
          if (exiting !== anims || mode !== "") return;
          exiting = null;
          delete el.dataset.mode;
          el.hidden = true;
          box.replaceChildren();
          for (const a of anims) a.cancel();
          host.changed();
        }, () => {});
      } else if (!exiting) {
        el.hidden = true;
        box.replaceChildren();
        delete el.dataset.mode;
      }
      drawnKey = "";
    }
    restartDismiss();
    music.afterRender();
    if (report) host.changed();
  }

  function restartDismiss() {
    dismissTimer.cancel();
    const card = shownCard();
    if (!card || hovered || replying || (card.kind === "music" && music.lyricsOn)) return;
    const ms = dismissAfterMs[card.kind];
    if (ms != null) dismissTimer.start(ms, () => dismiss(card.id));
  }

  function dismiss(id) {
    if (id === "music") music.lyricsOff();
    if (id === "answer") setReplying(false);
    stack = removeCard(stack, id);
    render();
  }

  function settleNotice() {
    // A notice waits behind a waiting question's pill as behind a card, unread.
    const drawable = host.hidden() && !asking && !shownCard();
    if (noticeOn && !drawable) {
      flashTimer.cancel();
      if (flash === noticeOn.pill) flash = null;
      noticeOn = null;
    } else if (!noticeOn && !flash && drawable && notices.length > 0) {
      noticeOn = notices[0];
      flash = noticeOn.pill;
      flashTimer.start(noticeOn.ms, noticeRead);
    }
  }

  function noticeRead() {
    notices.shift();
    noticeOn = null;
    flash = null;
    render();
  }

  // A press on a notice shows the whole of it, for a whole notice's time from then on; another
  // press folds it back to two lines.
  function toggleNotice(pill) {
    if (!noticeOn || !pill) return;
    const whole = pill.getAttribute("aria-expanded") !== "true";
    pill.setAttribute("aria-expanded", String(whole));
    if (whole) flashTimer.start(noticeOn.ms, noticeRead);
    host.changed();
  }

  // The status flash: a pill of the one on screen is updated in place, so volume steps do not
  // rebuild it; one that comes while a card shows is kept but never drawn.
  function showFlash(pill, ms = FLASH_MS) {
    if (pill.id === "notice") {
      notices.push({ pill, ms, n: ++noticesTold });
      if (!noticeOn && host.hidden() && !shownCard()) render();
      return;
    }
    // A passing pill cuts a notice short; the notice comes back after it.
    noticeOn = null;
    flashTimer.start(ms, () => {
      flash = null;
      render();
    });
    const onScreen = box.querySelector(".isle-pill.sys");
    // A level arriving for a pill drawn without its bar needs the bar built.
    const barMissing = pill.level != null && !onScreen?.querySelector("[data-lv]");
    if (flash && flash.id === pill.id && drawnKey === `sys:${pill.id}` && onScreen && !el.hidden && !barMissing) {
      updateFlash(onScreen, pill);
      flash = { ...flash, ...Object.fromEntries(Object.entries(pill).filter(([, v]) => v != null)) };
      return;
    }
    flash = pill;
    if (barMissing) drawnKey = "";
    if (shownCard()) return;
    render();
  }

  function updateFlash(node, pill) {
    const bar = node.querySelector("[data-lv]");
    if (bar && pill.level != null) bar.style.transform = `scaleX(${levelScale(pill.level)})`;
    const text = node.querySelector("[data-ft]");
    if (text && pill.text != null && text.textContent !== pill.text) text.textContent = pill.text;
    const trail = node.querySelector("[data-fr]");
    if (trail && pill.trail != null && trail.textContent !== pill.trail) trail.textContent = pill.trail;
    const ico = node.querySelector(".sys-ico");
    if (ico && pill.icon && ico.dataset.i !== pill.icon) ico.outerHTML = sysIcon(pill.icon);
  }

  // The reply row of the answer card.
  function swap(from, to) {
    if (prefersReducedMotion()) {
      from.replaceWith(to);
      return Promise.resolve();
    }
    return fadeOutUp(from).finished.then(() => {
      if (!from.isConnected) return;
      from.replaceWith(to);
      fadeIn(to, { deep: true, ms: 300 });
    }, () => {});
  }

  function openReply() {
    const buttons = box.querySelector("section.c.answer .c-btns");
    setReplying(true);
    dismissTimer.cancel();
    if (!buttons) return;
    const row = document.createElement("div");
    row.className = "c-reply";
    row.innerHTML = `<input class="c-ask" type="text" autocomplete="off" spellcheck="false" placeholder="${e(t("isle.replyPh"))}" aria-label="${e(t("isle.reply"))}">` +
      button("reply-back", t("isle.close"), icon("x"), "rb sm") + button("reply-send", t("isle.send"), icon("send"), "rb send-r");
    const input = row.querySelector("input");
    input.addEventListener("keydown", (ev) => {
      if (ev.key === "Enter" && !composing(ev)) {
        ev.preventDefault();
        sendReply();
      } else if (ev.key === "Escape") {
        ev.preventDefault();
        ev.stopPropagation();
        closeReply();
      }
    });
    swap(buttons, row).then(() => {
      host.focus();
      input.focus({ preventScroll: true });
    });
  }

  function closeReply() {
    setReplying(false);
    const row = box.querySelector(".c-reply");
    if (row && currentCard(stack)?.kind === "answer") {
      const holder = document.createElement("div");
      holder.innerHTML = answerButtons();
      swap(row, holder.firstElementChild);
    }
    restartDismiss();
  }

  function sendReply() {
    const text = box.querySelector(".c-reply .c-ask")?.value.trim() ?? "";
    if (!text) return;
    setReplying(false);
    stack = removeCard(stack, "answer");
    host.followUp(text);
    render();
  }

  function onAction(action, target) {
    const card = currentCard(stack);
    if (music.actions[action]) return music.actions[action]();
    switch (action) {
      case "home":
        return host.openHome({ chat: true });
      case "close":
        return card && dismiss(card.id);
      case "copy":
        if (card?.kind !== "answer") return;
        host.copy(card.text);
        return target.classList.add("done");
      case "reply":
        return openReply();
      case "reply-back":
        return closeReply();
      case "reply-send":
        return sendReply();
      case "folder":
        return card && host.call("open_path", { path: card.path }).catch(() => {});
      case "stop":
        return host.call("stop_job", {}).catch(() => {});
      case "notice":
        return toggleNotice(target);
      // The island opens before the card goes: the window layer's first word after the press is
      // then the opening, and the keyboard the press brought stays for it.
      case "open":
        host.openHome({ chat: true });
        if (card && card.kind !== "trace") dismiss(card.id);
        return undefined;
      case "ask-clip":
        if (card?.kind !== "clip") return undefined;
        host.openHome({ ask: `${card.text}\n\n` });
        return dismiss(card.id);
      case "sum":
        if (card?.kind !== "file") return undefined;
        host.openHome({ file: { name: card.name, path: card.path }, ask: t("isle.summaryAsk"), send: true });
        return dismiss(card.id);
      case "ask-file":
        if (card?.kind !== "file") return undefined;
        host.openHome({ file: { name: card.name, path: card.path } });
        return dismiss(card.id);
      default:
        return undefined;
    }
  }

  // Every press on the folded island is answered with what it shows then, once the press has done
  // what it does: the window layer hands back a keyboard the press brought unless it opened.
  el.addEventListener("pointerup", () => {
    setTimeout(() => {
      if (host.hidden()) host.report?.();
    }, 0);
  });

  el.addEventListener("click", (ev) => {
    const target = ev.target instanceof Element ? ev.target.closest("[data-isle]") : null;
    if (target && el.contains(target)) onAction(target.dataset.isle, target);
  });

  // One card per 450 ms however many events a flick delivers; up on the newest card unfolds.
  el.addEventListener("wheel", (ev) => {
    if (!ev.deltaY || !shownCard()) return;
    ev.preventDefault();
    const now = Date.now();
    if (now - lastWheel < WHEEL_STEP_MS) return;
    lastWheel = now;
    if (ev.deltaY < 0 && stack.cur === 0) {
      host.wheelUp();
      return;
    }
    const next = stepCard(stack, ev.deltaY);
    if (next === stack) return;
    stack = next;
    render();
  }, { passive: false });

  return {
    el,
    get visible() {
      return host.hidden() && Boolean(asking || currentCard(stack) || slot || flash || notices.length);
    },
    get stack() {
      return stack;
    },
    // Unfolded, the answer is in the chat; other cards wait for the next fold.
    sync() {
      if (!host.hidden()) {
        if (hasCard(stack, "answer")) setReplying(false);
        stack = removeCard(stack, "answer");
      }
      render(false);
    },
    setHover(inside) {
      hovered = Boolean(inside);
      restartDismiss();
    },
    outside() {
      if (slot === "music") {
        slot = null;
        music.stopPill();
        render();
      }
      const card = shownCard();
      if (card && card.kind !== "trace") dismiss(card.id);
    },
    escapeHeld(on) {
      if (escapeHeld === Boolean(on)) return;
      escapeHeld = Boolean(on);
      if (asking) render();
    },
    asking(on) {
      if (asking === Boolean(on)) return;
      asking = Boolean(on);
      render();
    },
    working(on) {
      const next = on ? "working" : slot === "working" ? null : slot;
      if (next === slot) return;
      slot = next;
      render();
    },
    answer(q, text) {
      const preview = answerPreview(text);
      if (!preview) return;
      stack = removeCard(stack, "trace");
      setReplying(false); // the new card is drawn without the old one's reply row
      stack = pushCard(stack, { id: "answer", kind: "answer", n: ++cardsMade, q: String(q ?? ""), preview, text: String(text ?? "") });
      render();
    },
    trace(title, path, now, steps) {
      const card = { id: "trace", kind: "trace", title: String(title ?? ""), path: String(path ?? ""), now: String(now ?? ""), steps: Number(steps) || 0 };
      stack = hasCard(stack, "trace") ? replaceCard(stack, "trace", () => card) : pushCard(stack, card);
      render();
    },
    endTrace() {
      if (!hasCard(stack, "trace")) return;
      stack = removeCard(stack, "trace");
      render();
    },
    clip(text) {
      stack = pushCard(stack, { id: "clip", kind: "clip", n: ++cardsMade, text: String(text ?? "") });
      render();
    },
    file(name, path) {
      stack = pushCard(stack, { id: "file", kind: "file", n: ++cardsMade, name: String(name ?? ""), path: String(path ?? "") });
      render();
    },
    flash: showFlash,
    media: (track) => music.media(track),
    showMusic: () => music.showMusic(),
    hasMusic: () => music.hasMusic(),
    track: () => music.track(),
  };
}
