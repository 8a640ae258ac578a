// The folded island's icons: a 24-unit view box drawn in the current colour. Line icons share one
// stroke style; the media icons are filled.

const line = (body, width = 1.8) =>
  `fill="none" stroke="currentColor" stroke-width="${width}" stroke-linecap="round" stroke-linejoin="round">${body}`;
const filled = (body) => `fill="currentColor">${body}`;

const shapes = {
  copy: [18, line('<rect x="8" y="8" width="12" height="12" rx="2.5"/><path d="M16 8V6.5A2.5 2.5 0 0 0 13.5 4h-7A2.5 2.5 0 0 0 4 6.5v7A2.5 2.5 0 0 0 6.5 16H8"/>')],
  open: [22, line('<path d="M7 17L17 7M9 7h8v8"/>', 2)],
  reply: [18, line('<path d="M9 14L4 9l5-5"/><path d="M4 9h10a6 6 0 0 1 6 6v5"/>')],
  folder: [18, line('<path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/>')],
  folderBig: [28, line('<path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/><path d="M3 11h18"/>', 1.6)],
  stop: [18, filled('<rect x="6" y="6" width="12" height="12" rx="2.5"/>')],
  clip: [18, line('<rect x="6" y="4" width="12" height="17" rx="2"/><path d="M9 4V3h6v1M9 10h6M9 14h4"/>')],
  ask: [16, line('<circle cx="12" cy="12" r="9"/><path d="M12 7.5v5.5M12 16.5v.01"/>', 2)],
  x: [14, line('<path d="M6 6l12 12M18 6L6 18"/>', 2.2)],
  sum: [16, line('<path d="M4 6h16M4 12h11M4 18h6"/>')],
  lyrics: [16, line('<path d="M4 5h16v11H9l-5 4z"/><path d="M8 9h8M8 12h5"/>')],
  prev: [24, filled('<path d="M6 5h2v14H6zM19 5.5v13L9.5 12z"/>')],
  next: [24, filled('<path d="M16 5h2v14h-2zM5 5.5v13l9.5-6.5z"/>')],
  pause: [30, filled('<rect x="6" y="5" width="4" height="14" rx="1"/><rect x="14" y="5" width="4" height="14" rx="1"/>')],
  play: [30, filled('<path d="M7 4.5v15l12.5-7.5z"/>')],
  send: [14, line('<path d="M12 19V5M5.5 11.5L12 5l6.5 6.5"/>', 2.6)],
  audio: [16, line('<path d="M4 15v-3a8 8 0 0 1 16 0v3"/><rect x="3" y="14" width="4" height="6" rx="1.5"/><rect x="17" y="14" width="4" height="6" rx="1.5"/>')],
  vol: [16, line('<path d="M4 9v6h4l5 4V5L8 9z"/><path d="M16 9.5a3.5 3.5 0 0 1 0 5"/>')],
  vol2: [18, line('<path d="M4 9v6h4l5 4V5L8 9z"/><path d="M16 9.5a3.5 3.5 0 0 1 0 5M18.5 7a7 7 0 0 1 0 10"/>')],
  mute: [16, line('<path d="M4 9v6h4l5 4V5L8 9z"/><path d="M16 10l4 4M20 10l-4 4"/>')],
  mic: [16, line('<rect x="9" y="3" width="6" height="11" rx="3"/><path d="M5 11a7 7 0 0 0 14 0M12 18v3M9 21h6"/>')],
  cam: [16, line('<rect x="3" y="7" width="12" height="10" rx="2"/><path d="M15 11l6-3v8l-6-3"/>')],
  down: [16, line('<path d="M12 4v11M7 10l5 5 5-5M5 20h14"/>')],
};

// The icon's markup; size overrides the icon's own.
export function icon(name, size) {
  const [own, body] = shapes[name];
  const z = size ?? own;
  return `<svg width="${z}" height="${z}" viewBox="0 0 24 24" aria-hidden="true" ${body}</svg>`;
}

export function equaliser(bars) {
  return `<i class="eq" aria-hidden="true">${"<i></i>".repeat(bars)}</i>`;
}

export function dots3(still = false) {
  return `<i class="dots3${still ? " still" : ""}" aria-hidden="true"><i></i><i></i><i></i></i>`;
}

// The battery gauge, filled to level (0..1, at least a sliver).
export function batteryGauge(level) {
  const w = (17.6 * Math.min(1, Math.max(0.04, Number(level) || 0))).toFixed(1);
  return `<svg class="batt" width="25" height="12" viewBox="0 0 25 12" aria-hidden="true">` +
    `<rect x="0.6" y="0.6" width="20.8" height="10.8" rx="3.2" fill="none" stroke="currentColor" stroke-width="1.2" stroke-opacity=".4"/>` +
    `<rect x="2.2" y="2.2" width="${w}" height="7.6" rx="1.8" fill="currentColor"/>` +
    `<rect x="22.6" y="4" width="1.8" height="4" rx="0.9" fill="currentColor" fill-opacity=".4"/></svg>`;
}
