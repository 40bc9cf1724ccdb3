// Page side of the bridge. The native side injects this at document start
// into the top frame only, as `(<this function>)(token, label)`. Frames
// (embedded product pages included) find no message handler: the program's
// web-process module takes it from them. The token lives in this closure
// alone, so were a frame to reach the handler, the native side would still
// refuse it.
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
  // The binary road: byte arrays go as the raw body of a POST to our own
  // endpoint, the token and the rest of the request in headers. Everything
  // that touches the token is captured here, before page code runs.
  const fetchNative = window.fetch;
  const responseText = window.Response && window.Response.prototype.text;
  const responseBytes = window.Response && window.Response.prototype.arrayBuffer;
  const headerOf = window.Headers && window.Headers.prototype.get;
  const headersProperty = window.Response && Object.getOwnPropertyDescriptor(window.Response.prototype, "headers");
  const responseHeaders = headersProperty && headersProperty.get;
  const call = Reflect.apply;
  const create = Object.create;
  const ownKeys = Object.keys;
  const arrayFrom = Array.from;
  const encode = encodeURIComponent;
  const Bytes = Uint8Array;
  const Buffer = ArrayBuffer;
  const endpoint = "app://localhost/__norvu_ipc__";
  // Where the program's web process module hands over response bodies that
  // came as memory: taken off the window here, so no page script can call it.
  const takeMapped = typeof window.__norvuTakeMapped === "function" ? window.__norvuTakeMapped : null;
  delete window.__norvuTakeMapped;
  // Long answers and payloads are parked natively and taken by id.
  const Decoder = window.TextDecoder;
  const decode = Decoder && Decoder.prototype.decode;
  const define = Object.defineProperty;
  const isArray = Array.isArray;
  const all = Promise.all.bind(Promise);
  const TextMap = Map;
  // The size of the pieces a parked text comes in; a shorter one is the last.
  const piece = 1 << 20;
  const decodeOptions = Object.freeze({ stream: true });

  function answerOf(answer) {
    if (answer !== null && typeof answer === "object" && answer.ok === true) return answer.v;
    throw answer !== null && typeof answer === "object" ? answer.e : "bad reply";
  }

  function unpack(reply) {
    let answer;
    try {
      answer = parse(reply);
    } catch (error) {
      throw "bad reply";
    }
    if (answer !== null && typeof answer === "object" && answer.parked !== undefined) {
      return unpark(answer.parked).then(answerOf);
    }
    return answerOf(answer);
  }

  // One request to our own endpoint, the token and one more header with it.
  // Prototype-free, so no getter the page defines sees the token; kept out
  // of the memory cache, as every answer is read once.
  function endpointFetch(method, name, value, body, mapped) {
    const headers = create(null);
    headers["X-Norvu-Token"] = token;
    headers[name] = value;
    if (mapped) headers["X-Norvu-Mapped"] = "1";
    const init = create(null);
    init.method = method;
    init.headers = headers;
    if (body !== undefined) init.body = body;
    init.cache = "no-store";
    return call(fetchNative, window, [endpoint, init]);
  }

  function parkedRequest(id, method) {
    return endpointFetch(method, "X-Norvu-Parked", id);
  }

  // The text parked under `id`, taken (and so released) a piece at a time:
  // the next piece is asked for once the last is in. The pieces are decoded
  // and joined by the decoding worker when there is one, so the page's
  // thread gets one flat string; here otherwise.
  function takeParked(id) {
    return decodingWorker().then(function (worker) {
      return worker === null ? takeHere(id) : takeThere(worker, id);
    });
  }

  // Each piece's bytes, in order, to `use`; resolves once the last was used.
  function eachPiece(id, use) {
    function next() {
      return parkedRequest(id, "GET").then(function (response) {
        if (response.status !== 200) {
          return call(responseText, response, []).then(function (why) {
            throw why;
          });
        }
        return call(responseBytes, response, []).then(function (buffer) {
          const last = buffer.byteLength < piece;
          use(buffer, last);
          return last ? undefined : next();
        });
      });
    }
    return next();
  }

  function takeHere(id) {
    const decoder = new Decoder();
    let text = "";
    return eachPiece(id, function (buffer, last) {
      text += call(decode, decoder, [new Bytes(buffer), decodeOptions]);
      if (last) text += call(decode, decoder, []);
    }).then(function () {
      return text;
    });
  }

  // The decoding worker: fed the pieces of each text (their buffers moved,
  // not copied), it answers with the whole text once the last is in. It
  // runs a source of ours and never sees the token.
  function decoderMain() {
    "use strict";
    const jobs = new Map();
    self.onmessage = function (event) {
      const message = event.data;
      if (message.d) return jobs.delete(message.j);
      let job = jobs.get(message.j);
      if (job === undefined) {
        job = { decoder: new TextDecoder(), text: "" };
        jobs.set(message.j, job);
      }
      try {
        job.text += job.decoder.decode(new Uint8Array(message.b), { stream: true });
        if (!message.l) return;
        jobs.delete(message.j);
        self.postMessage({ j: message.j, t: job.text + job.decoder.decode() });
      } catch (error) {
        jobs.delete(message.j);
        self.postMessage({ j: message.j, e: String(error) });
      }
    };
    self.postMessage("ready");
  }
  const decoderSource = "(" + call(Function.prototype.toString, decoderMain, []) + ")();";
  const WorkerType = window.Worker;
  const workerPost = WorkerType && WorkerType.prototype.postMessage;
  const workerEnd = WorkerType && WorkerType.prototype.terminate;
  const later = setTimeout;
  // A worker silent this long after its start is given up for decoding here:
  // a text must never wait on a worker that will not come.
  const workerStartMs = 3000;
  const listenOn = window.EventTarget && window.EventTarget.prototype.addEventListener;
  const dataProperty = window.MessageEvent && Object.getOwnPropertyDescriptor(window.MessageEvent.prototype, "data");
  const messageData = dataProperty && dataProperty.get;
  const Waiter = Promise;
  let decoderUrl = null;
  try {
    decoderUrl = window.URL.createObjectURL(new window.Blob([decoderSource], { type: "text/javascript" }));
  } catch (error) {
    decoderUrl = null;
  }
  let decoding = null;
  let jobCount = 0;
  const jobs = new TextMap();

  // The worker, started at the first parked text and kept; null when this
  // view cannot run it (then the pieces are decoded here).
  function decodingWorker() {
    if (decoding === null) decoding = new Waiter(startWorker);
    return decoding;
  }

  function startWorker(resolve) {
    if (decoderUrl === null || !WorkerType || !workerPost || !listenOn || !messageData) return resolve(null);
    let worker;
    try {
      worker = new WorkerType(decoderUrl);
    } catch (error) {
      return resolve(null);
    }
    let ready = false;
    let givenUp = false;
    later(function () {
      if (ready) return;
      givenUp = true;
      if (workerEnd) call(workerEnd, worker, []);
      resolve(null);
    }, workerStartMs);
    call(listenOn, worker, [
      "message",
      function (event) {
        const message = call(messageData, event, []);
        if (message === "ready") {
          if (givenUp) return;
          ready = true;
          return resolve(worker);
        }
        const job = message !== null && typeof message === "object" ? jobs.get(message.j) : undefined;
        if (job === undefined) return;
        jobs.delete(message.j);
        if (typeof message.t === "string") job.resolve(message.t);
        else job.reject("bad reply");
      },
    ]);
    call(listenOn, worker, [
      "error",
      function () {
        // Not started: the pieces are decoded here from now on.
        if (!ready) return resolve(null);
        for (const job of jobs.values()) job.reject("bad reply");
        jobs.clear();
      },
    ]);
  }

  function takeThere(worker, id) {
    const j = ++jobCount;
    return new Waiter(function (resolve, reject) {
      jobs.set(j, { resolve, reject });
      eachPiece(id, function (buffer, last) {
        call(workerPost, worker, [{ j, b: buffer, l: last }, [buffer]]);
      }).catch(function (why) {
        if (!jobs.delete(j)) return;
        call(workerPost, worker, [{ j, d: true }]);
        reject(why);
      });
    });
  }

  function dropParked(parked) {
    const ids = parked.j !== undefined ? [parked.j] : parked.s;
    for (const id of ids) parkedRequest(id, "DELETE").catch(function () {});
  }

  // Puts each parked string back where its id stands. Assigned as own data
  // properties: a key "__proto__" from JSON stays a key.
  function restore(value, texts) {
    if (typeof value === "string") return texts.has(value) ? texts.get(value) : value;
    if (value === null || typeof value !== "object") return value;
    const keys = isArray(value) ? null : ownKeys(value);
    const count = keys === null ? value.length : keys.length;
    for (let i = 0; i < count; i++) {
      const key = keys === null ? i : keys[i];
      const old = value[key];
      const now = restore(old, texts);
      if (now !== old) define(value, key, { value: now, writable: true, enumerable: true, configurable: true });
    }
    return value;
  }

  // The value a parked stand-in stands for: the whole JSON text taken and
  // parsed ("j"), or the value with its long strings taken ("v", "s").
  function unpark(parked) {
    if (parked === null || typeof parked !== "object") return Promise.reject("bad reply");
    if (!fetchNative || !decode || !responseBytes || !responseText) {
      return Promise.reject("no byte road in this view");
    }
    if (parked.j !== undefined) {
      return takeParked(String(parked.j)).then(function (text) {
        try {
          return parse(text);
        } catch (error) {
          throw "bad reply";
        }
      });
    }
    if (!isArray(parked.s)) return Promise.reject("bad reply");
    const ids = arrayFrom(parked.s, String);
    return all(ids.map(takeParked)).then(function (strings) {
      const texts = new TextMap();
      for (let i = 0; i < ids.length; i++) texts.set(ids[i], strings[i]);
      return restore(parked.v, texts);
    });
  }

  function isBytes(value) {
    return value instanceof Bytes || value instanceof Buffer;
  }

  // The first top-level byte array becomes the body; any other goes as the
  // plain array of integers it stands for.
  function splitBytes(args) {
    let found = null;
    for (const name of ownKeys(args)) {
      const value = args[name];
      if (!isBytes(value)) continue;
      if (found === null) {
        found = { name, bytes: value, rest: {} };
        for (const other of ownKeys(args)) if (other !== name) found.rest[other] = args[other];
      } else {
        found.rest[name] = arrayFrom(value instanceof Buffer ? new Bytes(value) : value);
      }
    }
    return found;
  }

  function invokeWithBody(cmd, found) {
    let head;
    try {
      head = encode(stringify({ c: cmd, a: found.rest, b: found.name }));
    } catch (error) {
      return Promise.reject(String(error));
    }
    return endpointFetch("POST", "X-Norvu-Request", head, found.bytes).then(
      function (response) {
        return call(responseText, response, []).then(function (text) {
          // A refusal rejects as it does on the message road.
          if (response.status !== 200) throw new Error(text);
          return unpack(text);
        });
      },
      function (error) {
        throw String(error);
      },
    );
  }

  // A command whose result is bytes (a downloaded body): a GET whose answer
  // is the bytes themselves, taken in one piece. Resolves with a Uint8Array,
  // or with the value of a JSON reply; rejects as invoke does.
  function invokeBytes(cmd, args) {
    if (args === undefined) args = {};
    if (args === null || typeof args !== "object" || Array.isArray(args)) {
      return Promise.reject("invalid arguments: an object is expected");
    }
    if (!fetchNative || !responseBytes || !headerOf || !responseHeaders) {
      return Promise.reject("no byte road in this view");
    }
    let head;
    try {
      head = encode(stringify({ c: String(cmd), a: args }));
    } catch (error) {
      return Promise.reject(String(error));
    }
    return endpointFetch("GET", "X-Norvu-Request", head, undefined, takeMapped !== null).then(
      function (response) {
        const type = call(headerOf, call(responseHeaders, response, []), ["Content-Type"]);
        if (response.status === 200 && type === "application/octet-stream") {
          return call(responseBytes, response, []).then(function (buffer) {
            return new Bytes(buffer);
          });
        }
        if (response.status === 200 && type === "application/x-norvu-mapped") {
          return call(responseText, response, []).then(takeMappedBody);
        }
        return call(responseText, response, []).then(function (text) {
          if (response.status !== 200) throw new Error(text);
          return unpack(text);
        });
      },
      function (error) {
        throw String(error);
      },
    );
  }

  // The answer named a body the web process holds: taken once, by that id.
  function takeMappedBody(id) {
    const bytes = takeMapped === null ? null : call(takeMapped, window, [id]);
    if (!(bytes instanceof Bytes)) throw "the body was lost";
    return bytes;
  }

  function invoke(cmd, args) {
    if (args === undefined) args = {};
    if (args === null || typeof args !== "object" || Array.isArray(args)) {
      return Promise.reject("invalid arguments: an object is expected");
    }
    const found = splitBytes(args);
    if (found !== null) {
      if (fetchNative && responseText) return invokeWithBody(String(cmd), found);
      found.rest[found.name] = arrayFrom(found.bytes instanceof Buffer ? new Bytes(found.bytes) : found.bytes);
      args = found.rest;
    }
    let text;
    try {
      // The token first: the native side reads it there before anything else.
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

  // Events arrive in order; one whose payload is parked holds the later
  // ones back until it is in.
  let held = 0;
  let last = Promise.resolve();

  function deliver(event, payloadJson, parked) {
    const name = String(event);
    if (!parked && !listeners.has(name)) return;
    let payload;
    try {
      payload = parse(payloadJson);
    } catch (error) {
      return;
    }
    if (!parked && held === 0) return dispatch(name, payload);
    if (parked && !listeners.has(name)) {
      // Nobody listens: the parked texts are let go unread.
      if (payload !== null && typeof payload === "object" && payload.parked) dropParked(payload.parked);
      return;
    }
    const ready = parked ? unpark(payload && payload.parked) : Promise.resolve(payload);
    held++;
    last = last
      .then(function () {
        return ready;
      })
      .then(
        function (value) {
          held--;
          dispatch(name, value);
        },
        function () {
          held--;
        },
      );
  }

  function dispatch(name, payload) {
    const set = listeners.get(name);
    if (!set) return;
    for (const entry of Array.from(set)) {
      try {
        entry.handler({ event: name, payload });
      } catch (error) {
        // One failing listener must not keep the event from the others.
        setTimeout(function () { throw error; });
      }
    }
  }

  Object.defineProperty(window, "__NORVU_IPC__", {
    value: Object.freeze({ label, invoke, invokeBytes, listen, emit, mark, __deliver: deliver }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
}
