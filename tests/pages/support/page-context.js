'use strict';
// Loads real page scripts from src/ into a `vm` context with a fake `window.shell`, fake timers and a
// settable clock, for node:test tests of page logic (no browser).
//
//   const { loadPage } = require('./support/page-context');
//   const page = loadPage(['bridge.js', 'metadata.js'], {
//     invoke: { get_config: () => ({ platform: 'win32' }) }, // command -> handler(args, page)
//     fetch: { 'https://host/path': { json: { a: 1 } } },     // URL -> response (see below)
//     globals: { document },                                 // more globals for the scripts
//     listenDelayMs: 0,                                      // fake ms until a listen is in place
//     clock: Date.UTC(2024, 0, 1),                           // wall clock at load (ms since epoch)
//     shell: true,                                           // false: the page has no window.shell
//   });
//   page.window                  // the context's global object (window === globalThis inside)
//   page.load('renderer.js')     // runs one more script of src/ in the page (throws what it throws)
//   page.invokes                 // [{ command, args }] in call order (args as plain JSON copies)
//   page.fetches                 // [{ url, init, signal }] in call order (signal: the init's own)
//   page.route(url, response)    // adds or replaces a fetch route
//   page.emit(event, payload)    // delivers an event to the listeners in place
//   page.listenerCount(event)    // listeners in place for the event
//   page.logs                    // [{ level, args }] of console calls ('log', 'info', 'warn', 'error')
//   await page.clock.advance(ms) // runs due timers in order, settling promises between them
//   page.clock.set(ms)           // sets the wall clock (Date) without running timers
//   page.clock.now()             // the wall clock (what Date.now() gives in the page)
//   page.clock.pending()         // number of timers scheduled
//   await page.settle()          // lets every pending promise reaction run
//
// Invoke: a handler returns the command's result (or a promise of it) or throws the error value, with
// which the page's promise rejects. Defaults: get_metadata answers the last set_metadata value (null at
// first); set_metadata stores its value and then emits metadata:update with it, as the native side
// does; any other command answers null. Arguments and results cross as JSON, as over the real bridge.
//
// Fetch: a route matches its URL exactly, or the URL followed by "?" and a query. A response is
//   { status = 200, statusText, headers, body: 'text' }   or   { json: value }  (body = its JSON text)
//   { error: 'text' }        the fetch rejects with that value
//   { delayMs: n, ... }      the answer comes after n fake ms
//   { hang: true }           the fetch never settles (until its signal aborts)
//   { bodyHangs: true }      the response arrives, its text() never settles (until its signal aborts)
// or a function (url, init) returning one of these or a promise of one. An unrouted URL rejects with
// "error sending request for url (URL)".

const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { withSettings } = require('./settings');

const SRC_DIR = path.resolve(__dirname, '../../../src');
const MAX_TIMER_RUNS = 100000;
const NEVER = new Promise(() => {});

// Never settles, unless the signal aborts: then it rejects as a browser's fetch does.
function untilAborted(signal) {
  if (!signal) return NEVER;
  return new Promise((_, reject) => {
    const abort = () => reject(new DOMException('The operation was aborted.', 'AbortError'));
    if (signal.aborted) abort();
    else signal.addEventListener('abort', abort, { once: true });
  });
}

function jsonCopy(value, json = JSON) {
  return value === undefined ? undefined : json.parse(JSON.stringify(value));
}

async function settle() {
  for (let i = 0; i < 3; i += 1) {
    await new Promise((resolve) => setImmediate(resolve));
  }
}

function createClock(initialWallMs) {
  const timers = new Map();
  let elapsed = 0;
  let wallBase = initialWallMs;
  let nextId = 1;

  function schedule(callback, ms, repeat) {
    const delay = Math.max(0, Number(ms) || 0);
    const id = nextId++;
    timers.set(id, { id, callback, due: elapsed + delay, every: repeat ? Math.max(1, delay) : 0 });
    return id;
  }

  function nextDue(limit) {
    let next = null;
    for (const timer of timers.values()) {
      if (timer.due <= limit && (next === null || timer.due < next.due)) next = timer;
    }
    return next;
  }

  return {
    wallNow: () => wallBase + elapsed,
    set(ms) {
      wallBase = ms - elapsed;
    },
    pending: () => timers.size,
    sleep: (ms) => new Promise((resolve) => schedule(resolve, ms, false)),
    async advance(ms) {
      const target = elapsed + ms;
      for (let runs = 0; ; runs += 1) {
        if (runs > MAX_TIMER_RUNS) throw new Error('fake timers: too many timer runs');
        await settle();
        const timer = nextDue(target);
        if (!timer) break;
        elapsed = timer.due;
        if (timer.every) timer.due += timer.every;
        else timers.delete(timer.id);
        timer.callback();
      }
      elapsed = target;
      await settle();
    },
    globals: {
      setTimeout: (callback, ms) => schedule(callback, ms, false),
      setInterval: (callback, ms) => schedule(callback, ms, true),
      clearTimeout: (id) => timers.delete(id),
      clearInterval: (id) => timers.delete(id),
    },
  };
}

function installClockDate(context, clock) {
  const install = vm.runInContext(
    `(function (wallNow) {
      const RealDate = Date;
      class ClockDate extends RealDate {
        constructor(...args) {
          if (args.length === 0) super(wallNow());
          else super(...args);
        }
        static now() {
          return wallNow();
        }
      }
      globalThis.Date = ClockDate;
    })`,
    context,
  );
  install(clock.wallNow);
}

function loadPage(scripts, options = {}) {
  const clock = createClock(options.clock ?? Date.UTC(2024, 0, 1, 10, 0, 0));
  const logs = [];
  const invokes = [];
  const fetches = [];
  const routes = new Map(Object.entries(options.fetch ?? {}));
  const listeners = new Set();
  const handlers = options.invoke ?? {};
  let storedMetadata = null;

  const console = {};
  for (const level of ['log', 'info', 'warn', 'error', 'debug']) {
    console[level] = (...args) => logs.push({ level, args });
  }
  const context = vm.createContext({ console, AbortController, ...clock.globals, ...(options.globals ?? {}) });
  const pageJson = vm.runInContext('JSON', context);
  const toPage = (value) => jsonCopy(value, pageJson);
  installClockDate(context, clock);

  const page = {
    window: vm.runInContext('globalThis', context),
    invokes,
    fetches,
    logs,
    settle,
    clock: { advance: clock.advance, set: clock.set, now: clock.wallNow, pending: clock.pending },
    route(url, response) {
      routes.set(url, response);
    },
    emit(event, payload) {
      for (const entry of [...listeners]) {
        if (entry.event === event) entry.handler({ event, id: 0, payload: toPage(payload) });
      }
    },
    listenerCount: (event) => [...listeners].filter((entry) => entry.event === event).length,
  };

  const defaultHandlers = {
    get_metadata: () => storedMetadata,
    set_metadata: (args) => {
      storedMetadata = args.metadata;
      Promise.resolve().then(() => page.emit('metadata:update', storedMetadata));
      return null;
    },
  };

  function findRoute(url) {
    if (routes.has(url)) return routes.get(url);
    for (const [key, response] of routes) {
      if (url.startsWith(key + '?')) return response;
    }
    return undefined;
  }

  function makeResponse(reply, signal) {
    const status = reply.status ?? 200;
    const body = 'json' in reply ? JSON.stringify(reply.json) : String(reply.body ?? '');
    const text = () => (reply.bodyHangs ? untilAborted(signal) : Promise.resolve(body));
    return {
      ok: status >= 200 && status <= 299,
      status,
      statusText: reply.statusText ?? '',
      headers: new Headers(reply.headers ?? {}),
      text,
      json: () => text().then((value) => pageJson.parse(value)),
    };
  }

  const shell = {
    invoke(command, args) {
      const copy = jsonCopy(args);
      invokes.push({ command, args: copy });
      const handler = handlers[command] ?? defaultHandlers[command] ?? (() => null);
      return new Promise((resolve) => resolve(handler(copy, page))).then(toPage);
    },
    listen(event, handler) {
      const entry = { event, handler };
      const stop = async () => {
        listeners.delete(entry);
      };
      const inPlace = options.listenDelayMs ? clock.sleep(options.listenDelayMs) : Promise.resolve();
      return inPlace.then(() => {
        listeners.add(entry);
        return stop;
      });
    },
    async fetch(url, init) {
      const { signal, ...rest } = init ?? {};
      fetches.push({ url: String(url), init: init === undefined ? undefined : jsonCopy(rest), signal });
      const route = findRoute(String(url));
      const reply = typeof route === 'function' ? await route(String(url), jsonCopy(init)) : route;
      if (reply === undefined) throw `error sending request for url (${url})`;
      if (reply.delayMs) await clock.sleep(reply.delayMs);
      if (reply.hang) return untilAborted(signal);
      if ('error' in reply) throw reply.error;
      return makeResponse(reply, signal);
    },
  };
  if (options.shell !== false) context.shell = Object.freeze(shell);
  context.window = page.window;

  page.load = (script) => {
    const file = path.join(SRC_DIR, script);
    vm.runInContext(withSettings(fs.readFileSync(file, 'utf8')), context, { filename: file });
  };
  scripts.forEach(page.load);
  return page;
}

module.exports = { loadPage, SRC_DIR };
