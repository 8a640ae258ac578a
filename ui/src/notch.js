// Reminders, to-dos and the notch. The notch's countdown and note come with the notch work; until
// then the page keeps the lists and shows the notch only when told to.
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

// Whether the notch shows is decided by the notch work (S.notchOn); this keeps the element and the
// window layer in line with it.
let notchShown = false;

export function updateNotch(report) {
  els.notch.hidden = !S.notchOn;
  if (report && notchShown !== S.notchOn && S.view === "hidden") reportShown();
  notchShown = S.notchOn;
}
