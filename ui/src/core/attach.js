// The file attached to the next question. A drop, the file picker and the island's file card all
// attach through here; the compose bar redraws on "compose:sync".
import { S } from "./state.js";
import { bus } from "./bus.js";
import { makeTimer } from "./util.js";

const JUST_RECEIVED_MS = 3000;
const justReceived = makeTimer();

export function attachFile(name, path) {
  S.file = { name, path };
  S.justReceived = true;
  justReceived.start(JUST_RECEIVED_MS, () => {
    S.justReceived = false;
  });
  bus.emit("compose:sync");
}

// The last segment of a path, split at either separator (paths may come from Windows peers).
export function baseName(path) {
  return String(path).split(/[\\/]/).filter(Boolean).pop() ?? String(path);
}
