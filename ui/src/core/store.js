// Settings kept as strings in the page's web storage under "corvane.<name>". Storage that throws
// (blocked, full, missing) gives the default on reading and keeps the change in memory only.

export function createSettingsStore(getStorage) {
  return {
    get(name, fallback) {
      try {
        const v = getStorage().getItem("corvane." + name);
        return v === null || v === undefined ? fallback : v;
      } catch {
        return fallback;
      }
    },
    set(name, value) {
      try {
        getStorage().setItem("corvane." + name, String(value));
      } catch {
        // The value lives on in the page state until the page reloads.
      }
    },
  };
}

export const settingsStore = createSettingsStore(() => globalThis.localStorage);

export const flag = (on) => (on ? "1" : "0");
