// Installed before the page's own script: a stand-in for the host's bridge that records every call
// and lets the test emit events. A test can change a reply (reply), make a command fail with a
// text (fail), or hold its calls until it settles them one by one, in any order (hold, settle);
// replies.heldFromStart names the commands held before the page's first call; replies.insideFromStart
// has the pointer rest on the island from the moment the page listens for it.
export function fakeBridge({ heldFromStart = [], insideFromStart = false, ...replies }) {
  // The app's bridge is the top frame's alone; the browser runs init scripts in every frame.
  if (globalThis !== globalThis.top) return;
  const defaults = {
    get_connection: { provider: "claude", cc: "plan", codex: "missing", keyHint: null, active: "cc" },
    list_reminders: [],
    list_todos: [],
    get_shortcut: "Alt + Space",
    media_now: null,
    check_update: null,
    scan_trace: [],
    get_autostart: false,
    get_trace_roots: [],
  };
  const answers = Object.assign(defaults, replies);
  const calls = [];
  const listeners = new Map();
  const focus = [];
  const drops = [];
  const failing = new Map();
  const held = new Map(heldFromStart.map((cmd) => [cmd, []]));
  const clone = (v) => (v === undefined ? v : JSON.parse(JSON.stringify(v)));
  window.__fake = {
    calls,
    subscribed: () => [...listeners.keys()],
    // Delivered as the host does: {event, payload}.
    emit(name, payload) {
      for (const h of listeners.get(name) ?? []) h({ event: name, payload: clone(payload) });
    },
    focus(on) {
      for (const h of focus) h(on);
    },
    drop(e) {
      for (const h of drops) h(clone(e));
    },
    reply(cmd, value) {
      answers[cmd] = value;
    },
    fail(cmd, text) {
      if (text === null) failing.delete(cmd);
      else failing.set(cmd, text);
    },
    hold(cmd) {
      held.set(cmd, []);
    },
    held: (cmd) => held.get(cmd)?.length ?? 0,
    // Settles the index-th held call of cmd with a reply, or with a failure text.
    settle(cmd, index, value, failure) {
      const call = held.get(cmd)[index];
      if (failure) call.reject(failure);
      else call.resolve(clone(value));
    },
  };
  globalThis.__CORVANE__ = Object.freeze({
    invoke(cmd, args) {
      calls.push({ cmd, args: clone(args) });
      if (failing.has(cmd)) return Promise.reject(failing.get(cmd));
      if (held.has(cmd)) return new Promise((resolve, reject) => held.get(cmd).push({ resolve, reject }));
      if (Object.prototype.hasOwnProperty.call(answers, cmd)) return Promise.resolve(clone(answers[cmd]));
      return Promise.resolve(null);
    },
    listen(name, handler) {
      if (!listeners.has(name)) listeners.set(name, []);
      listeners.get(name).push(handler);
      if (name === "corvane://hover" && insideFromStart) queueMicrotask(() => handler({ event: name, payload: true }));
      return Promise.resolve(() => {});
    },
    onFocusChanged(handler) {
      focus.push(handler);
      return Promise.resolve(() => {});
    },
    onDragDrop(handler) {
      drops.push(handler);
      return Promise.resolve(() => {});
    },
    appVersion: () => Promise.resolve("0.3.0"),
    requestFocus: () => Promise.reject("focus is not allowed"),
  });
}
