// The head's one-line ticker: the running tool call while the island works, and the done line
// that closes a finished action.
import { S } from "../core/state.js";
import { els } from "../core/dom.js";
import { setText } from "../core/util.js";
import { scrambleReveal, stopReveal, THINK_DEEPER } from "./turns.js";

function status(text, classes) {
  els.tickerSt.className = classes;
  setText(els.tickerSt, text);
}

function ticker() {
  return els.tickerText.parentElement;
}

// Folded, no one sees the ticker: its text is set at once rather than revealed, each step of which
// would be a layout and a frame of the web view for nothing.
function reveal(text) {
  if (S.view !== "hidden") {
    scrambleReveal(els.tickerText, text);
    return;
  }
  stopReveal(els.tickerText);
  setText(els.tickerText, text);
}

export function updateTicker(event) {
  switch (event?.t) {
    case "tool_start":
      ticker().classList.remove("done", "fail");
      status("", "st run");
      reveal(String(event.code ?? event.label ?? ""));
      break;
    case "tool_end":
      if (event.ok) status("ok", "st ok");
      else status("fail", "st fail");
      break;
    case "escalated":
      status("", "st run");
      reveal(THINK_DEEPER);
      break;
    default:
      break;
  }
}

// failed: the last call failed, so its text stays; otherwise the answer replaces it.
export function showDoneTicker(failed, text) {
  ticker().classList.add("done");
  ticker().classList.toggle("fail", failed);
  if (failed) status("fail", "st fail");
  else {
    status("", "st");
    stopReveal(els.tickerText);
    setText(els.tickerText, text);
  }
}

export function endDoneTicker() {
  ticker().classList.remove("done", "fail");
}
