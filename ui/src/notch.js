// Reminders, to-dos and the notch. The notch's countdown and note come with the notch work; until
// then the page keeps the lists and shows the notch only when told to.
import { S } from "./core/state.js";
import { els } from "./core/dom.js";
import { bus } from "./core/bus.js";
import { reportShown } from "./core/coupling.js";
import { showHome } from "./core/view.js";

function setReminders(list) {
  S.reminders = Array.isArray(list) ? list : [];
  updateNotch(true);
  bus.emit("reminders:changed");
}

function setTodos(list) {
  S.todos = Array.isArray(list) ? list : [];
}

function onRemind(reminder) {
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

export function installNotch() {
  bus.on("reminders", setReminders);
  bus.on("todos", setTodos);
  bus.on("remind", onRemind);
  bus.on("view:change", () => updateNotch(false));
  els.notch.addEventListener("click", () => {
    if (!S.doneNote) return;
    S.doneNote = null;
    showHome(false);
    updateNotch(true);
  });
}
