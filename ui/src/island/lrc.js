// Synchronised lyrics (LRC) and the song clock: parsing, the line sung at a position, how far
// into it the singer is, and where a playing track stands now. Pure, so tested without a page.

const TAG = /\[(\d{1,3}):(\d{1,2})(?:[.:](\d{1,3}))?\]/g;
const LAST_LINE_MS = 4000;

export function parseLrc(text) {
  const lines = [];
  for (const raw of String(text ?? "").split(/\r?\n/)) {
    const tags = [...raw.matchAll(TAG)];
    if (tags.length === 0) continue;
    const words = raw.replace(TAG, "").trim();
    for (const [, min, sec, frac] of tags) {
      // The fraction is read as decimals: "5" is half a second, "05" fifty milliseconds.
      const seconds = Number(`${sec}.${frac ?? "0"}`);
      lines.push({ at: Math.round((Number(min) * 60 + seconds) * 1000), text: words });
    }
  }
  // Array.prototype.sort is stable, so lines of one time keep their order.
  return lines.sort((a, b) => a.at - b.at);
}

// The last line whose time has come; -1 before the first.
export function lyricIndexAt(lines, pos) {
  let lo = 0;
  let hi = lines.length - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (lines[mid].at <= pos) {
      found = mid;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  return found;
}

export function lyricProgress(lines, i, pos) {
  if (i < 0 || i >= lines.length) return 0;
  const at = lines[i].at;
  const end = i + 1 < lines.length ? lines[i + 1].at : at + LAST_LINE_MS;
  const span = Math.max(1, end - at);
  return Math.min(1, Math.max(0, (pos - at) / span));
}

// Where the track stands at now: a playing track has moved on since its sample, never past its end.
export function trackPosition(track, now) {
  if (!track) return 0;
  const dur = Number(track.durMs) || 0;
  let pos = (Number(track.posMs) || 0) + (track.playing ? now - (Number(track.at) || 0) : 0);
  pos = Math.max(0, pos);
  return dur > 0 ? Math.min(pos, dur) : pos;
}

export function trackFraction(track, now) {
  const dur = Number(track?.durMs) || 0;
  return dur > 0 ? trackPosition(track, now) / dur : 0;
}

// m:ss, minutes unpadded.
export function clockText(ms) {
  const t = Math.max(0, Math.round(ms / 1000));
  return `${Math.floor(t / 60)}:${String(t % 60).padStart(2, "0")}`;
}

// Scale and opacity of a lyric line by its distance from the current one (negative: already sung).
export function lineLook(offset) {
  const d = Math.abs(offset);
  const scale = d === 0 ? 1 : d === 1 ? 0.8 : d === 2 ? 0.7 : 0.66;
  const after = [1, 0.75, 0.45, 0.22];
  const before = [1, 0.4, 0.2];
  const opacity = offset >= 0 ? (after[d] ?? 0) : (before[d] ?? 0);
  return { scale, opacity };
}

// The tops of every line, given their unscaled heights, the middle of the container and the
// current line (-1: none yet, the first line waits just below the middle).
export function lineTops(heights, mid, current, gap = 10) {
  const n = heights.length;
  const tops = new Array(n).fill(0);
  if (n === 0) return tops;
  const anchor = current >= 0 ? current : 0;
  const scaleOf = (x) => lineLook(x - current).scale;
  tops[anchor] = current >= 0 ? mid - heights[anchor] / 2 : mid + gap;
  for (let x = anchor + 1; x < n; x++) tops[x] = tops[x - 1] + heights[x - 1] * scaleOf(x - 1) + gap;
  for (let x = anchor - 1; x >= 0; x--) tops[x] = tops[x + 1] - gap - heights[x] * scaleOf(x);
  return tops;
}
