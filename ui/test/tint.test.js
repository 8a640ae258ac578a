import { describe, it, expect } from "vitest";
import { tintFromPixels, rgbToHsl, hslToRgb, DEFAULT_TINT } from "../src/island/tint.js";

// A 24 x 24 image of one colour, or of two halves, as RGBA bytes.
function image(...colours) {
  const data = new Uint8ClampedArray(24 * 24 * 4);
  for (let p = 0; p < 24 * 24; p++) data.set(colours[Math.floor((p * colours.length) / (24 * 24))], p * 4);
  return data;
}

describe("album tint", () => {
  const table = [
    ["all grey gives the default", image([128, 128, 128, 255]), DEFAULT_TINT],
    ["all dark gives the default", image([20, 10, 10, 255]), DEFAULT_TINT],
    ["near white gives the default", image([250, 245, 245, 255]), DEFAULT_TINT],
    ["transparent pixels give the default", image([255, 0, 0, 100]), DEFAULT_TINT],
    // Pure red: hue 0, saturation clamped down to 0.62, lightness up to 0.58.
    ["pure red becomes a soft red", image([255, 0, 0, 255]), "#d65151"],
    ["pure blue becomes a soft blue", image([0, 0, 255, 255]), "#5151d6"],
    // A pale colour keeps its hue and saturation; its lightness is lowered to 0.68.
    ["a pale green is kept in range", image([200, 240, 200, 255]), "#7fdc7f"],
    ["grey pixels do not dilute the colour", image([128, 128, 128, 255], [255, 0, 0, 255]), "#d65151"],
  ];
  for (const [name, pixels, want] of table) it(name, () => expect(tintFromPixels(pixels)).toBe(want));

  it("a few colourful pixels under the total weight give the default", () => {
    const data = image([128, 128, 128, 255]);
    data.set([191, 64, 64, 255], 0); // saturation 0.5: weight 0.25
    expect(tintFromPixels(data)).toBe(DEFAULT_TINT);
  });
});

describe("colour conversion", () => {
  it("reads CSS HSL", () => {
    expect(rgbToHsl(1, 0, 0)).toEqual({ h: 0, s: 1, l: 0.5 });
    const c = rgbToHsl(0.5, 0.5, 0.5);
    expect([c.s, c.l]).toEqual([0, 0.5]);
  });
  it("goes round", () => {
    const { h, s, l } = rgbToHsl(0.2, 0.6, 0.4);
    hslToRgb(h, s, l).forEach((v, i) => expect(v).toBeCloseTo([0.2, 0.6, 0.4][i], 9));
  });
});
