// A stand-in for the desktop shell's page runtime, injected before the page's
// scripts. Calls are recorded and answered from window.__fake.answers (a
// value, { reject: message, kind }, or a function of the call's arguments that
// returns either); tests send events with __fake.emit.
(() => {
  const handlers = new Map();
  const fake = {
    calls: [],
    answers: {},
    maximized: 0,
    emit(event, payload) {
      for (const entry of handlers.get(event) ?? []) {
        entry.handler(payload);
        if (entry.once) handlers.get(event).delete(entry);
      }
    },
  };
  const subscribe = (once) => (event, handler) => {
    if (!handlers.has(event)) handlers.set(event, new Set());
    handlers.get(event).add({ handler, once });
  };
  window.__fake = fake;
  window.ovato = {
    call(name, ...args) {
      fake.calls.push([name, ...args]);
      let answer = fake.answers[name];
      if (typeof answer === 'function') {
        try {
          answer = answer(...args);
        } catch (error) {
          return Promise.reject(error);
        }
      }
      if (answer && typeof answer === 'object' && 'reject' in answer) {
        // As the shell's runtime does, the failure carries its kind beside the text.
        const failure = new Error(answer.reject);
        if (answer.kind) failure.kind = answer.kind;
        return Promise.reject(failure);
      }
      return Promise.resolve(answer === undefined ? null : answer);
    },
    on: subscribe(false),
    once: subscribe(true),
    window: {
      toggleMaximize() {
        fake.maximized += 1;
        return Promise.resolve();
      },
    },
  };
})();
