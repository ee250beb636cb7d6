'use strict';
// Browser harness for the page tests: a loopback server for src/, headless Debian Chromium driven by
// playwright-core, and a fake `window.shell` injected before the page's own scripts.
//
//   const h = require('./harness');
//   const server = await h.startServer();                 // serves src/ on http://127.0.0.1:<port>
//   const browser = await h.launchBrowser();              // /usr/bin/chromium, fresh profile
//   const { page, shell } = await h.openPage(browser, server, '/index.html', {
//     invoke: { get_config: () => ({ ...h.PLAYER_CONFIG, platform: 'win32' }) }, // command -> handler
//     fetch: async (url, init) => ({ status: 200, body: '[]' }),  // or throw 'error text'
//     clock: true,                                         // page.clock installed before load
//     colorScheme: 'dark', reducedMotion: 'reduce',
//   });
//   await shell.emit('metadata:update', { title: 'x' });   // event to the page's listeners
//   shell.calls                                            // [{ command, args }] in call order
//   await h.waitFor(() => shell.calls.length > 2);         // polls a condition with a deadline
//   await page.close(); await browser.close(); await server.close();
//
// Handlers: an invoke handler gets (args, shell) and returns the JSON result or throws the error
// string (the page's promise rejects with it). Defaults: get_config answers PLAYER_CONFIG, get_metadata
// the last set_metadata value (null at first), set_metadata stores its value and emits
// metadata:update with it, as the native side does; every other command answers null. A fetch
// handler gets (url, init) and returns { status, statusText, headers, body }; `body` may be a string
// or a promise of one (a promise that never settles is a body that never ends). A thrown string
// rejects the page's fetch. Without a fetch handler every fetch rejects with a network error.
//
// Pages are served with the application's content security policy (options.csp = false turns it off),
// so an inline script, a style attribute or a plain-HTTP media source fails here as it would in the
// application. `startServer({ https: true, routes })` serves HTTPS with a test certificate made by
// openssl at test time; the browser trusts that certificate through its SPKI hash. `routes` maps a
// path to a handler (req, res) for anything that is not a file of src/.

const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const https = require('node:https');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { withSettings } = require('../support/settings');

const SRC_DIR = path.resolve(__dirname, '../../../src');
const CHROMIUM = '/usr/bin/chromium';

const PLAYER_CONFIG = Object.freeze({
  appName: 'Radio Velmora',
  fallbackCover: './assets/radio-velmora-logo.png',
  platform: 'darwin',
  streamUrl: 'https://stream.radiovelmora.pl:11608/stream',
});

const CSP =
  "default-src 'self'; img-src 'self' https: data:; media-src https:; script-src 'self'; " +
  "style-src 'self'; connect-src 'self'";

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.mp3': 'audio/mpeg',
};

let certificate = null;

// A self-signed certificate for 127.0.0.1 and localhost, made once per test process.
function testCertificate() {
  if (certificate) return certificate;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'rv-cert-'));
  const keyFile = path.join(dir, 'key.pem');
  const certFile = path.join(dir, 'cert.pem');
  execFileSync('openssl', [
    'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-subj', '/CN=127.0.0.1',
    '-addext', 'subjectAltName=IP:127.0.0.1,DNS:localhost',
    '-keyout', keyFile, '-out', certFile,
  ], { stdio: 'ignore' });
  const cert = fs.readFileSync(certFile);
  const key = fs.readFileSync(keyFile);
  fs.rmSync(dir, { recursive: true, force: true });
  const spki = new crypto.X509Certificate(cert).publicKey.export({ type: 'spki', format: 'der' });
  certificate = { cert, key, spkiHash: crypto.createHash('sha256').update(spki).digest('base64') };
  return certificate;
}

function serveFile(req, res, options) {
  const root = options.root || SRC_DIR;
  const pathname = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  const file = path.resolve(root, '.' + pathname);
  if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    res.writeHead(404).end();
    return;
  }
  const ext = path.extname(file);
  const headers = { 'Content-Type': CONTENT_TYPES[ext] || 'application/octet-stream', 'Cache-Control': 'no-store' };
  if (ext === '.html' && options.csp !== false) headers['Content-Security-Policy'] = CSP;
  // Scripts as the build serves them, with the station settings put in.
  const body = ext === '.js' ? withSettings(fs.readFileSync(file, 'utf8')) : fs.readFileSync(file);
  res.writeHead(200, headers).end(body);
}

// Starts a loopback server for src/ (or options.root) and `routes`; resolves to { origin, url(path), close() }.
async function startServer(options = {}) {
  const routes = options.routes || {};
  const handler = (req, res) => {
    const route = routes[new URL(req.url, 'http://x').pathname];
    if (route) route(req, res);
    else serveFile(req, res, options);
  };
  const server = options.https
    ? https.createServer({ cert: testCertificate().cert, key: testCertificate().key }, handler)
    : http.createServer(handler);
  const sockets = new Set();
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `${options.https ? 'https' : 'http'}://127.0.0.1:${server.address().port}`;
  return {
    origin,
    server,
    url: (p) => origin + p,
    close: () => {
      for (const socket of sockets) socket.destroy();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

// Launches Debian's Chromium headless. Playwright gives every launch a fresh temporary profile
// (--user-data-dir) and removes it on close.
function launchBrowser() {
  assert.ok(fs.existsSync(CHROMIUM), `${CHROMIUM} is missing (apt-get install chromium)`);
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--no-first-run', '--disable-sync', '--disable-quic',
      // The application's webview lets the page start audio without a gesture; so does this one.
      '--autoplay-policy=no-user-gesture-required', '--mute-audio',
      `--ignore-certificate-errors-spki-list=${testCertificate().spkiHash}`,
    ],
  });
}

// Runs in the page before any of its scripts: a frozen window.shell whose calls go to the test.
function fakeShellScript() {
  const listeners = new Map();
  const unwrap = (reply) => (reply && 'error' in reply ? Promise.reject(reply.error) : reply.value);
  window.__rvShellEmit = (event, payload) => {
    for (const handler of [...(listeners.get(event) || [])]) handler({ event, id: 0, payload });
  };
  window.__rvShellListenerCount = (event) => (listeners.get(event) || []).length;
  window.shell = Object.freeze({
    invoke: (command, args) => window.__rvShellInvoke(command, args === undefined ? null : args).then(unwrap),
    listen: (event, handler) => {
      if (!listeners.has(event)) listeners.set(event, []);
      listeners.get(event).push(handler);
      return Promise.resolve(async () => {
        const list = listeners.get(event);
        const index = list.indexOf(handler);
        if (index >= 0) list.splice(index, 1);
      });
    },
    fetch: (url, init) =>
      window.__rvShellFetch(String(url), init || {}).then(unwrap).then((head) => {
        const text = () => window.__rvShellBody(head.id).then(unwrap);
        return {
          ok: head.status >= 200 && head.status <= 299,
          status: head.status,
          statusText: head.statusText,
          headers: head.headers,
          text,
          json: () => text().then((body) => JSON.parse(body)),
        };
      }),
  });
}

function errorText(error) {
  return typeof error === 'string' ? error : String(error && error.message ? error.message : error);
}

// Opens `pagePath` of `server` in a fresh browser context with the fake shell; see the top comment.
async function openPage(browser, server, pagePath, options = {}) {
  const context = await browser.newContext({
    viewport: options.viewport || { width: 340, height: 410 },
    deviceScaleFactor: options.deviceScaleFactor || 1,
    colorScheme: options.colorScheme || 'light',
    reducedMotion: options.reducedMotion || 'no-preference',
    locale: 'pl-PL',
    timezoneId: options.timezoneId || 'Europe/Warsaw',
    permissions: options.permissions || [],
  });
  const page = await context.newPage();
  const shell = {
    calls: [],
    fetches: [],
    console: [],
    errors: [],
    stored: null,
    emit: (event, payload) => page.evaluate(([e, p]) => window.__rvShellEmit(e, p), [event, payload]),
    listenerCount: (event) => page.evaluate((e) => window.__rvShellListenerCount(e), event),
    callsOf: (command) => shell.calls.filter((call) => call.command === command),
  };
  const defaults = {
    get_config: () => PLAYER_CONFIG,
    get_metadata: () => shell.stored,
    set_metadata: (args) => {
      shell.stored = args.metadata;
      shell.emit('metadata:update', args.metadata).catch(() => {});
      return null;
    },
  };
  const invoke = { ...defaults, ...(options.invoke || {}) };
  const bodies = new Map();
  let nextBody = 0;

  await page.exposeFunction('__rvShellInvoke', async (command, args) => {
    shell.calls.push({ command, args });
    try {
      const handler = invoke[command];
      return { value: handler ? await handler(args, shell) : null };
    } catch (error) {
      return { error: errorText(error) };
    }
  });
  await page.exposeFunction('__rvShellFetch', async (url, init) => {
    shell.fetches.push({ url, init });
    try {
      if (!options.fetch) throw `error sending request for url (${url})`;
      const reply = await options.fetch(url, init, shell);
      const id = nextBody++;
      bodies.set(id, reply.body === undefined ? '' : reply.body);
      return {
        value: { id, status: reply.status ?? 200, statusText: reply.statusText || '', headers: reply.headers || {} },
      };
    } catch (error) {
      return { error: errorText(error) };
    }
  });
  await page.exposeFunction('__rvShellBody', async (id) => {
    try {
      return { value: String(await bodies.get(id)) };
    } catch (error) {
      return { error: errorText(error) };
    }
  });
  page.on('console', (message) => shell.console.push({ type: message.type(), text: message.text() }));
  page.on('pageerror', (error) => shell.errors.push(error));
  await page.addInitScript(fakeShellScript);
  if (options.initScript) await page.addInitScript(options.initScript, options.initArg);
  if (options.clock) await page.clock.install(options.clock === true ? {} : options.clock);
  if (options.beforeLoad) await options.beforeLoad(page, shell);
  await page.goto(server.url(pagePath));
  page.once('close', () => context.close().catch(() => {}));
  return { page, context, shell };
}

// Polls `condition` (sync or async) until it is truthy or `timeoutMs` has passed.
async function waitFor(condition, { timeoutMs = 5000, intervalMs = 20, message = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${message}`);
    await new Promise((resolve) => setTimeout(resolve, intervalMs));
  }
}

// Pauses an installed clock a second ahead of the page's time. The page's clock runs on in real
// time meanwhile: when a loaded machine takes longer than that second between reading the time and
// pausing, the target is in the past, so it reads the time again (a bounded number of times).
async function pauseClockSoon(page, attempts = 5) {
  for (let attempt = 1; ; attempt++) {
    const now = await page.evaluate(() => Date.now());
    try {
      return await page.clock.pauseAt(now + 1000);
    } catch (error) {
      if (attempt >= attempts || !/to the past/.test(String(error))) throw error;
    }
  }
}

module.exports = { CSP, PLAYER_CONFIG, SRC_DIR, launchBrowser, openPage, pauseClockSoon, startServer, testCertificate, waitFor };
