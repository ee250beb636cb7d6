'use strict';
// Set-up shared by the popup page tests (popup-*.test.js): a local audio server with failure modes,
// fixture covers, and the popup page opened with the fake page API until its start-up has finished.

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before } = require('node:test');
const h = require('./harness');

const HISTORY_URL = 'https://stream.radiovelmora.pl:11608/played?sid=1&type=json';
const SCREENSHOT_DIR = path.resolve(__dirname, '../../../build/screenshots');
// Nothing listens on the discard port: a connection there is refused at once, on loopback.
const REFUSED_STREAM = 'https://127.0.0.1:9/stream';
const LIVE_STREAM_LIMIT_MS = 60000;
const DROP_AFTER_MS = 1000;
// Long enough for playback to have started.
const STALL_AFTER_MS = 12000;
const TONE_MS = 3000;

const COVER_SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" width="160" height="90">' +
  '<rect width="160" height="90" fill="#24476b"/><circle cx="80" cy="45" r="30" fill="#f0b429"/></svg>';

let mp3 = null;

// Three seconds of a tone as plain MP3 frames (no tags), so that copies of it join into one stream.
function testMp3() {
  if (mp3) return mp3;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'rv-audio-'));
  const file = path.join(dir, 'tone.mp3');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `sine=frequency=440:duration=${TONE_MS / 1000}`,
    '-ac', '1', '-ar', '22050', '-b:a', '32k', '-write_xing', '0', '-id3v2_version', '0', '-f', 'mp3', file,
  ]);
  mp3 = fs.readFileSync(file);
  fs.rmSync(dir, { recursive: true, force: true });
  return mp3;
}

// HTTPS server for the stream (`/stream`) and covers (`/covers/<name>.svg`, `/covers/missing.png`,
// `/covers/never.png`, which never answers).
// `mode`, read when a request comes, decides how the stream answers: "live" (the tone over and over,
// 3 s ahead and then at the pace of playback, until the client leaves), "drop" (the same, broken off
// after DROP_AFTER_MS), "refuse" (the connection is dropped before any answer), "end" (the tone once,
// then the stream ends), "hang" (never answers) or "stall" (as "live", but after STALL_AFTER_MS it sends
// nothing more, the connection left open, until `resumeStreams()`).
async function startMediaServer() {
  const audio = testMp3();
  const media = {
    mode: 'live',
    streamRequests: [],
    coverRequests: new Map(),
    open: new Set(),
    live: new Set(),
    resumed: false,
  };
  const bytesPerMs = audio.length / TONE_MS;
  const stream = (req, res) => {
    const mode = media.mode;
    media.streamRequests.push(req.url);
    media.open.add(req.socket);
    req.socket.on('close', () => media.open.delete(req.socket));
    const headers = { 'Content-Type': 'audio/mpeg', 'Cache-Control': 'no-store' };
    if (mode === 'refuse') return req.socket.destroy();
    if (mode === 'hang') return undefined;
    if (mode === 'end') return res.writeHead(200, { ...headers, 'Content-Length': audio.length }).end(audio);
    res.writeHead(200, headers);
    media.live.add(res);
    res.on('close', () => media.live.delete(res));
    const started = Date.now();
    let sent = 0;
    const sendUpTo = (total) => {
      while (sent < total) {
        const offset = sent % audio.length;
        const chunk = audio.subarray(offset, Math.min(audio.length, offset + total - sent));
        res.write(chunk);
        sent += chunk.length;
      }
    };
    const pump = () => {
      const elapsed = Date.now() - started;
      if (res.destroyed || res.writableEnded) return;
      if (elapsed > LIVE_STREAM_LIMIT_MS) return res.end();
      if (mode === 'drop' && elapsed > DROP_AFTER_MS) return req.socket.destroy();
      if (mode === 'stall' && elapsed > STALL_AFTER_MS && !media.resumed) return setTimeout(pump, 250);
      sendUpTo(audio.length + Math.floor(elapsed * bytesPerMs));
      setTimeout(pump, 250);
    };
    return pump();
  };
  const cover = (req, res) => {
    const pathname = new URL(req.url, 'http://x').pathname;
    media.coverRequests.set(pathname, (media.coverRequests.get(pathname) || 0) + 1);
    if (pathname.endsWith('.svg')) res.writeHead(200, { 'Content-Type': 'image/svg+xml', 'Cache-Control': 'no-store' }).end(COVER_SVG);
    else res.writeHead(404, { 'Cache-Control': 'no-store' }).end();
  };
  const server = await h.startServer({
    https: true,
    routes: {
      '/stream': stream,
      '/covers/a.svg': cover,
      '/covers/b.svg': cover,
      '/covers/missing.png': cover,
      // A cover that never comes: the request is left open (closed with the streams).
      '/covers/never.png': (req) => media.open.add(req.socket),
    },
  });
  return Object.assign(media, {
    url: server.url,
    streamUrl: server.url('/stream'),
    close: server.close,
    // The distinct connection attempts: each one asks for a new "?_=" address.
    attempts: () => new Set(media.streamRequests).size,
    // Ends every live stream now sent, as a server that closes the stream does.
    endStreams: () => media.live.forEach((res) => res.end()),
    // Lets stalled streams go on (with the audio they held back).
    resumeStreams: () => (media.resumed = true),
    // Breaks every stream connection now open.
    breakStreams: () => media.open.forEach((socket) => socket.destroy()),
  });
}

// Spies that the tests read: the audio elements the page makes, their error, waiting and playing
// events, the volumes set,
// how the play requests end, media-session action handlers and content security policy violations.
// `faults` makes the local storage or the clipboard fail.
function popupSpies(faults) {
  window.__audioElements = [];
  window.__volumeSets = [];
  window.__playRequests = { settled: 0, rejected: 0 };
  window.__mediaErrors = 0;
  window.__mediaEvents = { waiting: 0, playing: 0 };
  window.__cspViolations = [];
  window.__mediaActions = {};
  const createElement = Document.prototype.createElement;
  Document.prototype.createElement = function (name, ...rest) {
    const element = createElement.call(this, name, ...rest);
    if (String(name).toLowerCase() === 'audio') {
      window.__audioElements.push(element);
      element.addEventListener('error', () => (window.__mediaErrors += 1));
      for (const name of Object.keys(window.__mediaEvents)) {
        element.addEventListener(name, () => (window.__mediaEvents[name] += 1));
      }
    }
    return element;
  };
  const volume = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, 'volume');
  Object.defineProperty(HTMLMediaElement.prototype, 'volume', {
    ...volume,
    set(value) {
      window.__volumeSets.push(value);
      volume.set.call(this, value);
    },
  });
  const play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function () {
    const request = play.call(this);
    const count = () => (window.__playRequests.settled += 1);
    request.then(count, () => {
      window.__playRequests.rejected += 1;
      count();
    });
    return request;
  };
  document.addEventListener('securitypolicyviolation', (event) =>
    window.__cspViolations.push(`${event.violatedDirective} ${event.blockedURI}`)
  );
  if (navigator.mediaSession) {
    const setActionHandler = navigator.mediaSession.setActionHandler.bind(navigator.mediaSession);
    navigator.mediaSession.setActionHandler = (action, handler) => {
      window.__mediaActions[action] = handler;
      setActionHandler(action, handler);
    };
  }
  if (faults.storage) {
    Storage.prototype.getItem = () => {
      throw new DOMException('storage disabled', 'SecurityError');
    };
    Storage.prototype.setItem = Storage.prototype.getItem;
  }
  if (faults.clipboard) {
    navigator.clipboard.writeText = () => Promise.reject(new DOMException('denied', 'NotAllowedError'));
  }
}

// Opens index.html and waits until the player's start-up has rendered, reported and set the volume.
// options: config (merged into PlayerConfig), history (fetch handler for HISTORY_URL), fetch (for
// every other URL; default: rejects), faults ({ storage, clipboard }: make them fail), ready (false:
// do not wait), plus harness options (clock, colorScheme, invoke, ...).
async function openPopup(browser, server, options = {}) {
  const echoes = [];
  const config = { ...h.PLAYER_CONFIG, streamUrl: REFUSED_STREAM, ...(options.config || {}) };
  const opened = await h.openPage(browser, server, '/index.html', {
    ...options,
    initScript: popupSpies,
    initArg: options.faults || {},
    invoke: {
      get_config: () => config,
      // Stores and echoes like the native side; the echo is awaited by `ready` so that it cannot
      // land after a test's own update.
      set_metadata: (args, shell) => {
        shell.stored = args.metadata;
        echoes.push(shell.emit('metadata:update', args.metadata).catch(() => {}));
        return null;
      },
      ...(options.invoke || {}),
    },
    fetch: async (url, init, shell) => {
      if (url === HISTORY_URL && options.history) return options.history(url, init, shell);
      if (options.fetch) return options.fetch(url, init, shell);
      throw `error sending request for url (${url})`;
    },
  });
  const popup = {
    ...opened,
    audio: (read) => opened.page.evaluate(`(${read})(window.__audioElements[0])`),
    // Start-up has ended once the state is reported and the volume applied: at creation, by the last
    // start-up step and by the second application 30 ms later.
    ready: async () => {
      await h.waitFor(() => opened.page.evaluate(() => window.__volumeSets.length >= 3), { message: 'start-up' });
      await Promise.all(echoes);
    },
    reload: async () => {
      await opened.page.reload();
      await popup.ready();
    },
    // Renders one metadata value as the native side's update event does; returns what `inspect`
    // reads in the same turn (before any timer of the page can run).
    render: (metadata, inspect = () => null) =>
      opened.page.evaluate(
        `(() => { window.__rvShellEmit('metadata:update', ${JSON.stringify(metadata)}); return (${inspect})(); })()`
      ),
    text: (selector) => opened.page.evaluate((s) => document.querySelector(s).textContent, selector),
    errorLogs: (prefix) =>
      opened.shell.console.filter((line) => line.type === 'error' && line.text.startsWith(prefix)),
  };
  if (options.ready !== false) await popup.ready();
  return popup;
}

// Registers a test file's hooks (page server, media server, browser) and returns its environment with
// `withPopup(options, body)`: opens the popup on the local stream (the page's clock paused when
// options.clock is set, so that only runFor moves it), runs body(popup), checks that the page threw
// nothing and broke no policy, and closes it.
function popupEnvironment() {
  const env = {};
  before(async () => {
    env.server = await h.startServer();
    env.media = await startMediaServer();
    env.browser = await h.launchBrowser();
  });
  after(async () => {
    await env.browser?.close();
    await env.media?.close();
    await env.server?.close();
  });
  env.withPopup = async (options, body) => {
    const popup = await openPopup(env.browser, env.server, {
      ...options,
      config: { streamUrl: env.media.streamUrl, ...(options.config || {}) },
    });
    try {
      if (options.clock) await h.pauseClockSoon(popup.page);
      await body(popup);
      assert.deepEqual(popup.shell.errors, [], 'no uncaught page error');
      assert.deepEqual(await popup.page.evaluate(() => window.__cspViolations), [], 'no policy violation');
    } finally {
      await popup.page.close();
      env.media.breakStreams();
    }
  };
  return env;
}

function track(overrides = {}) {
  return {
    artist: 'Metallica',
    bitrate: '128',
    coverUrl: '',
    displayLine: 'One - Metallica',
    listeners: 12,
    online: true,
    raw: 'Metallica - One',
    showName: '',
    title: 'One',
    updatedAt: '2024-05-01T12:00:00.000Z',
    ...overrides,
  };
}

module.exports = { HISTORY_URL, REFUSED_STREAM, SCREENSHOT_DIR, openPopup, popupEnvironment, track };
