// The page API: a frozen `window.shell` with invoke, listen and fetch, set up
// before the page's own scripts run. Messages go to the native side through
// the web view's "shell" script message handler as JSON text {cmd, args},
// and every answer comes back as JSON text {ok, value}.
(function () {
  "use strict";

  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.shell;
  if (!channel || window.shell) {
    return;
  }
  const post = channel.postMessage.bind(channel);

  // JSON.stringify writes a lone surrogate as an escape ("\ud800") that the
  // native JSON parser refuses, which would fail the whole message; such text
  // crosses as U+FFFD instead. Escaped backslashes are matched first, so a
  // literal "\\ud800" in the text stays as it is.
  const ESCAPED_BACKSLASH_OR_SURROGATE = /\\\\|\\ud[89a-f][0-9a-f]{2}/g;

  function wellFormedJson(value) {
    return JSON.stringify(value).replace(ESCAPED_BACKSLASH_OR_SURROGATE, (match) =>
      match === "\\\\" ? match : "\\ufffd",
    );
  }

  // Rejects with the command's own error value (a string for most commands).
  function invoke(command, args) {
    const message = { cmd: String(command), args: args === undefined ? null : args };
    return new Promise((resolve) => resolve(post(wellFormedJson(message)))).then((text) => {
      const answer = JSON.parse(text);
      if (answer && answer.ok === true) {
        return answer.value;
      }
      throw answer ? answer.value : "no answer from the native side";
    });
  }

  // Events: the page keeps the handlers; the native side checks the name and
  // hands out an id, and delivers each event by name.
  const listeners = new Map();
  let nextListener = 1;

  function listen(event, handler) {
    if (typeof handler !== "function") {
      return Promise.reject(new TypeError("listen: the handler must be a function"));
    }
    const name = String(event);
    const key = nextListener++;
    listeners.set(key, { event: name, handler });
    return invoke("plugin:event|listen", { event: name }).then(
      (eventId) => {
        let stopped = null;
        return function stop() {
          if (!stopped) {
            listeners.delete(key);
            stopped = invoke("plugin:event|unlisten", { event: name, eventId }).then(() => undefined);
          }
          return stopped;
        };
      },
      (error) => {
        listeners.delete(key);
        throw error;
      },
    );
  }

  function deliver(event, payload) {
    for (const [id, listener] of Array.from(listeners)) {
      if (listener.event !== event) {
        continue;
      }
      try {
        listener.handler({ event, id, payload });
      } catch (error) {
        console.error(error);
      }
    }
  }

  // HTTP through the native client ("plugin:http|..."): the request is made
  // and checked against the URL scope first, then sent; the body is read in
  // chunks of base64 text.
  function decodeBase64(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) {
      bytes[i] = binary.charCodeAt(i);
    }
    return bytes;
  }

  function toHeaders(pairs) {
    const headers = new Headers();
    for (const pair of Array.isArray(pairs) ? pairs : []) {
      try {
        headers.append(pair[0], pair[1]);
      } catch {
        // A header value that the page's Headers cannot hold is left out.
      }
    }
    return headers;
  }

  // As a browser's fetch does for these cache modes, so that no cache on the
  // way answers either.
  function applyCacheMode(headers, cache) {
    if (cache === "no-store" || cache === "reload") {
      if (!headers.has("pragma")) {
        headers.set("pragma", "no-cache");
      }
      if (!headers.has("cache-control")) {
        headers.set("cache-control", "no-cache");
      }
    } else if (cache === "no-cache" && !headers.has("cache-control")) {
      headers.set("cache-control", "max-age=0");
    }
  }

  function abortError() {
    return new DOMException("The operation was aborted.", "AbortError");
  }

  // A body is held whole in the page's memory until it has ended. The pages
  // read small JSON documents (station statistics of about 1 KiB, widget
  // data and play history of some KiB), so 1 MiB leaves a wide margin while
  // a body that never ends, or a runaway one, fails instead of growing.
  const MAX_BODY_BYTES = 1024 * 1024;

  function bodyTooLarge() {
    return new RangeError("the response body is larger than " + MAX_BODY_BYTES + " bytes");
  }

  // Bodies that the page never reads are let go when their response is.
  const unreadBodies = new FinalizationRegistry((rid) => {
    invoke("plugin:http|fetch_cancel_body", { rid }).catch(() => {});
  });

  function makeResponse(head, signal) {
    const rid = head.rid;
    let used = false;
    let response = null;
    const cancel = () => invoke("plugin:http|fetch_cancel_body", { rid }).catch(() => {});

    async function readChunks() {
      const chunks = [];
      let length = 0;
      for (;;) {
        if (signal && signal.aborted) {
          throw abortError();
        }
        const chunk = await invoke("plugin:http|fetch_read_body", { rid });
        const bytes = decodeBase64(chunk.data);
        length += bytes.length;
        if (length > MAX_BODY_BYTES) {
          // The native side stops reading and lets the request go.
          cancel();
          throw bodyTooLarge();
        }
        chunks.push(bytes);
        if (chunk.done) {
          break;
        }
      }
      const body = new Uint8Array(length);
      let offset = 0;
      for (const bytes of chunks) {
        body.set(bytes, offset);
        offset += bytes.length;
      }
      return body;
    }

    async function readBody() {
      if (used) {
        throw new TypeError("the body has already been read");
      }
      used = true;
      unreadBodies.unregister(response);
      if (signal) {
        signal.addEventListener("abort", cancel, { once: true });
      }
      try {
        return await readChunks();
      } catch (error) {
        // A read that the abort cancelled fails with the native side's text.
        throw signal && signal.aborted ? abortError() : error;
      } finally {
        if (signal) {
          signal.removeEventListener("abort", cancel);
        }
      }
    }

    function text() {
      return readBody().then((bytes) => new TextDecoder().decode(bytes));
    }

    response = Object.freeze({
      ok: head.status >= 200 && head.status <= 299,
      status: head.status,
      statusText: head.statusText,
      url: head.url,
      headers: toHeaders(head.headers),
      text,
      json() {
        return text().then((body) => JSON.parse(body));
      },
    });
    unreadBodies.register(response, rid, response);
    return response;
  }

  async function fetch(url, init) {
    const options = init || {};
    const signal = options.signal;
    if (signal && signal.aborted) {
      throw abortError();
    }
    const headers = new Headers(options.headers || {});
    applyCacheMode(headers, options.cache);
    const clientConfig = {
      method: options.method === undefined ? "GET" : String(options.method).toUpperCase(),
      url: String(url),
      headers: Array.from(headers.entries()),
    };
    const rid = await invoke("plugin:http|fetch", { clientConfig });
    const cancel = () => invoke("plugin:http|fetch_cancel", { rid }).catch(() => {});
    // Aborted while the request was being made: it is never sent.
    if (signal && signal.aborted) {
      cancel();
      throw abortError();
    }
    if (signal) {
      signal.addEventListener("abort", cancel, { once: true });
    }
    let head;
    try {
      head = await invoke("plugin:http|fetch_send", { rid });
    } catch (error) {
      throw signal && signal.aborted ? abortError() : error;
    } finally {
      if (signal) {
        signal.removeEventListener("abort", cancel);
      }
    }
    return makeResponse(head, signal);
  }

  // The native side delivers events through this one hidden, fixed hook.
  Object.defineProperty(window, "__shellDeliverEvent", { value: deliver });
  Object.defineProperty(window, "shell", {
    value: Object.freeze({ invoke, listen, fetch }),
    enumerable: true,
  });
})();
