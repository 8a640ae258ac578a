// The album tint: the cover's typical colourful colour, tamed to a soft light accent. The pixel
// arithmetic is pure; reading the cover needs a page (an image and a canvas).

export const DEFAULT_TINT = "#f1e4c4";
const SIDE = 24;

// HSL as in CSS Color, channels in 0..1, hue in degrees.
export function rgbToHsl(r, g, b) {
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const l = (max + min) / 2;
  const d = max - min;
  if (d === 0) return { h: 0, s: 0, l };
  const s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
  let h;
  if (max === r) h = (g - b) / d + (g < b ? 6 : 0);
  else if (max === g) h = (b - r) / d + 2;
  else h = (r - g) / d + 4;
  return { h: h * 60, s, l };
}

export function hslToRgb(h, s, l) {
  const hue = (((h % 360) + 360) % 360) / 360;
  if (s === 0) return [l, l, l];
  const q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const p = 2 * l - q;
  const channel = (t) => {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1 / 6) return p + (q - p) * 6 * t;
    if (t < 1 / 2) return q;
    if (t < 2 / 3) return p + (q - p) * (2 / 3 - t) * 6;
    return p;
  };
  return [channel(hue + 1 / 3), channel(hue), channel(hue - 1 / 3)];
}

const hex2 = (v) => Math.min(255, Math.max(0, Math.round(v * 255))).toString(16).padStart(2, "0");

// RGBA bytes (any count of pixels) to the tint: colourful, mid-light pixels vote, weighted by
// their saturation squared; greys, near-blacks, near-whites and see-through pixels do not.
export function tintFromPixels(data) {
  let r = 0;
  let g = 0;
  let b = 0;
  let total = 0;
  for (let i = 0; i + 3 < data.length; i += 4) {
    if (data[i + 3] < 128) continue;
    const pr = data[i] / 255;
    const pg = data[i + 1] / 255;
    const pb = data[i + 2] / 255;
    const { s, l } = rgbToHsl(pr, pg, pb);
    if (l < 0.12 || l > 0.92 || s < 0.18) continue;
    const w = s * s;
    r += pr * w;
    g += pg * w;
    b += pb * w;
    total += w;
  }
  if (total < 0.5) return DEFAULT_TINT;
  const mean = rgbToHsl(r / total, g / total, b / total);
  const s = Math.min(0.62, Math.max(0.32, mean.s));
  const l = Math.min(0.68, Math.max(0.58, mean.l));
  return "#" + hslToRgb(mean.h, s, l).map(hex2).join("");
}

// The tint of a cover given as a data URL. current: what stays when no canvas can be read.
export async function albumTint(thumb, current = DEFAULT_TINT) {
  if (!thumb) return DEFAULT_TINT;
  const img = new Image();
  try {
    img.src = thumb;
    await img.decode();
  } catch {
    return DEFAULT_TINT;
  }
  const canvas = document.createElement("canvas");
  canvas.width = SIDE;
  canvas.height = SIDE;
  const ctx = canvas.getContext("2d", { willReadFrequently: true });
  if (!ctx) return current;
  try {
    ctx.drawImage(img, 0, 0, SIDE, SIDE);
    return tintFromPixels(ctx.getImageData(0, 0, SIDE, SIDE).data);
  } catch {
    return DEFAULT_TINT;
  }
}
