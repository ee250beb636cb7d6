'use strict';
// The page bridge `radioVelmora`: commands, subscriptions and the ask for the stored metadata.

const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./support/page-context');

const TRACK = { raw: 'Artist - Song', displayLine: 'Song - Artist' };

function deferred() {
  let resolve;
  const promise = new Promise((done) => {
    resolve = done;
  });
  return { promise, resolve };
}

test('setPlayerState sends only the truth value of isPlaying', async (t) => {
  const cases = [
    ['playing', { isPlaying: true, isStarting: false }, true],
    ['connecting', { isPlaying: false, isStarting: true }, false],
    ['no argument', undefined, false],
    ['null', null, false],
    ['no flag', { isStarting: true }, false],
    ['truthy flag', { isPlaying: 1 }, true],
  ];
  for (const [name, state, expected] of cases) {
    await t.test(name, async () => {
      const page = loadPage(['bridge.js']);
      assert.equal(await page.window.radioVelmora.setPlayerState(state), null);
      assert.deepEqual(page.invokes, [{ command: 'set_player_state', args: { isPlaying: expected } }]);
    });
  }
});

test('getConfig and showPopup hand over the command promise', async () => {
  const page = loadPage(['bridge.js'], {
    invoke: {
      get_config: () => ({ appName: 'Radio Velmora', platform: 'win32' }),
      show_popup: () => {
        throw 'window main not found';
      },
    },
  });
  const { radioVelmora } = page.window;
  assert.deepEqual({ ...(await radioVelmora.getConfig()) }, { appName: 'Radio Velmora', platform: 'win32' });
  await assert.rejects(radioVelmora.showPopup(), (error) => error === 'window main not found');
  assert.deepEqual(
    page.invokes.map((call) => call.command),
    ['get_config', 'show_popup'],
  );
});

test('refreshMetadata without RVMetadata answers the stored value and fetches nothing', async () => {
  const page = loadPage(['bridge.js']);
  const { radioVelmora } = page.window;
  assert.equal(await radioVelmora.refreshMetadata(), null);
  await page.window.shell.invoke('set_metadata', { metadata: TRACK });
  assert.deepEqual({ ...(await radioVelmora.refreshMetadata()) }, TRACK);
  assert.deepEqual(page.fetches, []);
});

test('refreshMetadata looks for RVMetadata at each call', async () => {
  const page = loadPage(['bridge.js']);
  const refreshed = { raw: 'from the loop' };
  page.window.RVMetadata = { refresh: async () => refreshed };
  assert.equal(await page.window.radioVelmora.refreshMetadata(), refreshed);
  assert.ok(!page.invokes.some((call) => call.command === 'get_metadata'));
});

test('refreshMetadata in the main page runs one round of the metadata loop', async () => {
  const page = loadPage(['bridge.js', 'metadata.js'], { fetch: {} });
  const result = await page.window.radioVelmora.refreshMetadata();
  assert.equal(result.displayLine, 'Radio Velmora');
  assert.equal(page.fetches.length, 2);
});

test('onPlatform never calls back and its handle does nothing', async () => {
  const page = loadPage(['bridge.js']);
  let calls = 0;
  const handle = page.window.radioVelmora.onPlatform(() => {
    calls += 1;
  });
  await page.settle();
  page.emit('platform', 'darwin');
  await handle();
  await page.clock.advance(60000);
  assert.equal(calls, 0);
  assert.deepEqual(page.invokes, []);
});

test('onPlayerToggle passes the payload of each event', async () => {
  const page = loadPage(['bridge.js']);
  const payloads = [];
  page.window.radioVelmora.onPlayerToggle((payload) => payloads.push(payload));
  await page.settle();
  page.emit('player:toggle', null);
  page.emit('metadata:update', TRACK);
  page.emit('player:toggle', null);
  assert.deepEqual(payloads, [null, null]);
});

test('a handle called at once removes the listener once it is in place', async () => {
  const page = loadPage(['bridge.js'], { listenDelayMs: 50 });
  const payloads = [];
  const handle = page.window.radioVelmora.onPlayerToggle((payload) => payloads.push(payload));
  let removed = false;
  handle().then(() => {
    removed = true;
  });
  await page.settle();
  assert.equal(removed, false, 'settles only after the removal');

  await page.clock.advance(50);
  assert.equal(removed, true);
  assert.equal(page.listenerCount('player:toggle'), 0);
  page.emit('player:toggle', null);
  assert.deepEqual(payloads, []);
});

test('onMetadataUpdate asks for the stored value without waiting for the subscription', async () => {
  const page = loadPage(['bridge.js'], { listenDelayMs: 50, invoke: { get_metadata: () => TRACK } });
  const seen = [];
  page.window.radioVelmora.onMetadataUpdate((metadata) => seen.push({ ...metadata }));
  assert.deepEqual(page.invokes, [{ command: 'get_metadata', args: undefined }]);
  await page.settle();
  assert.deepEqual(seen, [TRACK]);
  assert.equal(page.listenerCount('metadata:update'), 0);
  await page.clock.advance(50);
  assert.equal(page.listenerCount('metadata:update'), 1);
});

test('onMetadataUpdate skips a stored value that is null or false', async (t) => {
  for (const stored of [null, false, 0, '']) {
    await t.test(JSON.stringify(stored), async () => {
      const page = loadPage(['bridge.js'], { invoke: { get_metadata: () => stored } });
      const seen = [];
      page.window.radioVelmora.onMetadataUpdate((metadata) => seen.push(metadata));
      await page.settle();
      assert.deepEqual(seen, []);
      page.emit('metadata:update', TRACK);
      assert.deepEqual(seen.map((metadata) => ({ ...metadata })), [TRACK]);
    });
  }
});

test('an answer to the ask that arrives after an event is still passed on', async () => {
  const answer = deferred();
  const page = loadPage(['bridge.js'], { invoke: { get_metadata: () => answer.promise } });
  const seen = [];
  page.window.radioVelmora.onMetadataUpdate((metadata) => seen.push(metadata.raw));
  await page.settle();
  page.emit('metadata:update', { raw: 'newer' });
  answer.resolve({ raw: 'older' });
  await page.settle();
  assert.deepEqual(seen, ['newer', 'older']);
});

test('without the page API the bridge stops at once', () => {
  const page = loadPage([], { shell: false });
  assert.throws(() => page.load('bridge.js'), { name: 'TypeError' });
  assert.equal(page.window.radioVelmora, undefined);
});
