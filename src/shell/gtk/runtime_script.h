// The page runtime `ovato`, injected before any page script runs: page
// calls as promises, event subscriptions and window controls. Calls and
// window controls travel through the "ovato" message channel, whose
// replies carry a JSON envelope; events arrive through the hidden
// dispatcher that the shell calls with the event's name and JSON text.
#pragma once

namespace ombrel::shell::gtk {

inline constexpr const char* kRuntimeScript = R"JS(
(() => {
  'use strict';
  const channel = window.webkit.messageHandlers.ovato;
  const send = (message) => channel.postMessage(JSON.stringify(message));
  const unwrap = (reply) => {
    const envelope = JSON.parse(reply);
    if (envelope.ok) return envelope.value;
    throw new Error(envelope.error);
  };
  const call = (name, ...args) => {
    const method = String(name).includes('.') ? String(name) : 'Reader.' + name;
    let message;
    try {
      message = JSON.stringify({ call: method, args });
    } catch (error) {
      return Promise.reject(error);
    }
    return channel.postMessage(message).then(unwrap);
  };
  const handlers = new Map();
  const subscribe = (name, handler, once) => {
    if (typeof handler !== 'function') return () => {};
    const entry = { handler, once };
    if (!handlers.has(name)) handlers.set(name, new Set());
    handlers.get(name).add(entry);
    return () => handlers.get(name)?.delete(entry);
  };
  const dispatch = (name, payload) => {
    const set = handlers.get(name);
    if (!set || set.size === 0) return;
    const value = JSON.parse(payload);
    for (const entry of [...set]) {
      if (entry.once) set.delete(entry);
      try {
        entry.handler(value);
      } catch (error) {
        console.error(error);
      }
    }
  };
  Object.defineProperty(window, '__ovatoDispatch', { value: dispatch });
  const control = (action, value) => send({ window: action, value }).then(unwrap);
  const windowControls = Object.freeze({
    minimize: () => control('minimize'),
    maximize: () => control('maximize'),
    unmaximize: () => control('unmaximize'),
    toggleMaximize: () => control('toggleMaximize'),
    isMaximized: () => control('isMaximized'),
    toggleFullScreen: () => control('toggleFullScreen'),
    close: () => control('close'),
    setTitle: (title) => control('setTitle', String(title)),
  });
  Object.defineProperty(window, 'ovato', {
    value: Object.freeze({
      call,
      on: (name, handler) => subscribe(name, handler, false),
      once: (name, handler) => subscribe(name, handler, true),
      window: windowControls,
    }),
  });
  const ready = () => send({ ready: true });
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', ready, { once: true });
  else ready();
})();
)JS";

}  // namespace ombrel::shell::gtk
