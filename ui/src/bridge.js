// The way out of the page. The host injects its bridge before any page script runs, so it is looked
// up once here; without it the page runs in preview mode and a stand-in answers every command.

const found = globalThis.__CORVANE__;
export const bridge = found && typeof found.invoke === "function" ? found : null;
export const hasBridge = bridge !== null;

let previewAnswer = async () => null;

export function setPreviewAnswer(fn) {
  previewAnswer = fn;
}

// Every ordinary command goes through here. No error handling: the caller decides what a
// rejection (the back end's error text) means.
export function callBackend(cmd, args = {}) {
  if (bridge) return bridge.invoke(cmd, args);
  return Promise.resolve().then(() => previewAnswer(cmd, args));
}

// Window, language and log commands: only with the host, never awaited, failures dropped.
export function sendDirect(cmd, args) {
  if (!bridge) return;
  try {
    Promise.resolve(bridge.invoke(cmd, args)).catch(() => {});
  } catch {
    // A throwing bridge must not take the caller down with it.
  }
}

export function pageLog(msg) {
  if (bridge) sendDirect("log_ui", { msg });
  else console.debug("[corvane]", msg);
}

// The host hands each listener the event as {event, payload}; the page's handlers take the payload.
export function listen(name, handler) {
  if (!bridge) return Promise.resolve(() => {});
  return bridge.listen(name, (event) => handler(event?.payload));
}
