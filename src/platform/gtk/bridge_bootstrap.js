// Page side of the bridge. The native side injects this at document start
// into the top frame only, as `(<this function>)(token, label)`. The token
// lives in this closure alone: frames that see the message handler (embedded
// product pages included) cannot learn it, so the native side refuses them.
function (token, label) {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.norvu;
  if (!channel) return;
  // Captured now, before page code runs and could replace them.
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const listeners = new Map();

  function unpack(reply) {
    let answer;
    try {
      answer = parse(reply);
    } catch (error) {
      throw "bad reply";
    }
    if (answer !== null && typeof answer === "object" && answer.ok === true) return answer.v;
    throw answer !== null && typeof answer === "object" ? answer.e : "bad reply";
  }

  function invoke(cmd, args) {
    if (args === undefined) args = {};
    if (args === null || typeof args !== "object" || Array.isArray(args)) {
      return Promise.reject("invalid arguments: an object is expected");
    }
    let text;
    try {
      text = stringify({ t: token, k: "invoke", c: String(cmd), a: args });
    } catch (error) {
      return Promise.reject(String(error));
    }
    return post(text).then(unpack);
  }

  function listen(event, handler) {
    const name = String(event);
    let set = listeners.get(name);
    if (!set) {
      set = new Set();
      listeners.set(name, set);
    }
    // Each listen call gets its own entry, so the same handler can be
    // registered twice and removed once.
    const entry = { handler };
    set.add(entry);
    return function unlisten() {
      set.delete(entry);
      if (set.size === 0 && listeners.get(name) === set) listeners.delete(name);
    };
  }

  function emit(event, payload) {
    return invoke("event.emit", { event: String(event), payload: payload === undefined ? null : payload });
  }

  function mark(name) {
    post(stringify({ t: token, k: "mark", n: String(name) })).catch(function () {});
  }

  function deliver(event, payloadJson) {
    const set = listeners.get(String(event));
    if (!set) return;
    let payload;
    try {
      payload = parse(payloadJson);
    } catch (error) {
      return;
    }
    for (const entry of Array.from(set)) {
      try {
        entry.handler({ event: String(event), payload });
      } catch (error) {
        // One failing listener must not keep the event from the others.
        setTimeout(function () { throw error; });
      }
    }
  }

  Object.defineProperty(window, "__NORVU_IPC__", {
    value: Object.freeze({ label, invoke, listen, emit, mark, __deliver: deliver }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
}
