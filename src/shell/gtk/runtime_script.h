// The page runtime `ovato`, injected before any page script runs: page
// calls as promises, event subscriptions and window controls. Everything
// travels through the "ovato" message channel: calls and window controls
// get an envelope back ({ok, value} or {ok, error}) as a script value, and
// events arrive as answers to a standing request that the page renews
// after each one.
#pragma once

namespace ombrel::shell::gtk {

inline constexpr const char* kRuntimeScript = R"JS(
(() => {
  'use strict';
  const channel = window.webkit.messageHandlers.ovato;
  const unwrap = (envelope) => {
    if (!envelope.ok) throw new Error(envelope.error);
    return envelope.value;
  };
  const call = (name, ...args) => {
    const method = String(name).includes('.') ? String(name) : 'Reader.' + name;
    let encoded;
    try {
      encoded = JSON.stringify(args);
    } catch (error) {
      return Promise.reject(error);
    }
    return channel.postMessage({ call: method, args: encoded }).then(unwrap);
  };
  const handlers = new Map();
  const subscribe = (name, handler, once) => {
    if (typeof handler !== 'function') return () => {};
    const entry = { handler, once };
    if (!handlers.has(name)) handlers.set(name, new Set());
    handlers.get(name).add(entry);
    return () => handlers.get(name)?.delete(entry);
  };
  const handOn = (name, value) => {
    const set = handlers.get(name);
    if (!set) return;
    for (const entry of [...set]) {
      if (entry.once) set.delete(entry);
      try {
        entry.handler(value);
      } catch (error) {
        console.error(error);
      }
    }
  };
  // Events come as answers to one standing request, each the next event's
  // name and value. Asking again before handing the event on keeps them
  // flowing in order.
  const next = () =>
    channel.postMessage({ next: true }).then(
      (event) => {
        next();
        handOn(event.name, event.value);
      },
      () => {},
    );
  const control = (action, value) => channel.postMessage({ window: action, value }).then(unwrap);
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
  // The page is ready for events once its scripts have run.
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', next, { once: true });
  else next();
})();
)JS";

}  // namespace ombrel::shell::gtk
