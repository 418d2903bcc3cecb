// The page runtime `ovato`, injected before any page script runs: page
// calls as promises, event subscriptions and window controls. Everything
// travels through the "ovato" message channel, and every answer with
// content is given while the shell handles the message that asks for it
// (gtk_window.h says why):
// - a window control gets its envelope ({ok, value} or {ok, error, kind}) at once;
// - a page call gets either an envelope at once (a call that cannot run) or
//   a number once its result is ready, and fetches the envelope with
//   {take: number};
// - events: a standing request {next: true} is answered with the next held
//   event ({name, value}) or, when one arrives later, with a flag, upon
//   which the page asks again. A refused request (a newer one took its
//   place, or a load of another page was under way) is asked again after a
//   short, growing pause, so that events never stop for good.
// A document (an object with a revision and a markdown text) whose revision
// this page was the last to receive comes with its text left out (markdown
// null): a loaded document arrives both as an event and as the opening
// call's result, and its text crosses once. The runtime keeps the last text
// it received and puts it back before anyone sees the document.
#pragma once

namespace ombrel::shell::gtk {

inline constexpr const char* kRuntimeScript = R"JS(
(() => {
  'use strict';
  const channel = window.webkit.messageHandlers.ovato;
  // A failure carries the back end's message text and, beside it, the kind
  // of failure that the page branches on.
  const unwrap = (envelope) => {
    if (envelope.ok) return envelope.value;
    const failure = new Error(envelope.error);
    if (typeof envelope.kind === 'string') failure.kind = envelope.kind;
    throw failure;
  };
  // The last document text received, with its revision.
  let known = null;
  const complete = (value) => {
    if (value === null || typeof value !== 'object' || typeof value.revision !== 'number' || !('markdown' in value)) return;
    if (typeof value.markdown === 'string') {
      known = { revision: value.revision, markdown: value.markdown };
    } else if (value.markdown === null) {
      if (known === null || known.revision !== value.revision) throw new Error('调用结果已失效，请重试');
      value.markdown = known.markdown;
    }
  };
  const completeEnvelope = (envelope) => {
    if (envelope !== null && typeof envelope === 'object' && envelope.ok) complete(envelope.value);
    return envelope;
  };
  const call = (name, ...args) => {
    const method = String(name).includes('.') ? String(name) : 'Reader.' + name;
    let encoded;
    try {
      encoded = JSON.stringify(args);
    } catch (error) {
      return Promise.reject(error);
    }
    return channel
      .postMessage({ call: method, args: encoded })
      .then((answer) => (typeof answer === 'number' ? channel.postMessage({ take: answer }).then(completeEnvelope) : answer))
      .then(unwrap);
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
  // Events come as answers to one standing request. Asking again before
  // handing an event on keeps them flowing in order.
  let pause = 0;
  const next = () =>
    channel.postMessage({ next: true }).then(
      (answer) => {
        pause = 0;
        next();
        if (answer === null || typeof answer !== 'object') return;
        try {
          complete(answer.value);
        } catch (error) {
          console.error(error);
          return;
        }
        handOn(answer.name, answer.value);
      },
      () => {
        pause = Math.min(pause ? pause * 2 : 50, 2000);
        setTimeout(next, pause);
      },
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
