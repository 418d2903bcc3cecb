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
// A long text crosses in several frames (shell/document_lead.h): first
// {lead: document} with the text's leading piece, handed to the handlers of
// "document-lead" so that the page can show its first screen, then {more:
// text} for each further piece but the last, then the document event with
// the last piece, marked afterLead; the runtime joins the pieces. A call's
// result that comes in between, without its text, waits for the rest.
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
  const stale = () => new Error('调用结果已失效，请重试');
  // The last document text received, with its revision.
  let known = null;
  // The leading piece of a long text whose rest is yet to come, and the
  // completions that wait for it.
  let arriving = null;
  const settleArriving = () => {
    const waiting = arriving === null ? [] : arriving.waiting;
    arriving = null;
    for (const done of waiting) done();
  };
  // Puts a document's text in place; a promise when it has yet to arrive.
  const complete = (value) => {
    if (value === null || typeof value !== 'object' || typeof value.revision !== 'number' || !('markdown' in value)) return;
    if (value.afterLead === true) {
      delete value.afterLead;
      if (arriving === null || arriving.revision !== value.revision || typeof value.markdown !== 'string') {
        settleArriving();
        throw stale();
      }
      value.markdown = arriving.markdown + value.markdown;
      known = { revision: value.revision, markdown: value.markdown };
      settleArriving();
    } else if (typeof value.markdown === 'string') {
      known = { revision: value.revision, markdown: value.markdown };
    } else if (value.markdown === null) {
      if (known !== null && known.revision === value.revision) {
        value.markdown = known.markdown;
      } else if (arriving !== null && arriving.revision === value.revision) {
        return new Promise((resolve, reject) => arriving.waiting.push(() => {
          if (known !== null && known.revision === value.revision) {
            value.markdown = known.markdown;
            resolve();
          } else {
            reject(stale());
          }
        }));
      } else {
        throw stale();
      }
    }
  };
  const completeEnvelope = (envelope) => {
    if (envelope === null || typeof envelope !== 'object' || !envelope.ok) return envelope;
    const waiting = complete(envelope.value);
    return waiting ? waiting.then(() => envelope) : envelope;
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
        if (answer.lead !== null && typeof answer.lead === 'object') {
          // A piece that never got its rest leaves nothing waiting.
          settleArriving();
          arriving = { revision: answer.lead.revision, markdown: answer.lead.markdown, waiting: [] };
          handOn('document-lead', answer.lead);
          return;
        }
        if (typeof answer.more === 'string') {
          if (arriving !== null) arriving.markdown += answer.more;
          return;
        }
        let waiting;
        try {
          waiting = complete(answer.value);
        } catch (error) {
          console.error(error);
          return;
        }
        if (waiting) waiting.then(() => handOn(answer.name, answer.value), (error) => console.error(error));
        else handOn(answer.name, answer.value);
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
