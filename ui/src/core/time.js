// Clock and countdown texts shared by the status line, the notch and the tray. Local time is the
// page's own time zone.

const HOUR_MS = 3_600_000;
const two = (n) => String(n).padStart(2, "0");

// The local hours and minutes of a time in milliseconds since the epoch.
export function formatClock(ms) {
  const d = new Date(ms);
  return `${two(d.getHours())}:${two(d.getMinutes())}`;
}

export function formatCountdown(ms) {
  const s = Math.max(0, Math.ceil(ms / 1000));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const sec = s % 60;
  return h > 0 ? `${h}:${two(m)}:${two(sec)}` : `${two(m)}:${two(sec)}`;
}

// The part of a timer still to run, 0..1; a reminder without a length counts as none left.
export function fractionLeft(reminder, now) {
  const total = Number(reminder?.totalMs) || 0;
  if (total <= 0) return 0;
  return Math.min(1, Math.max(0, (reminder.atMs - now) / total));
}

export function ringDash(reminder, now, circumference) {
  return `${(circumference * fractionLeft(reminder, now)).toFixed(1)} ${circumference.toFixed(1)}`;
}

// A dash of length 0 still paints its round caps as a dot: an empty ring draws no arc at all.
export function ringEmpty(reminder, now, circumference) {
  return circumference * fractionLeft(reminder, now) < 0.05;
}

// The reminder due soonest within the hour, overdue ones included.
export function nextDueReminder(reminders, now) {
  let best = null;
  for (const r of reminders ?? []) {
    if (typeof r?.atMs !== "number" || r.atMs - now > HOUR_MS) continue;
    if (!best || r.atMs < best.atMs) best = r;
  }
  return best;
}
