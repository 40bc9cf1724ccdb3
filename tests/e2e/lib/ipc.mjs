// The page-side bridge, driven from the test: commands and events.

// Calls window.__NORVU_IPC__.invoke in the page. Resolves with
// { ok: true, value } or { ok: false, error } (the JSON error value).
export function invoke(driver, cmd, args) {
  return driver.executeAsyncScript(
    `const [cmd, args, hasArgs, done] = arguments;
     const plain = (v) => (v instanceof Error ? String(v) : v === undefined ? null : v);
     let call;
     try {
       call = hasArgs ? window.__NORVU_IPC__.invoke(cmd, args) : window.__NORVU_IPC__.invoke(cmd);
     } catch (error) {
       done({ ok: false, error: plain(error), threw: true });
       return;
     }
     Promise.resolve(call).then(
       (value) => done({ ok: true, value: plain(value) }),
       (error) => done({ ok: false, error: plain(error) }));`,
    cmd,
    args ?? null,
    args !== undefined,
  );
}

// Starts recording the payloads of event `name` in a page array.
export async function collectEvents(driver, name) {
  await driver.executeAsyncScript(
    `const [name, done] = arguments;
     const store = (window.__norvuE2eEvents ??= {});
     const previous = store[name];
     if (previous) Promise.resolve(previous.unlisten).then((u) => typeof u === 'function' && u());
     const entry = { payloads: [], unlisten: null };
     store[name] = entry;
     entry.unlisten = window.__NORVU_IPC__.listen(name, (event) => entry.payloads.push(event.payload));
     Promise.resolve(entry.unlisten).then(() => done(null));`,
    name,
  );
}

// Payloads of event `name` recorded since collectEvents, oldest first.
export function readEvents(driver, name) {
  return driver.executeScript(
    `const entry = (window.__norvuE2eEvents ?? {})[arguments[0]];
     return entry ? entry.payloads.slice() : null;`,
    name,
  );
}

// Sends an event from the page to the native side.
export function emit(driver, name, payload) {
  return driver.executeScript('return window.__NORVU_IPC__.emit(arguments[0], arguments[1]) ?? null', name, payload ?? null);
}

// Resolves after the page has painted two more frames (at once when the
// page is hidden: a hidden view paints none).
export function nextFrames(driver, count = 2) {
  return driver.executeAsyncScript(
    `let [left, done] = arguments;
     if (document.visibilityState === 'hidden') return done(null);
     const step = () => (left-- <= 0 ? done(null) : requestAnimationFrame(step));
     requestAnimationFrame(step);`,
    count,
  );
}

// Page-side script: from here on, `beat` counts get_app_version round trips
// every 10 ms and keeps the longest, until `beat.running = false; await beating`.
export const heartbeat = `const beat = { longest: 0, beats: 0, running: true };
  const beating = (async () => {
    while (beat.running) {
      const start = performance.now();
      await window.__NORVU_IPC__.invoke('get_app_version');
      beat.longest = Math.max(beat.longest, performance.now() - start);
      beat.beats++;
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  })();`;
