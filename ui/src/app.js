// The page's shared singletons: the state, the four marks, the island layer's controller and the
// root element's theme.
import { createPageState } from "./state.js";
import { settingsStore } from "./store.js";

export const S = createPageState(settingsStore, globalThis.navigator?.language ?? "");

// Filled at load by main.js.
export const marks = { cap: null, home: null, big: null, notch: null };
export const isle = { controller: null };
export const theme = { root: null };
export { page } from "./state.js";
