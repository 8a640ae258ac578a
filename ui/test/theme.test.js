import { describe, it, expect } from "vitest";
import { RootTheme, resolveTheme } from "../src/core/theme.js";

// A media query list the test flips by hand; it keeps the query it was asked for.
class FakeQuery extends EventTarget {
  constructor(query, matches) {
    super();
    this.media = query;
    this.matches = matches;
  }
  flip(matches) {
    this.matches = matches;
    this.dispatchEvent(new Event("change"));
  }
}

function setUp(systemLight, signal) {
  const root = { dataset: {} };
  let query = null;
  const theme = new RootTheme({
    root,
    matchMedia: (q) => (query = new FakeQuery(q, systemLight)),
    signal,
  });
  return { root, theme, query };
}

describe("resolveTheme", () => {
  const cases = [
    ["paper stays paper on a dark system", "paper", false, "paper"],
    ["dark stays dark on a light system", "dark", true, "dark"],
    ["auto on a light system is paper", "auto", true, "paper"],
    ["auto on a dark system is dark", "auto", false, "dark"],
    ["a stored value of another kind is dark", "sepia", true, "dark"],
  ];
  for (const [name, choice, systemLight, want] of cases) {
    it(name, () => expect(resolveTheme(choice, systemLight)).toBe(want));
  }
});

describe("RootTheme", () => {
  it("asks the system about light and shows auto as paper on a light system", () => {
    const { root, theme, query } = setUp(true);
    expect(query.media).toBe("(prefers-color-scheme: light)");
    theme.show("auto");
    expect(root.dataset.theme).toBe("paper");
  });

  it("follows the system while auto, and ignores it for a fixed choice", () => {
    const { root, theme, query } = setUp(false);
    theme.show("auto");
    expect(root.dataset.theme).toBe("dark");
    query.flip(true);
    expect(root.dataset.theme).toBe("paper");
    query.flip(false);
    expect(root.dataset.theme).toBe("dark");

    theme.show("paper");
    query.flip(true);
    query.flip(false);
    expect(root.dataset.theme).toBe("paper");
    theme.show("auto");
    expect(root.dataset.theme).toBe("dark");
  });

  it("stops following once its signal aborts", () => {
    const life = new AbortController();
    const { root, theme, query } = setUp(false, life.signal);
    theme.show("auto");
    life.abort();
    query.flip(true);
    expect(root.dataset.theme).toBe("dark");
  });

  it("shows auto as dark where the system cannot be asked", () => {
    const root = { dataset: {} };
    new RootTheme({ root, matchMedia: () => undefined }).show("auto");
    expect(root.dataset.theme).toBe("dark");
  });
});
