// The theme the root element shows. "auto" is settled here from the system's light or dark
// preference, so the stylesheet holds each set of tokens once: a media query cannot join the
// theme's attribute selector in one rule, and the root always names the theme on screen.

const SYSTEM_LIGHT = "(prefers-color-scheme: light)";

// The theme a choice shows: "paper" or "dark". A stored value of another kind shows the default.
export function resolveTheme(choice, systemLight) {
  if (choice === "auto") return systemLight ? "paper" : "dark";
  return choice === "paper" ? "paper" : "dark";
}

export class RootTheme {
  #root;
  #systemLight;
  #choice = "dark";

  // matchMedia is the window's (a fake in tests); without one, "auto" shows dark. The change
  // listener lives until signal aborts.
  constructor({ root, matchMedia = (query) => globalThis.matchMedia?.(query), signal } = {}) {
    this.#root = root;
    this.#systemLight = matchMedia(SYSTEM_LIGHT) ?? null;
    this.#systemLight?.addEventListener("change", () => this.#show(), { signal });
  }

  // Shows a choice ("paper", "dark" or "auto") and, for "auto", follows the system from now on.
  show(choice) {
    this.#choice = choice;
    this.#show();
  }

  #show() {
    const theme = resolveTheme(this.#choice, this.#systemLight?.matches === true);
    if (this.#root.dataset.theme !== theme) this.#root.dataset.theme = theme;
  }
}
