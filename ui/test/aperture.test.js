import { describe, it, expect } from "vitest";
import { apertureGeometry, openingCurve, closingCurve } from "../src/aperture.js";

// Reads the six seams back out of the path data: start point, arc radius, end point.
function seams(d) {
  const re = /M(-?[\d.]+) (-?[\d.]+)A([\d.]+) ([\d.]+) 0 0 1 (-?[\d.]+) (-?[\d.]+)/g;
  return [...d.matchAll(re)].map((m) => m.slice(1).map(Number));
}

const angleOf = (x, y) => ((Math.atan2(y - 50, x - 50) * 180) / Math.PI + 360) % 360;
const radiusOf = (x, y) => Math.hypot(x - 50, y - 50);

describe("aperture geometry", () => {
  it("at level 1: hole 25, no twist, arcs of 30 from 60k on the hole to 60k + 60 at 46", () => {
    const g = apertureGeometry(1);
    expect(g.r).toBe("25.00");
    const s = seams(g.d);
    expect(s).toHaveLength(6);
    s.forEach(([sx, sy, rx, ry, ex, ey], k) => {
      expect(rx).toBe(30);
      expect(ry).toBe(30);
      expect(radiusOf(sx, sy)).toBeCloseTo(25, 1);
      expect(angleOf(sx, sy)).toBeCloseTo((60 * k) % 360, 0);
      expect(radiusOf(ex, ey)).toBeCloseTo(46, 1);
      expect(angleOf(ex, ey)).toBeCloseTo((60 * k + 60) % 360, 0);
    });
    expect(g.d.startsWith("M75.00 50.00A30 30 0 0 1 73.00 89.84")).toBe(true);
  });

  it("at level 0: hole 2, twisted by 75 degrees, arcs of 38 reaching 60k + 157", () => {
    const g = apertureGeometry(0);
    expect(g.r).toBe("2.00");
    seams(g.d).forEach(([sx, sy, rx, , ex, ey], k) => {
      expect(rx).toBe(38);
      expect(angleOf(sx, sy)).toBeCloseTo((60 * k + 75) % 360, 0);
      expect(angleOf(ex, ey)).toBeCloseTo((60 * k + 157) % 360, 0);
    });
  });

  it("at level 1.2: a wider hole with the seams of level 1", () => {
    const wide = apertureGeometry(1.2);
    expect(wide.r).toBe("29.60");
    const seamsOf = (d) => seams(d).map((s) => s.slice(2));
    expect(seamsOf(wide.d)).toEqual(seamsOf(apertureGeometry(1).d));
  });

  it("never lets the hole vanish below a level of 0", () => {
    expect(apertureGeometry(-1).r).toBe("0.60");
  });

  it("writes coordinates with two decimals", () => {
    expect(apertureGeometry(0.37).d).toMatch(/^(M-?\d+\.\d\d -?\d+\.\d\dA[\d.]+ [\d.]+ 0 0 1 -?\d+\.\d\d -?\d+\.\d\d){6}$/);
  });
});

describe("curves", () => {
  it("closing runs u cubed", () => {
    expect(closingCurve(0)).toBe(0);
    expect(closingCurve(0.5)).toBe(0.125);
    expect(closingCurve(1)).toBe(1);
  });

  it("opening runs 0 to 1 and overshoots to about 1.049 near 0.643", () => {
    expect(openingCurve(0)).toBeCloseTo(0, 10);
    expect(openingCurve(1)).toBe(1);
    expect(openingCurve(0.465)).toBeCloseTo(1, 2);
    expect(openingCurve(0.643)).toBeCloseTo(1.049, 3);
    let peak = 0;
    for (let u = 0; u <= 1; u += 0.001) peak = Math.max(peak, openingCurve(u));
    expect(peak).toBeLessThan(1.05);
  });
});
