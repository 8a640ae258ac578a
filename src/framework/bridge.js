// The page side of the bridge, injected before any page script runs. The native side appends
// "(config);" to this expression, so it is one function called with plain data.
//
// Native → page traffic arrives as one string of JSON through the receiver function and is only
// ever parsed, never evaluated; page → native traffic is one JSON string per message.
//
// Every frame of the page has the message channel, but only the top frame gets this script: each
// message carries the key the native side handed it, and one without is refused. The key stays in
// this closure; the message around it is written as text, not built as an object, so no getter or
// toJSON a page script puts on Object.prototype ever sees it.
(function install(config) {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(globalThis, '__CORVANE__')) return;
  const handlers = globalThis.webkit && globalThis.webkit.messageHandlers;
  const channel = handlers && handlers[config.handler];
  if (!channel) return;
  // Taken now, so a page script that replaces window.webkit later cannot redirect our calls.
  const post = channel.postMessage.bind(channel);
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const keyText = stringify(String(config.key));

  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;

  function invoke(cmd, args) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      try {
        // Arguments JSON cannot hold (a function) go as absent, as stringify would leave them out.
        const argsText = stringify(args === undefined ? {} : args);
        post(
          '{"kind":"invoke","key":' + keyText + ',"id":' + id + ',"cmd":' + stringify(String(cmd)) +
            (argsText === undefined ? '' : ',"args":' + argsText) + '}',
        );
      } catch (error) {
        pending.delete(id);
        reject(String(error));
      }
    });
  }

  function subscribe(name, handler) {
    if (typeof handler !== 'function') return Promise.reject('handler must be a function');
    const id = nextId++;
    let byId = listeners.get(name);
    if (!byId) {
      byId = new Map();
      listeners.set(name, byId);
    }
    byId.set(id, handler);
    const unlisten = () => {
      const current = listeners.get(name);
      if (!current) return;
      current.delete(id);
      if (current.size === 0) listeners.delete(name);
    };
    return Promise.resolve(unlisten);
  }

  function deliver(name, payload) {
    const byId = listeners.get(name);
    if (!byId) return;
    for (const handler of [...byId.values()]) {
      try {
        handler(payload);
      } catch (error) {
        console.error(error);
      }
    }
  }

  function settle(message) {
    const call = pending.get(message.id);
    if (!call) return;
    pending.delete(message.id);
    if (message.ok) call.resolve(message.value);
    else call.reject(typeof message.error === 'string' ? message.error : String(message.error));
  }

  function receive(text) {
    let message;
    try {
      message = parse(String(text));
    } catch {
      return;
    }
    if (message.kind === 'reply') settle(message);
    else if (message.kind === 'events') for (const event of message.events) deliver(event.name, event.payload);
  }

  Object.defineProperty(globalThis, config.receiver, { value: receive });
  const bridge = Object.freeze({
    invoke,
    listen: (name, handler) =>
      typeof handler === 'function'
        ? subscribe(String(name), (payload) => handler({ event: String(name), payload }))
        : Promise.reject('handler must be a function'),
    onFocusChanged: (handler) => subscribe(config.focusEvent, handler),
    onDragDrop: (handler) => subscribe(config.dragEvent, handler),
    appVersion: () => Promise.resolve(config.version),
    requestFocus: () => Promise.reject(config.focusRefused),
  });
  Object.defineProperty(globalThis, '__CORVANE__', { value: bridge, enumerable: true });
})
