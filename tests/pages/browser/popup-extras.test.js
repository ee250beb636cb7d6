'use strict';
// The popup extras (features.js): recently played, search and copy, the sleep timer, the media
// session and the site button.

const assert = require('node:assert/strict');
const { test } = require('node:test');
const h = require('./harness');
const { HISTORY_URL, popupEnvironment, track } = require('./popup');

const env = popupEnvironment();
const withPopup = env.withPopup;

const MINUTE = 60000;
const historyRows = () =>
  [...document.querySelectorAll('#historyList li')].map((li) =>
    li.classList.contains('recent-empty')
      ? { message: li.textContent }
      : {
          song: li.querySelector('.song').firstChild.textContent,
          artist: li.querySelector('.song span')?.textContent ?? null,
          time: li.querySelector('time').textContent,
          cells: li.children.length,
        }
  );
const readHistory = (popup) => popup.page.evaluate(historyRows);
const historyFailures = (popup) => popup.errorLogs('[Radio Velmora] History failed:').map((line) => line.text);
const json = (value) => async () => ({ status: 200, body: JSON.stringify(value) });
// 2024-05-01 12:00 UTC is 14:00 in Warsaw, the tests' time zone.
const AT_TWO_PM = Date.UTC(2024, 4, 1, 12, 0) / 1000;

const SIX_ROWS = [
  { title: 'Metallica - One', playedat: AT_TWO_PM },
  { title: 'D|ungla - MaBa piosenka', playedat: AT_TWO_PM - 300 },
  { title: 'AC/DC - T.N.T. - Live', playedat: AT_TWO_PM - 600 },
  { title: 'Jingle', playedat: AT_TWO_PM - 900 },
  { title: ' - Bez wykonawcy', playedat: AT_TWO_PM - 1260 },
  { title: 'Piąty - Nie pokazany', playedat: AT_TWO_PM - 1500 },
];

test('the recently played list: rows 1 to 4, repaired and split, or the message after a failure', async () => {
  const unavailable = [{ message: 'Historia chwilowo niedostępna' }];
  const cases = [
    {
      name: 'six rows',
      history: json(SIX_ROWS),
      rows: [
        { song: 'Mała piosenka', artist: ' · Dżungla', time: '13:55', cells: 2 },
        { song: 'T.N.T. - Live', artist: ' · AC/DC', time: '13:50', cells: 2 },
        { song: 'Jingle', artist: null, time: '13:45', cells: 2 },
        { song: 'Bez wykonawcy', artist: null, time: '13:39', cells: 2 },
      ],
    },
    {
      name: 'rows without time or title, and rows of the wrong shape',
      history: json([{}, { title: 'A - B' }, { title: '', playedat: 0 }, { playedat: AT_TWO_PM }, null]),
      rows: [
        { song: 'B', artist: ' · A', time: '', cells: 2 },
        { song: 'Radio Velmora', artist: null, time: '', cells: 2 },
        { song: 'Radio Velmora', artist: null, time: '14:00', cells: 2 },
        { song: 'Radio Velmora', artist: null, time: '', cells: 2 },
      ],
    },
    {
      name: 'markup and hostile values',
      history: json([{}, { title: '<b>x</b> - <i>y</i>', playedat: 'abc' }, { title: 42, playedat: 1e30 }, { title: { a: 1 }, playedat: -1 }]),
      rows: [
        { song: '<i>y</i>', artist: ' · <b>x</b>', time: '', cells: 2 },
        { song: 'Radio Velmora', artist: null, time: '', cells: 2 },
        { song: 'Radio Velmora', artist: null, time: '00:59', cells: 2 },
      ],
    },
    { name: 'only the current row', history: json([SIX_ROWS[0]]), rows: unavailable, log: 'empty' },
    { name: 'an empty array', history: json([]), rows: unavailable, log: 'empty' },
    { name: 'an object', history: json({ rows: SIX_ROWS }), rows: unavailable, log: 'empty' },
    { name: 'a status of 500', history: async () => ({ status: 500, body: 'oops' }), rows: unavailable, log: 'HTTP 500' },
    { name: 'a body that is not JSON', history: async () => ({ status: 200, body: '<html>' }), rows: unavailable, log: 'SyntaxError' },
    {
      name: 'a refused request',
      history: async (url) => {
        throw `url not allowed on the configured scope: ${url}`;
      },
      rows: unavailable,
      log: 'url not allowed',
    },
  ];
  for (const { name, history, rows, log } of cases) {
    await withPopup({ history }, async (popup) => {
      await popup.render(track());
      await h.waitFor(async () => !(await readHistory(popup))[0]?.message?.startsWith('Pobieranie'), { message: name });
      assert.deepEqual(await readHistory(popup), rows, name);
      const failures = historyFailures(popup);
      if (log) assert.ok(failures.length === 1 && failures[0].includes(log), `${name}: ${failures}`);
      else assert.deepEqual(failures, [], name);
      const fetches = popup.shell.fetches.filter((f) => f.url === HISTORY_URL);
      assert.deepEqual(fetches.map((f) => f.init), [{ method: 'GET', cache: 'no-store' }], `${name}: one GET, not cached`);
    });
  }
});

test('the list loads when the track line changes, keeps its rows when a later load fails', async () => {
  const answers = [];
  const history = () => answers.shift()();
  await withPopup({ history }, async (popup) => {
    const historyFetches = () => popup.shell.fetches.filter((f) => f.url === HISTORY_URL).length;
    await popup.render(track({ raw: '' }));
    await popup.render({ title: 'x' });
    assert.equal(historyFetches(), 0, 'metadata without raw never loads the list');
    assert.deepEqual(await readHistory(popup), [{ message: 'Pobieranie…' }]);

    answers.push(json(SIX_ROWS));
    await popup.render(track({ raw: 'Metallica - One' }));
    await h.waitFor(async () => (await readHistory(popup)).length === 4, { message: 'first load' });
    await popup.render(track({ raw: 'Metallica - One', coverUrl: 'https://127.0.0.1:9/c.png' }));
    assert.equal(historyFetches(), 1, 'the same track line does not reload');

    answers.push(async () => ({ status: 503 }));
    await popup.render(track({ raw: 'Kult - Arahja' }));
    await h.waitFor(() => historyFailures(popup).length === 1, { message: 'failed later load' });
    assert.equal((await readHistory(popup))[0].song, 'Mała piosenka', 'the rows stay');

    answers.push(json([SIX_ROWS[5], SIX_ROWS[0]]));
    await popup.render(track({ raw: 'Piąty - Nie pokazany' }));
    await h.waitFor(async () => (await readHistory(popup)).length === 1, { message: 'replaced rows' });
    assert.equal((await readHistory(popup))[0].song, 'One');
  });
});

test('a history answer that never comes times out after 9 s; one whose body never ends stays pending', async () => {
  const never = new Promise(() => {});
  const answers = [() => never, async () => ({ status: 200, body: never }), json(SIX_ROWS)];
  await withPopup({ clock: true, history: () => answers.shift()() }, async (popup) => {
    await popup.render(track({ raw: 'first' }));
    await h.waitFor(() => popup.shell.fetches.some((f) => f.url === HISTORY_URL), { message: 'first load' });
    await popup.page.clock.runFor(8999);
    assert.deepEqual(await readHistory(popup), [{ message: 'Pobieranie…' }]);
    await popup.page.clock.runFor(1);
    await h.waitFor(() => historyFailures(popup).length === 1, { message: 'time-out' });
    assert.match(historyFailures(popup)[0], /timeout/);
    assert.deepEqual(await readHistory(popup), [{ message: 'Historia chwilowo niedostępna' }]);

    await popup.render(track({ raw: 'second' }));
    await h.waitFor(() => popup.shell.fetches.filter((f) => f.url === HISTORY_URL).length === 2, { message: 'second load' });
    await popup.page.clock.runFor(60000);
    assert.equal(historyFailures(popup).length, 1, 'reading the body is not timed');

    await popup.render(track({ raw: 'third' }));
    await h.waitFor(async () => (await readHistory(popup)).length === 4, { message: 'third load' });
  });
});

test('search and copy take artist and title, without the station name as artist', async () => {
  const cases = [
    { metadata: track(), query: 'Metallica One', copied: 'Metallica - One' },
    { metadata: track({ artist: 'Radio Velmora', title: 'Jingle' }), query: 'Jingle', copied: 'Jingle' },
    { metadata: track({ artist: 'AC/DC', title: 'T.N.T. - Live' }), query: 'AC/DC T.N.T. - Live', copied: 'AC/DC - T.N.T. - Live' },
    { metadata: track({ artist: '', title: 'Solo' }), query: 'Solo', copied: 'Solo' },
  ];
  await withPopup({ permissions: ['clipboard-read', 'clipboard-write'] }, async (popup) => {
    for (const { metadata, query, copied } of cases) {
      popup.shell.calls.length = 0;
      await popup.render(metadata);
      await popup.page.click('#youtubeButton');
      await popup.page.click('#spotifyButton');
      await popup.page.click('#copyButton');
      await h.waitFor(async () => (await popup.text('#copyLabel')) === 'Skopiowano', { message: 'copied' });
      assert.deepEqual(popup.shell.callsOf('open_search').map((c) => c.args), [
        { service: 'youtube', query },
        { service: 'spotify', query },
      ]);
      assert.equal(await popup.page.evaluate(() => navigator.clipboard.readText()), copied);
    }
  });
});

test('the track buttons are disabled without a title; refusals show nothing', async () => {
  await withPopup({ invoke: { open_search: () => { throw 'invalid query'; }, open_site: () => { throw 'no browser'; } } }, async (popup) => {
    const disabled = () => popup.page.evaluate(() => ['youtubeButton', 'spotifyButton', 'copyButton', 'sleepButton', 'siteButton'].map((id) => document.getElementById(id).disabled));
    await popup.render(track());
    assert.deepEqual(await disabled(), [false, false, false, false, false]);
    await popup.render(track({ title: '' }));
    assert.deepEqual(await disabled(), [true, true, true, false, false]);
    await popup.page.evaluate(() => ['youtubeButton', 'spotifyButton', 'copyButton'].forEach((id) => document.getElementById(id).click()));
    assert.deepEqual(popup.shell.callsOf('open_search'), []);
    assert.equal(await popup.text('#copyLabel'), 'Kopiuj');

    await popup.render(track());
    await popup.page.click('#youtubeButton');
    await popup.page.click('#siteButton');
    await h.waitFor(() => popup.shell.callsOf('open_site').length === 1, { message: 'open_site' });
    assert.equal(popup.shell.callsOf('open_search').length, 1);
  });
});

test('copy shows "Skopiowano" or "Błąd" until 1.6 s after the last click', async () => {
  const runs = [
    { name: 'success', options: { permissions: ['clipboard-read', 'clipboard-write'] }, label: 'Skopiowano' },
    { name: 'failure', options: { faults: { clipboard: true } }, label: 'Błąd' },
  ];
  for (const { name, options, label } of runs) {
    await withPopup({ clock: true, ...options }, async (popup) => {
      await popup.render(track());
      await popup.page.click('#copyButton');
      await h.waitFor(async () => (await popup.text('#copyLabel')) === label, { message: name });
      await popup.page.clock.runFor(1000);
      await popup.page.click('#copyButton');
      await h.waitFor(async () => (await popup.text('#copyLabel')) === label, { message: name });
      await popup.page.clock.runFor(1000);
      assert.equal(await popup.text('#copyLabel'), label, `${name}: kept after the second click`);
      await popup.page.clock.runFor(600);
      assert.equal(await popup.text('#copyLabel'), 'Kopiuj', `${name}: reset`);
    });
  }
});

test('the sleep timer cycles off, 15, 30, 60, 90 minutes and counts down in whole minutes', async () => {
  const readSleep = (popup) =>
    popup.page.evaluate(() => {
      const button = document.getElementById('sleepButton');
      return [document.getElementById('sleepLabel').textContent, button.classList.contains('is-active'), button.title];
    });
  const on = (minutes) => [`${minutes} min`, true, `Radio wyłączy się za ${minutes} min (kliknij, aby zmienić)`];
  const off = ['Uśpij', false, 'Wyłącznik czasowy: wyłączony'];
  await withPopup({ clock: true }, async (popup) => {
    assert.deepEqual(await readSleep(popup), off);
    for (const expected of [on(15), on(30), on(60), on(90), off, on(15)]) {
      await popup.page.click('#sleepButton');
      assert.deepEqual(await readSleep(popup), expected);
    }
    await popup.page.clock.runFor(40000);
    assert.deepEqual(await readSleep(popup), on(15), '14 min 20 s left, rounded up');
    await popup.page.click('#sleepButton'); // 30 minutes from this click
    await popup.page.clock.runFor(10 * MINUTE);
    assert.deepEqual(await readSleep(popup), on(20));
    await popup.page.click('#sleepButton'); // 60 minutes from this click, not 50
    assert.deepEqual(await readSleep(popup), on(60));
    await popup.page.clock.runFor(59 * MINUTE);
    assert.deepEqual(await readSleep(popup), on(1), 'the last minute');
    await popup.page.clock.runFor(MINUTE - 5000);
    assert.deepEqual(await readSleep(popup), on(1), 'never 0 min');
    await popup.page.clock.runFor(5000);
    assert.deepEqual(await readSleep(popup), off, 'a stopped player stays stopped and the timer goes off');
    assert.equal(await popup.text('#playLabel'), 'Odtwórz');
  });
});

test('at the deadline the sleep timer stops an active player', async () => {
  env.media.mode = 'hang';
  await withPopup({ clock: true }, async (popup) => {
    await popup.page.click('#playButton');
    await popup.page.click('#sleepButton');
    assert.equal(await popup.text('#playLabel'), 'Łączenie');
    await popup.page.clock.runFor(15 * MINUTE - 5000);
    assert.equal(await popup.text('#playLabel'), 'Łączenie');
    await popup.page.clock.runFor(5000);
    assert.equal(await popup.text('#playLabel'), 'Odtwórz');
    assert.equal(await popup.text('#sleepLabel'), 'Uśpij');
    assert.equal(await popup.audio((audio) => audio.getAttribute('src')), null);
  });
});

test('a deadline between two looks of the timer stops the player at the next look, 5 s apart', async () => {
  // The wall clock jumps 7.5 s ahead (as after a suspend) while the timers do not: the deadline
  // then falls 2.5 s before a look of the 5 s ticker.
  env.media.mode = 'hang';
  await withPopup({ clock: true }, async (popup) => {
    await popup.page.click('#playButton');
    await popup.page.click('#sleepButton');
    await popup.page.clock.setSystemTime((await popup.page.evaluate(() => Date.now())) + 7500);
    await popup.page.clock.runFor(15 * MINUTE - 7500);
    assert.equal(await popup.text('#playLabel'), 'Łączenie', 'at the deadline itself');
    await popup.page.clock.runFor(2500 - 1);
    assert.equal(await popup.text('#playLabel'), 'Łączenie', 'before the next look');
    await popup.page.clock.runFor(1);
    assert.equal(await popup.text('#playLabel'), 'Odtwórz', 'stopped at the first look after the deadline');
  });
});

test('the media session shows the track and follows the player; its actions start and stop', async () => {
  env.media.mode = 'live';
  await withPopup({}, async (popup) => {
    const session = () =>
      popup.page.evaluate(() => {
        const m = navigator.mediaSession.metadata;
        return {
          title: m.title,
          artist: m.artist,
          album: m.album,
          artwork: m.artwork.map((a) => [a.src, a.sizes]),
          state: navigator.mediaSession.playbackState,
        };
      });
    const cover = env.media.url('/covers/a.svg');
    const cases = [
      { metadata: track({ coverUrl: cover, showName: 'Nocna zmiana' }), expected: { title: 'One', artist: 'Metallica', album: 'Nocna zmiana', artwork: [[cover, '600x600']] } },
      { metadata: track({ artist: 'Radio Velmora', title: 'Jingle' }), expected: { title: 'Jingle', artist: 'Metal i rock 24/7', album: 'Radio Velmora', artwork: [] } },
      { metadata: track({ title: '' }), expected: { title: 'Radio Velmora', artist: 'Metal i rock 24/7', album: 'Radio Velmora', artwork: [] } },
    ];
    for (const { metadata, expected } of cases) {
      await popup.render(metadata);
      assert.deepEqual(await session(), { ...expected, state: 'paused' });
    }
    assert.deepEqual(Object.keys(await popup.page.evaluate(() => window.__mediaActions)).sort(), ['pause', 'play', 'stop']);
    await popup.page.evaluate(() => window.__mediaActions.play());
    assert.equal(await popup.text('#playLabel'), 'Łączenie');
    assert.equal((await session()).state, 'paused', 'connecting counts as paused');
    await h.waitFor(async () => (await popup.text('#playLabel')) === 'Stop', { timeoutMs: 25000, message: 'playing' });
    assert.equal((await session()).state, 'playing');
    await popup.page.evaluate(() => window.__mediaActions.pause());
    assert.equal(await popup.text('#playLabel'), 'Odtwórz');
    await popup.page.evaluate(() => window.__mediaActions.play());
    await popup.page.evaluate(() => window.__mediaActions.stop());
    assert.deepEqual([await popup.text('#playLabel'), (await session()).state], ['Odtwórz', 'paused']);
  });
});
