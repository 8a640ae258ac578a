import { describe, it, expect } from "vitest";
import { escapeHtml } from "../src/core/util.js";
import { shouldShowClip } from "../src/sys.js";

describe("escapeHtml", () => {
  it("replaces the five markup characters and nothing else", () => {
    expect(escapeHtml(`<a href="x">Tom & Jerry's</a> · 한글`)).toBe(
      "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt; · 한글",
    );
    expect(escapeHtml("&amp;")).toBe("&amp;amp;");
    expect(escapeHtml(1400)).toBe("1400");
  });
});

describe("copied-text card guard", () => {
  const cases = [
    ["folded, on, new text", "hello", "hidden", true, "", true],
    ["unfolded island", "hello", "home", true, "", false],
    ["setting off", "hello", "hidden", false, "", false],
    ["only white space", "  \n", "hidden", true, "", false],
    ["the page's own copy, trimmed on both sides", " answer \n", "hidden", true, "answer ", false],
  ];
  for (const [name, text, view, on, own, want] of cases) {
    it(name, () => expect(shouldShowClip(text, view, on, own)).toBe(want));
  }
});
