// The page's shared singletons: the state, the four marks and the island layer's controller.
import { createPageState } from "./state.js";
import { settingsStore } from "./store.js";

export const S = createPageState(settingsStore, globalThis.navigator?.language ?? "");

// Filled at load by main.js.
export const marks = { cap: null, home: null, big: null, notch: null };
export const isle = { controller: null };
export { page } from "./state.js";
