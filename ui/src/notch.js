// Reminders, to-dos and the notch. The notch's drawing comes with the notch work; until then it
// keeps the lists and never shows, so the folded page shows nothing of its own.
import { S } from "./app.js";
import { els } from "./dom.js";
import { reportShown } from "./coupling.js";

export function setReminders(list) {
  S.reminders = Array.isArray(list) ? list : [];
  updateNotch(true);
}

export function setTodos(list) {
  S.todos = Array.isArray(list) ? list : [];
}

export function onRemind(reminder) {
  void reminder;
  updateNotch(true);
}

export function updateNotch(report) {
  const was = S.notchOn;
  S.notchOn = false;
  els.notch.hidden = !S.notchOn;
  if (report && was !== S.notchOn && S.view === "hidden") reportShown();
}
