// The way out of the page. The host injects its bridge before any page script runs, so it is looked
// up once here; without it the page runs in preview mode and a stand-in answers every command.

const found = globalThis.__CORVANE__;
export const bridge = found && typeof found.invoke === "function" ? found : null;
export const hasBridge = bridge !== null;

let previewAnswer = async () => null;
let previewAgent = null;

export function setPreviewAnswer(fn) {
  previewAnswer = fn;
}

// Preview mode answers a question with a scripted agent: {ask(text, onEvent), answer(id, ok)}.
export function setPreviewAgent(agent) {
  previewAgent = agent;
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

// A question: with the host its events arrive on corvane://agent and the promise settles when the
// turn has ended; in preview mode the scripted agent hands its events to onEvent itself.
export function askBackend(args, onEvent) {
  if (bridge) return bridge.invoke("ask", args);
  return Promise.resolve().then(() => previewAgent?.ask(args.text, onEvent));
}

export function answerConfirmBackend(id, ok) {
  if (bridge) return bridge.invoke("answer_confirm", { id, ok });
  return Promise.resolve().then(() => previewAgent?.answer(id, ok));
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
