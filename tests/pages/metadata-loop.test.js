'use strict';
// The metadata loop over time: polling, failures, collapsing, the cover cache and late cover patches.

const test = require('node:test');
const assert = require('node:assert/strict');
const { STATS_URL, WIDGET_URL, COVER_URL, stats, widget, loadStation } = require('./support/station');

const FALLBACK = {
  artist: 'Radio Velmora',
  bitrate: '',
  coverUrl: '',
  displayLine: 'Radio Velmora',
  listeners: null,
  online: false,
  raw: '',
  showName: '',
  title: '',
};

const without = (metadata, key) => Object.fromEntries(Object.entries(metadata).filter(([name]) => name !== key));
const down = { error: 'error sending request' };

// A station site that answers each song from `covers` (a missing song: no cover), after `delayMs`.
function site(covers, delayMs = 0) {
  return (url) => {
    const song = decodeURIComponent(url.slice(COVER_URL.length + 3));
    const answer = covers[song];
    if (answer && answer.error) return answer;
    return { delayMs, json: { url: answer ?? '' } };
  };
}

function songRoutes(song, extra = {}) {
  return { [STATS_URL]: { json: stats({ song, status: 1 }) }, [WIDGET_URL]: { json: widget() }, ...extra };
}

test('starts no refresh at load and polls every 15 s', async () => {
  const page = loadStation(songRoutes('A - B'));
  await page.settle();
  assert.deepEqual(page.fetches, []);
  await page.clock.advance(14999);
  assert.deepEqual(page.fetches, []);
  await page.clock.advance(1);
  assert.equal(page.published().length, 1);
  await page.clock.advance(30000);
  assert.equal(page.published().length, 3);
});

test('a metadata:refresh event starts a refresh', async () => {
  const page = loadStation(songRoutes('A - B'));
  await page.settle();
  page.emit('metadata:refresh', { ignored: true });
  await page.settle();
  assert.equal(page.published()[0].raw, 'A - B');
});

test('the first failure publishes the fallback object and logs why', async () => {
  const page = loadStation({ [STATS_URL]: down, [WIDGET_URL]: { status: 503 } }, { clock: Date.UTC(2024, 0, 2) });
  const metadata = await page.refresh();
  assert.deepEqual(metadata, { ...FALLBACK, updatedAt: '2024-01-02T00:00:00.000Z' });
  assert.deepEqual(Object.keys(metadata), [...Object.keys(FALLBACK), 'updatedAt']);
  assert.deepEqual(page.published(), [metadata]);
  const errors = page.logs.filter((entry) => entry.level === 'error');
  assert.equal(errors.length, 1);
  assert.equal(errors[0].args[0], '[Radio Velmora] Metadata refresh failed:');
  assert.equal(errors[0].args[1].message, 'Metadata endpoints are unavailable');
});

test('a failure after a success publishes the last object offline', async () => {
  const routes = {
    [STATS_URL]: { json: stats({ song: 'A - B', status: 1, bitrate: '128' }) },
    [WIDGET_URL]: { json: widget({ song: 'A - B', cover: 'https://c/a.jpg', show: 'Poranek', status: 1 }) },
  };
  const page = loadStation(routes);
  const first = await page.refresh();
  page.route(STATS_URL, down);
  page.route(WIDGET_URL, down);
  page.clock.set(page.clock.now() + 1000);
  const second = await page.refresh();
  assert.equal(second.online, false);
  assert.notEqual(second.updatedAt, first.updatedAt);
  assert.deepEqual(without(second, 'updatedAt'), { ...without(first, 'updatedAt'), online: false });
  assert.deepEqual(Object.keys(second), Object.keys(first));
});

test('the poll slows down to once a minute after failures and returns to 15 s', async () => {
  let healthy = false;
  const ticks = [];
  const page = loadStation({
    [STATS_URL]: () => {
      ticks.push(page.clock.now());
      return healthy ? { json: stats({ song: 'A - B' }) } : down;
    },
    [WIDGET_URL]: down,
  });
  const start = page.clock.now();
  await page.clock.advance(15000 + 30000 + 45000 + 60000 + 60000);
  healthy = true;
  await page.clock.advance(60000 + 15000 + 15000);
  const periods = ticks.map((tick, i) => tick - (i === 0 ? start : ticks[i - 1]));
  assert.deepEqual(periods, [15000, 30000, 45000, 60000, 60000, 60000, 15000, 15000]);
});

test('a failure that keeps the period leaves the timer running', async () => {
  const ticks = [];
  const page = loadStation({
    [STATS_URL]: () => {
      ticks.push(page.clock.now());
      return down;
    },
    [WIDGET_URL]: down,
  });
  const start = page.clock.now();
  await page.clock.advance(15000 + 30000 + 45000 + 60000);
  // A refresh between ticks that still gives 60 s must not move the timer's phase.
  await page.clock.advance(20000);
  await page.refresh();
  await page.clock.advance(40000);
  assert.deepEqual(
    ticks.map((tick) => tick - start),
    [15000, 45000, 90000, 150000, 170000, 210000],
  );
});

test('refreshes asked for while one runs share it', async () => {
  const page = loadStation({
    [STATS_URL]: { delayMs: 1000, json: stats({ song: 'A - B' }) },
    [WIDGET_URL]: { delayMs: 1000, json: widget() },
  });
  const { RVMetadata } = page.window;
  const first = RVMetadata.refresh();
  const second = RVMetadata.refresh();
  page.emit('metadata:refresh', null);
  assert.equal(first, second);
  await page.clock.advance(1000);
  assert.equal(await first, await second);
  const rounds = () => page.fetches.filter((request) => request.url === STATS_URL).length;
  assert.equal(rounds(), 1);
  assert.equal(page.published().length, 1);

  const third = RVMetadata.refresh();
  assert.notEqual(third, first);
  await page.clock.advance(1000);
  await third;
  assert.equal(rounds(), 2);
});

test('a source that never answers runs out of time and the other one serves', async (t) => {
  const cases = [
    ['a request that never ends', { hang: true }],
    ['a body that never ends', { bodyHangs: true }],
  ];
  for (const [name, hanging] of cases) {
    await t.test(name, async () => {
      const page = loadStation({ [STATS_URL]: hanging, [WIDGET_URL]: { json: widget({ song: 'W - S', status: 1 }) } });
      const result = page.refresh();
      let settled = false;
      result.then(() => {
        settled = true;
      });
      await page.clock.advance(8999);
      assert.equal(settled, false);
      await page.clock.advance(1);
      assert.equal((await result).raw, 'W - S');
      assert.deepEqual(page.logs, []);
    });
  }
});

test('a rejected set_metadata is ignored', async () => {
  const page = loadStation(songRoutes('A - B'), {
    invoke: {
      set_metadata: () => {
        throw 'command set_metadata missing required key metadata';
      },
    },
  });
  const first = await page.refresh();
  page.route(STATS_URL, down);
  page.route(WIDGET_URL, down);
  const second = await page.refresh();
  assert.equal(second.raw, first.raw);
});

test('asks the site once for a song without a cover and patches the object', async () => {
  const coverSite = site({ 'Kult - Maś': 'http://c/100x100bb.jpg' }, 3000);
  const page = loadStation(songRoutes('Kult - Ma[', { [COVER_URL]: coverSite }));
  const first = await page.refresh();
  assert.equal(first.coverUrl, '');
  assert.deepEqual(page.coverLookups(), ['Kult - Maś']);
  assert.ok(page.fetches.at(-1).url.endsWith('?q=Kult%20-%20Ma%C5%9B'));
  page.clock.set(page.clock.now() + 3000);
  await page.clock.advance(3000);
  const [, patched] = page.published();
  assert.deepEqual(without(patched, 'updatedAt'), {
    ...without(first, 'updatedAt'),
    coverUrl: 'https://c/600x600bb.jpg',
  });
  assert.notEqual(patched.updatedAt, first.updatedAt);

  // The next polls carry the cover over and do not ask again.
  await page.clock.advance(30000);
  assert.deepEqual(
    page.published().map((metadata) => metadata.coverUrl),
    ['', 'https://c/600x600bb.jpg', 'https://c/600x600bb.jpg', 'https://c/600x600bb.jpg'],
  );
  assert.equal(page.coverLookups().length, 1);
});

test('a cover already found carries over to the next object of the same song', async () => {
  let song = 'A - B';
  const page = loadStation({
    [STATS_URL]: () => ({ json: stats({ song }) }),
    [WIDGET_URL]: { json: widget({ song: 'A - B', cover: 'https://provider/a.jpg' }) },
    [COVER_URL]: site({}),
  });
  await page.refresh();
  page.route(WIDGET_URL, down);
  assert.equal((await page.refresh()).coverUrl, 'https://provider/a.jpg');
  await page.settle();
  assert.deepEqual(page.coverLookups(), []);
  song = 'C - D';
  assert.equal((await page.refresh()).coverUrl, '');
  await page.settle();
  assert.deepEqual(page.coverLookups(), ['C - D']);
});

test('the provider cover takes the place of a cover from the site', async () => {
  const page = loadStation(songRoutes('A - B', { [COVER_URL]: site({ 'A - B': 'https://site/a.jpg' }) }));
  await page.refresh();
  await page.settle();
  page.route(WIDGET_URL, { json: widget({ song: 'A - B', cover: 'https://provider/a.jpg' }) });
  assert.equal((await page.refresh()).coverUrl, 'https://provider/a.jpg');
});

test('a site answer without a cover is kept; a failed lookup is asked again', async (t) => {
  const cases = [
    ['an empty url', { json: { url: '' } }, 1],
    ['a url that is no text', { json: { url: 42 } }, 1],
    ['no url at all', { json: null }, 1],
    ['a failed request', { error: 'url not allowed on the configured scope: x' }, 3],
    ['a bad status', { status: 500 }, 3],
    ['an answer that does not parse', { body: '<html>' }, 3],
  ];
  for (const [name, answer, lookups] of cases) {
    await t.test(name, async () => {
      const page = loadStation(songRoutes('A - B', { [COVER_URL]: answer }));
      for (let i = 0; i < 3; i += 1) {
        assert.equal((await page.refresh()).coverUrl, '');
        await page.settle();
      }
      assert.equal(page.coverLookups().length, lookups);
      assert.equal(page.published().length, 3);
    });
  }
});

test('a failed lookup is logged with the song and the reason', async () => {
  const page = loadStation(songRoutes('A - B', { [COVER_URL]: { hang: true } }));
  await page.refresh();
  await page.clock.advance(11999);
  assert.deepEqual(page.logs, []);
  await page.clock.advance(1);
  assert.deepEqual(
    page.logs.map((entry) => [entry.level, ...entry.args]),
    [['error', '[Radio Velmora] Cover lookup failed for', 'A - B', 'Request timed out']],
  );
});

test('the cache keeps 30 songs in the order they were first stored', async () => {
  const songs = Array.from({ length: 31 }, (_, i) => `Artist ${i} - Song`);
  const covers = Object.fromEntries(songs.map((song, i) => [song, `https://c/${i}.jpg`]));
  let current = songs[0];
  const page = loadStation({
    [STATS_URL]: () => ({ json: stats({ song: current }) }),
    [WIDGET_URL]: down,
    [COVER_URL]: site(covers),
  });
  const refreshSong = async (song) => {
    current = song;
    const metadata = await page.refresh();
    await page.settle();
    return metadata;
  };
  for (const song of songs.slice(0, 30)) await refreshSong(song);
  // Read from the cache, not asked again; reading does not move the entry.
  assert.equal((await refreshSong(songs[0])).coverUrl, 'https://c/0.jpg');
  await refreshSong(songs[30]);
  assert.equal((await refreshSong(songs[1])).coverUrl, 'https://c/1.jpg');
  assert.equal((await refreshSong(songs[0])).coverUrl, '');
  await page.settle();
  assert.deepEqual(page.coverLookups(), [...songs, songs[0]]);
});

test('statistics down: the widget covers count, the cache is not read and the site not asked', async () => {
  let statsUp = true;
  let song = 'A - B';
  const page = loadStation({
    [STATS_URL]: () => (statsUp ? { json: stats({ song }) } : down),
    [WIDGET_URL]: () => ({ json: widget({ song: 'A - B' }) }),
    [COVER_URL]: site({ 'A - B': 'https://site/a.jpg' }),
  });
  await page.refresh();
  await page.settle();
  song = 'C - D';
  await page.refresh();
  await page.settle();
  statsUp = false;
  const metadata = await page.refresh();
  await page.settle();
  assert.equal(metadata.raw, 'A - B');
  assert.equal(metadata.coverUrl, '');
  assert.deepEqual(page.coverLookups(), ['A - B', 'C - D']);
});

test('a late cover patches only the last published object', async (t) => {
  const coverSite = site({ 'A - B': 'https://site/a.jpg' }, 10000);

  await t.test('a newer refresh of the same song asks again; only its own lookup patches', async () => {
    const page = loadStation(songRoutes('A - B', { [COVER_URL]: coverSite }));
    await page.refresh();
    await page.clock.advance(3000);
    await page.refresh();
    assert.equal(page.coverLookups().length, 2);
    await page.clock.advance(7000);
    assert.equal(page.published().length, 2, 'the first lookup is dropped');
    await page.clock.advance(3000);
    const published = page.published();
    assert.deepEqual(
      published.map((metadata) => metadata.coverUrl),
      ['', '', 'https://site/a.jpg'],
    );
    assert.deepEqual(without(published[2], 'updatedAt'), {
      ...without(published[1], 'updatedAt'),
      coverUrl: 'https://site/a.jpg',
    });
  });

  await t.test('after a failed refresh published again; the answer still serves from the cache', async () => {
    const page = loadStation(songRoutes('A - B', { [COVER_URL]: coverSite }));
    await page.refresh();
    await page.clock.advance(3000);
    page.route(STATS_URL, down);
    page.route(WIDGET_URL, down);
    await page.refresh();
    await page.clock.advance(7000);
    assert.deepEqual(
      page.published().map((metadata) => [metadata.online, metadata.coverUrl]),
      [[true, ''], [false, '']],
    );
    page.route(STATS_URL, { json: stats({ song: 'A - B', status: 1 }) });
    assert.equal((await page.refresh()).coverUrl, 'https://site/a.jpg');
    assert.equal(page.coverLookups().length, 1);
  });
});

test('refresh answers the first publication, not the patch', async () => {
  const page = loadStation(songRoutes('A - B', { [COVER_URL]: site({ 'A - B': 'https://site/a.jpg' }) }));
  const metadata = await page.refresh();
  await page.settle();
  assert.equal(metadata.coverUrl, '');
  assert.deepEqual(page.published()[0], metadata);
  assert.equal(page.published()[1].coverUrl, 'https://site/a.jpg');
});
