'use strict';
// The popup player (renderer.js) against a local HTTPS audio server: connecting, playing, stopping,
// the reconnect schedule (under fake timers), what it reports to the native side, volume and mute.

const assert = require('node:assert/strict');
const { test } = require('node:test');
const h = require('./harness');
const { openPopup, popupEnvironment } = require('./popup');

const env = popupEnvironment();

const RECONNECT_DELAYS_MS = [2000, 4000, 8000, 16000, 30000, 30000, 30000, 30000];
const STREAM_WAIT = { timeoutMs: 25000 };

// The popup on the local stream in `mode`, with the page's clock paused.
function withPlayer(mode, body, options = {}) {
  env.media.mode = mode;
  env.media.streamRequests.length = 0;
  return env.withPopup({ clock: true, ...options }, body);
}

const failureLogs = (popup) =>
  popup.errorLogs('[Radio Velmora] Playback failed:').length + popup.errorLogs('[Radio Velmora] Audio error').length;
const source = (popup) => popup.audio((audio) => audio.getAttribute('src'));
const label = (popup) => popup.text('#playLabel');
const reported = (popup) => popup.shell.callsOf('set_player_state').map((call) => call.args.isPlaying);
// A failure passes through the stopped state into the reconnect wait: two reports after the
// connection's own (connecting, or playing when it had started to play).
function failureHandled(popup) {
  const states = reported(popup);
  const played = states.lastIndexOf(true);
  return played >= 0 ? states.length >= played + 3 : states.length >= 4;
}
const waitForLabel = (popup, text) =>
  h.waitFor(async () => (await label(popup)) === text, { ...STREAM_WAIT, message: `label ${text}` });
const waitForFailures = (popup, count) =>
  h.waitFor(() => failureLogs(popup) >= count, { ...STREAM_WAIT, message: `${count} failures` });

// Moves the clock to one ms before `delayMs` and checks that no new connection started, then on to
// the delay and checks that one did (the timer sets a new stream address at once).
async function expectRetryAfter(popup, delayMs) {
  const before = await source(popup);
  await popup.page.clock.runFor(delayMs - 1);
  assert.equal(await source(popup), before, `no retry before ${delayMs} ms`);
  await popup.page.clock.runFor(1);
  assert.notEqual(await source(popup), before, `a retry at ${delayMs} ms`);
}

test('an unreachable stream is tried nine times on the 2-4-8-16-30 s schedule, then stops', async () => {
  await withPlayer('refuse', async (popup) => {
    await popup.page.click('#playButton');
    for (const [index, delay] of RECONNECT_DELAYS_MS.entries()) {
      await waitForFailures(popup, index + 1);
      assert.equal(await label(popup), 'Łączenie', `waiting for reconnect ${index + 1}`);
      await expectRetryAfter(popup, delay);
      await h.waitFor(() => env.media.attempts() === index + 2, { ...STREAM_WAIT, message: `attempt ${index + 2}` });
    }
    await waitForLabel(popup, 'Odtwórz');
    await popup.page.clock.runFor(120000);
    assert.equal(env.media.attempts(), 9, 'nine connections in all');
    assert.equal(failureLogs(popup), 9, 'each failed connection counted and logged once');
    const reports = await popup.page.evaluate(() => [window.__playRequests.rejected, window.__mediaErrors]);
    assert.deepEqual(reports, [9, 9], 'each failure was reported by both the play request and an error event');
    assert.equal(await label(popup), 'Odtwórz');
    assert.ok(!reported(popup).includes(true), 'never reported as playing');
    assert.equal(await popup.page.evaluate(() => document.getElementById('playButton').disabled), false);

    // A new press starts the count from 0 again.
    await popup.page.click('#playButton');
    await waitForFailures(popup, 10);
    await expectRetryAfter(popup, 2000);
  });
});

test('a stream that the server closes reconnects after 2 s, each time, since playing resets the count', async () => {
  await withPlayer('live', async (popup) => {
    await popup.page.click('#playButton');
    await waitForLabel(popup, 'Stop');
    for (let close = 1; close <= 2; close += 1) {
      env.media.endStreams();
      await waitForLabel(popup, 'Łączenie');
      await expectRetryAfter(popup, 2000);
      await waitForLabel(popup, 'Stop');
    }
    assert.equal(env.media.attempts(), 3);
  });
});

test('a connection broken off ("drop") or a whole stream that ends ("end") leads to a reconnect', async () => {
  for (const mode of ['drop', 'end']) {
    await withPlayer(mode, async (popup) => {
      await popup.page.click('#playButton');
      if (mode === 'end') await h.waitFor(() => reported(popup).includes(true), { ...STREAM_WAIT, message: 'playing' });
      await h.waitFor(() => failureHandled(popup), { ...STREAM_WAIT, message: `${mode}: failure` });
      assert.equal(await label(popup), 'Łączenie');
      if (mode === 'end') assert.equal(failureLogs(popup), 0, 'a stream that ends is no error');
      env.media.mode = 'live';
      await expectRetryAfter(popup, 2000);
      await waitForLabel(popup, 'Stop');
    });
  }
});

test('playing renders the stop look and reports true; connecting is reported as not playing', async () => {
  await withPlayer('hang', async (popup) => {
    const look = () =>
      popup.page.evaluate(() => ({
        label: document.getElementById('playLabel').textContent,
        aria: document.getElementById('playButton').getAttribute('aria-label'),
        icon: document.getElementById('playIcon').className,
        glyph: document.querySelector('#playIcon svg > *').tagName,
        playing: document.body.classList.contains('is-playing'),
        active: window.RVPlayer.isActive(),
      }));
    assert.deepEqual(await look(), { label: 'Odtwórz', aria: 'Odtwórz', icon: 'play-icon play-icon--play', glyph: 'path', playing: false, active: false });
    await popup.page.click('#playButton');
    await h.waitFor(() => env.media.attempts() === 1, { message: 'connection' });
    assert.deepEqual(await look(), { label: 'Łączenie', aria: 'Odtwórz', icon: 'play-icon play-icon--play', glyph: 'path', playing: false, active: true });
    assert.deepEqual(reported(popup), [false, false]);
    await popup.page.click('#playButton');

    env.media.mode = 'live';
    await popup.page.evaluate(() => {
      window.__changes = [];
      window.RVPlayer.onPlaybackChange((isPlaying) => window.__changes.push(isPlaying));
    });
    await popup.page.click('#playButton');
    await waitForLabel(popup, 'Stop');
    assert.deepEqual(await look(), { label: 'Stop', aria: 'Stop', icon: 'play-icon play-icon--stop', glyph: 'rect', playing: true, active: true });
    assert.deepEqual(reported(popup), [false, false, false, false, true]);
    assert.deepEqual(await popup.page.evaluate(() => window.__changes), [false, true]);
    const streamAddress = await source(popup);
    assert.match(streamAddress, new RegExp(`^${env.media.streamUrl}\\?_=\\d+$`));
  });
});

test('a stop during a connection or during a reconnect wait ends it silently for good', async () => {
  const stops = [
    { name: 'during a connection', mode: 'hang', waitFor: (popup) => h.waitFor(() => env.media.attempts() === 1, { message: 'connection' }) },
    { name: 'during a reconnect wait', mode: 'refuse', waitFor: (popup) => waitForFailures(popup, 1) },
  ];
  for (const stop of stops) {
    await withPlayer(stop.mode, async (popup) => {
      await popup.page.click('#playButton');
      await stop.waitFor(popup);
      const logged = failureLogs(popup);
      assert.equal(await label(popup), 'Łączenie', stop.name);
      await popup.page.click('#playButton');
      assert.equal(await label(popup), 'Odtwórz', stop.name);
      await h.waitFor(() => popup.page.evaluate(() => window.__playRequests.settled === 1), { message: 'play request settled' });
      await popup.page.clock.runFor(120000);
      assert.equal(env.media.attempts(), 1, `${stop.name}: no reconnect`);
      assert.equal(failureLogs(popup), logged, `${stop.name}: nothing logged`);
      assert.equal(await source(popup), null, `${stop.name}: source removed`);
      assert.equal(reported(popup).at(-1), false);
    });
  }
});

test('the tray toggle and RVPlayer start, stop and toggle; start while active does nothing', async () => {
  await withPlayer('hang', async (popup) => {
    await h.waitFor(async () => (await popup.shell.listenerCount('player:toggle')) === 1, { message: 'toggle listener' });
    await popup.shell.emit('player:toggle', null);
    assert.equal(await label(popup), 'Łączenie');
    const first = await source(popup);
    await popup.page.evaluate(() => window.RVPlayer.start());
    assert.equal(await source(popup), first, 'start while connecting');
    await popup.shell.emit('player:toggle', null);
    assert.equal(await label(popup), 'Odtwórz', 'the tray toggle stops a connection');
    await popup.page.evaluate(() => window.RVPlayer.toggle());
    assert.equal(await label(popup), 'Łączenie');
    await popup.page.evaluate(() => window.RVPlayer.stop());
    assert.equal(await label(popup), 'Odtwórz');
    await popup.page.evaluate(() => window.RVPlayer.start());
    assert.equal(await label(popup), 'Łączenie');
  });
});

test('a play pressed during the first metadata refresh stays in effect, at 0.9 until start-up ends', async () => {
  let releaseRefresh;
  const refreshGate = new Promise((resolve) => (releaseRefresh = resolve));
  env.media.mode = 'live';
  env.media.streamRequests.length = 0;
  const popup = await openPopup(env.browser, env.server, {
    config: { streamUrl: env.media.streamUrl },
    ready: false,
    fetch: async (url) => {
      await refreshGate;
      throw `error sending request for url (${url})`;
    },
  });
  try {
    await h.waitFor(() => popup.shell.fetches.length >= 2, { message: 'first refresh' });
    await popup.page.evaluate(() => localStorage.setItem('rv_volume', '0.4'));
    await popup.page.click('#playButton');
    await waitForLabel(popup, 'Stop');
    assert.equal(await popup.audio((audio) => audio.volume), 0.9);
    releaseRefresh();
    await popup.ready();
    assert.equal(await label(popup), 'Stop');
    assert.equal(await popup.audio((audio) => audio.volume), 0.4);
    assert.equal(reported(popup).at(-1), true);
  } finally {
    await popup.page.close();
    env.media.breakStreams();
  }
});

test('the saved volume is read as a clamped number, 0.9 when missing, unreadable or not a number', async () => {
  const cases = [
    { stored: null, level: 0.9 },
    { stored: 'abc', level: 0.9 },
    { stored: '', level: 0.9 },
    { stored: '1.7', level: 1 },
    { stored: '-3', level: 0 },
    { stored: '0.37', level: 0.37 },
    { stored: '.5 and more', level: 0.5 },
    { stored: 'Infinity', level: 0.9 },
  ];
  const popup = await openPopup(env.browser, env.server);
  try {
    for (const { stored, level } of cases) {
      await popup.page.evaluate((value) => (value === null ? localStorage.removeItem('rv_volume') : localStorage.setItem('rv_volume', value)), stored);
      await popup.reload();
      const seen = await popup.page.evaluate(() => ({
        slider: Number(document.getElementById('volumeSlider').value),
        volume: window.__audioElements[0].volume,
        saved: localStorage.getItem('rv_volume'),
      }));
      assert.deepEqual(seen, { slider: level, volume: level, saved: String(level) }, `stored ${JSON.stringify(stored)}`);
    }
  } finally {
    await popup.page.close();
  }
  const broken = await openPopup(env.browser, env.server, { faults: { storage: true } });
  try {
    assert.equal(await broken.audio((audio) => audio.volume), 0.9, 'storage that fails');
    assert.deepEqual(broken.shell.errors, []);
  } finally {
    await broken.page.close();
  }
});

test('mute keeps the level: the slider moves it while silent, and a restart comes back unmuted', async () => {
  const popup = await openPopup(env.browser, env.server);
  const controls = () =>
    popup.page.evaluate(() => {
      const mute = document.getElementById('muteButton');
      return {
        volume: window.__audioElements[0].volume,
        slider: document.getElementById('volumeSlider').value,
        saved: localStorage.getItem('rv_volume'),
        muted: mute.classList.contains('muted'),
        strokeWidth: mute.querySelector('svg').getAttribute('stroke-width'),
        aria: mute.getAttribute('aria-label'),
      };
    });
  const slide = (value) =>
    popup.page.evaluate((v) => {
      const slider = document.getElementById('volumeSlider');
      slider.value = v;
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    }, value);
  try {
    await slide('0.6');
    assert.deepEqual(await controls(), { volume: 0.6, slider: '0.6', saved: '0.6', muted: false, strokeWidth: '2.25', aria: 'Wycisz' });
    await popup.page.click('#muteButton');
    assert.deepEqual(await controls(), { volume: 0, slider: '0.6', saved: '0.6', muted: true, strokeWidth: '2.5', aria: 'Wycisz' });
    await slide('0.3');
    assert.deepEqual(await controls(), { volume: 0, slider: '0.3', saved: '0.3', muted: true, strokeWidth: '2.5', aria: 'Wycisz' });
    await popup.page.click('#muteButton');
    assert.deepEqual(await controls(), { volume: 0.3, slider: '0.3', saved: '0.3', muted: false, strokeWidth: '2.25', aria: 'Wycisz' });
    await popup.page.click('#muteButton');
    await popup.reload();
    assert.deepEqual(await controls(), { volume: 0.3, slider: '0.3', saved: '0.3', muted: false, strokeWidth: '2.25', aria: 'Wycisz' });
  } finally {
    await popup.page.close();
  }
});

// The stall bound runs on the page's clock; the stream's running dry is real.
const STALL_LIMIT_MS = 10000;
const mediaEvents = (popup) => popup.page.evaluate(() => ({ ...window.__mediaEvents }));
// Plays, then waits until playback waits for data (a connection also waits once before it plays).
async function playUntilStalled(popup) {
  await popup.page.click('#playButton');
  await waitForLabel(popup, 'Stop');
  const before = await mediaEvents(popup);
  await h.waitFor(async () => (await mediaEvents(popup)).waiting > before.waiting, {
    ...STREAM_WAIT,
    message: 'playback waiting for data',
  });
  return before;
}

test('playback that waits for data past the bound counts as a failed connection and reconnects', async () => {
  env.media.resumed = false;
  await withPlayer('stall', async (popup) => {
    await playUntilStalled(popup);
    await popup.page.clock.runFor(STALL_LIMIT_MS - 1);
    assert.equal(await label(popup), 'Stop', 'a stall shorter than the bound changes nothing');
    assert.equal(env.media.attempts(), 1);
    await popup.page.clock.runFor(1);
    assert.equal(await label(popup), 'Łączenie');
    assert.equal(reported(popup).at(-1), false, 'the native side no longer hears "playing"');
    assert.equal(popup.errorLogs('[Radio Velmora] Stream stalled').length, 1);
    assert.equal(await source(popup), null, 'the stalled connection is let go');
    await h.waitFor(() => env.media.open.size === 0, { ...STREAM_WAIT, message: 'the stalled connection closed' });
    env.media.mode = 'live';
    await expectRetryAfter(popup, 2000);
    await waitForLabel(popup, 'Stop');
    assert.equal(env.media.attempts(), 2);
  });
});

test('a stall that recovers before the bound does not reconnect', async () => {
  env.media.resumed = false;
  await withPlayer('stall', async (popup) => {
    const before = await playUntilStalled(popup);
    await popup.page.clock.runFor(STALL_LIMIT_MS - 1000);
    env.media.resumeStreams();
    await h.waitFor(async () => (await mediaEvents(popup)).playing > before.playing, {
      ...STREAM_WAIT,
      message: 'playing again',
    });
    await popup.page.clock.runFor(60000);
    assert.equal(await label(popup), 'Stop');
    assert.equal(env.media.attempts(), 1, 'no reconnect');
    assert.equal(popup.errorLogs('[Radio Velmora] Stream stalled').length, 0);
  });
});

test('the saved level is applied a second time 30 ms after start-up, on the page clock', async () => {
  let releaseRefresh;
  const refreshGate = new Promise((resolve) => (releaseRefresh = resolve));
  const popup = await openPopup(env.browser, env.server, {
    config: { streamUrl: env.media.streamUrl },
    clock: true,
    ready: false,
    fetch: async (url) => {
      await refreshGate;
      throw `error sending request for url (${url})`;
    },
  });
  try {
    const volumeSets = () => popup.page.evaluate(() => window.__volumeSets.length);
    await h.waitFor(() => popup.shell.fetches.length >= 2, { message: 'first refresh' });
    await h.pauseClockSoon(popup.page);
    releaseRefresh();
    // At creation and by the last start-up step.
    await h.waitFor(async () => (await volumeSets()) === 2, { message: 'start-up' });
    await popup.page.clock.runFor(29);
    assert.equal(await volumeSets(), 2, 'no second application before 30 ms');
    await popup.page.clock.runFor(1);
    assert.equal(await volumeSets(), 3, 'the second application at 30 ms');
  } finally {
    await popup.page.close();
  }
});
