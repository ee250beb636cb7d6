'use strict';
// The page API script (shell/js/page-api.js) against a fake of the web view's message channel: what
// it posts to the native side, and how its fetch reads, caps and gives up bodies.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const SCRIPT = path.resolve(__dirname, '../../shell/js/page-api.js');
const CAP = 1024 * 1024;
const CHUNK = 64 * 1024;
const URL_ = 'https://host.test/data';

// A page with the page API over a fake native side. `body(read)` gives the n-th chunk of the body
// (from 0) as { bytes, done }, or a promise of one; `posted` holds every message text in order.
function loadPageApi({ body = () => ({ bytes: 0, done: true }), sendDelay = null } = {}) {
  const posted = [];
  let reads = 0;
  const cancelled = new Set();
  const native = {
    'plugin:http|fetch': () => 7,
    'plugin:http|fetch_send': () => sendDelay ?? { status: 200, statusText: 'OK', url: URL_, headers: [], rid: 7 },
    'plugin:http|fetch_read_body': async () => {
      const chunk = await body(reads++);
      if (cancelled.has('body')) throw 'request cancelled';
      return { data: Buffer.alloc(chunk.bytes, 0x61).toString('base64'), done: chunk.done };
    },
    'plugin:http|fetch_cancel': () => cancelled.add('request') && null,
    'plugin:http|fetch_cancel_body': () => cancelled.add('body') && null,
  };
  const channel = {
    postMessage(text) {
      posted.push(text);
      const { cmd, args } = JSON.parse(text);
      const handler = native[cmd] ?? (() => null);
      return Promise.resolve()
        .then(() => handler(args))
        .then(
          (value) => JSON.stringify({ ok: true, value }),
          (value) => JSON.stringify({ ok: false, value }),
        );
    },
  };
  const context = vm.createContext({
    atob,
    console,
    DOMException,
    Headers,
    TextDecoder,
    webkit: { messageHandlers: { shell: channel } },
  });
  context.window = context;
  vm.runInContext(fs.readFileSync(SCRIPT, 'utf8'), context, { filename: SCRIPT });
  return {
    shell: context.shell,
    posted,
    cancelled,
    commands: () => posted.map((text) => JSON.parse(text).cmd),
    reads: () => reads,
  };
}

test('text that is not well-formed crosses with U+FFFD in its place', async (t) => {
  const cases = [
    ['a lone high surrogate', 'A - \ud800', 'A - \ufffd'],
    ['a lone low surrogate', '\udfff - B', '\ufffd - B'],
    ['two high surrogates', '\ud83d\ud83d', '\ufffd\ufffd'],
    ['a surrogate pair is kept', 'Hey 😀', 'Hey 😀'],
    ['an escaped backslash before "ud800" is kept', 'C:\\ud800', 'C:\\ud800'],
    ['a backslash before a lone surrogate', '\\\ud800', '\\\ufffd'],
  ];
  for (const [name, text, expected] of cases) {
    await t.test(name, async () => {
      const page = loadPageApi();
      await page.shell.invoke('set_metadata', { metadata: { title: text }, [text]: 1 });
      const posted = page.posted.at(-1);
      // A surrogate escape: "\\u" after an even run of backslashes.
      assert.doesNotMatch(posted, /(^|[^\\])(\\\\)*\\ud[89a-f]/i, 'a surrogate escape was posted');
      const message = JSON.parse(posted);
      assert.equal(message.args.metadata.title, expected);
      assert.deepEqual(Object.keys(message.args), ['metadata', expected]);
    });
  }
});

test('a body is read whole up to the cap and fails with a clear error past it', { timeout: 20000 }, async (t) => {
  const cases = [
    ['a small body', 1000, 'ok'],
    ['a body of exactly the cap', CAP, 'ok'],
    ['one byte more than the cap', CAP + 1, 'too large'],
    // Stands for a body that never ends, with an end so that this test ends too.
    ['a body far larger than the cap', 64 * CAP, 'too large'],
  ];
  for (const [name, size, outcome] of cases) {
    await t.test(name, async () => {
      const body = (read) => {
        const left = size - read * CHUNK;
        return left <= 0 ? { bytes: 0, done: true } : { bytes: Math.min(CHUNK, left), done: false };
      };
      const page = loadPageApi({ body });
      const response = await page.shell.fetch(URL_);
      if (outcome === 'ok') {
        assert.equal((await response.text()).length, size);
        assert.ok(!page.cancelled.has('body'));
        return;
      }
      await assert.rejects(response.text(), { name: 'RangeError', message: `the response body is larger than ${CAP} bytes` });
      assert.ok(page.cancelled.has('body'), 'the native side was not told to let the body go');
      assert.ok(page.reads() <= CAP / CHUNK + 1, `read ${page.reads()} chunks`);
      const readsAtFailure = page.reads();
      await new Promise((resolve) => setTimeout(resolve, 20));
      assert.equal(page.reads(), readsAtFailure, 'reading went on after the failure');
    });
  }
});

test('an abort stops the request natively at every stage', { timeout: 20000 }, async (t) => {
  await t.test('while the body is being read', async () => {
    let release;
    const page = loadPageApi({
      body: (read) => (read < 2 ? { bytes: 10, done: false } : new Promise((resolve) => (release = resolve))),
    });
    const controller = new AbortController();
    const response = await page.shell.fetch(URL_, { signal: controller.signal });
    const text = response.text();
    while (page.reads() < 3) await new Promise((resolve) => setImmediate(resolve));
    controller.abort();
    release({ bytes: 10, done: false });
    await assert.rejects(text, { name: 'AbortError' });
    assert.ok(page.cancelled.has('body'));
    assert.equal(page.reads(), 3);
  });

  await t.test('while the answer is awaited', async () => {
    let answer;
    const page = loadPageApi({ sendDelay: new Promise((resolve) => (answer = resolve)) });
    const controller = new AbortController();
    const fetched = page.shell.fetch(URL_, { signal: controller.signal });
    while (!page.commands().includes('plugin:http|fetch_send')) await new Promise((resolve) => setImmediate(resolve));
    controller.abort();
    answer(Promise.reject('request cancelled'));
    await assert.rejects(fetched, { name: 'AbortError' });
    assert.ok(page.cancelled.has('request'));
  });

  await t.test('while the request is being made: it is never sent', async () => {
    const page = loadPageApi();
    const controller = new AbortController();
    const fetched = page.shell.fetch(URL_, { signal: controller.signal });
    controller.abort();
    await assert.rejects(fetched, { name: 'AbortError' });
    assert.ok(page.cancelled.has('request'));
    assert.ok(!page.commands().includes('plugin:http|fetch_send'));
  });
});
