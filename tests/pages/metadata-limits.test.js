'use strict';
// What bounds a refresh against a station that misbehaves: requests that run out of time are
// aborted, not just left behind, and song lines longer than any real title are cut where they enter.

const test = require('node:test');
const assert = require('node:assert/strict');
const { STATS_URL, WIDGET_URL, COVER_URL, stats, widget, loadStation } = require('./support/station');

const LIMIT = 500;
const requestTo = (page, url) => page.fetches.find((request) => request.url.startsWith(url));

test('a request that outlasts its time-out is aborted', async (t) => {
  const cases = [
    ['statistics whose answer never comes', STATS_URL, { hang: true }, 9000],
    ['statistics whose body never ends', STATS_URL, { bodyHangs: true }, 9000],
    ['widget data whose body never ends', WIDGET_URL, { bodyHangs: true }, 9000],
    ['a cover lookup whose body never ends', COVER_URL, { bodyHangs: true }, 12000],
  ];
  for (const [name, url, hanging, timeoutMs] of cases) {
    await t.test(name, async () => {
      const routes = {
        [STATS_URL]: { json: stats({ song: 'A - B', status: 1 }) },
        [WIDGET_URL]: { json: widget({ song: 'A - B', status: 1 }) },
        [COVER_URL]: { json: { url: '' } },
      };
      routes[url] = hanging;
      const page = loadStation(routes);
      const pending = page.refresh();
      await page.clock.advance(timeoutMs - 1);
      const request = requestTo(page, url);
      assert.ok(request.signal, 'the request has no signal to abort it');
      assert.equal(request.signal.aborted, false, 'aborted before its time-out');
      await page.clock.advance(1);
      assert.equal(request.signal.aborted, true, 'still running after its time-out');
      // The other source alone makes the refresh.
      assert.equal((await pending).raw, 'A - B');
    });
  }
});

test('a request that answers in time is never aborted', async () => {
  const page = loadStation({
    [STATS_URL]: { json: stats({ song: 'A - B', status: 1 }) },
    [WIDGET_URL]: { delayMs: 8000, json: widget({ song: 'A - B', status: 1 }) },
  });
  const pending = page.refresh();
  await page.clock.advance(20000);
  await pending;
  assert.deepEqual(
    page.fetches.map((request) => request.signal.aborted),
    page.fetches.map(() => false),
  );
});

test('song lines longer than any real title are cut before repair and splitting', async (t) => {
  const long = (head, filler, length = 1_000_000) => head + filler.repeat(Math.ceil(length / filler.length));
  const cases = [
    {
      name: 'a megabyte of statistics title',
      stats: long('Artist - ', 'x'),
      raw: 'Artist - ' + 'x'.repeat(LIMIT - 9),
    },
    {
      name: 'a garbled line is repaired after the cut',
      stats: long('', 'czBowiek |ycia '),
      raw: long('', 'człowiek życia ').slice(0, LIMIT).trim(),
    },
    {
      name: 'the widget line, when the statistics have none',
      widget: long('Widget - ', 'y'),
      raw: 'Widget - ' + 'y'.repeat(LIMIT - 9),
    },
    {
      name: 'a surrogate pair across the cut is dropped whole',
      stats: 'A - ' + 'x'.repeat(LIMIT - 5) + '😀'.repeat(10),
      raw: 'A - ' + 'x'.repeat(LIMIT - 5),
    },
    { name: 'a line of exactly the limit is kept', stats: 'A - ' + 'z'.repeat(LIMIT - 4), raw: 'A - ' + 'z'.repeat(LIMIT - 4) },
    { name: 'one character more is cut', stats: 'A - ' + 'z'.repeat(LIMIT - 3), raw: 'A - ' + 'z'.repeat(LIMIT - 4) },
  ];
  for (const { name, stats: statsLine, widget: widgetLine, raw } of cases) {
    await t.test(name, async () => {
      const page = loadStation({
        [STATS_URL]: { json: stats({ song: statsLine, status: 1 }) },
        [WIDGET_URL]: { json: widget({ song: widgetLine, status: 1 }) },
        [COVER_URL]: { json: { url: '' } },
      });
      const metadata = await page.refresh();
      await page.settle();
      assert.equal(metadata.raw, raw);
      assert.ok(metadata.displayLine.length <= LIMIT + ' - Radio Velmora'.length, 'displayLine');
      assert.deepEqual(page.published().at(-1), metadata);
      for (const song of page.coverLookups()) assert.ok(song.length <= LIMIT, 'the cover lookup asks the whole line');
    });
  }
});

test('long lines that agree still match after the cut', async () => {
  const line = 'Band - ' + 'Song '.repeat(100000);
  const cut = line.slice(0, LIMIT).trim();
  const widgetCurrent = loadStation({
    [STATS_URL]: { json: stats({ song: line, status: 1 }) },
    [WIDGET_URL]: { json: widget({ song: line, cover: 'https://img/now.jpg', status: 1 }) },
  });
  assert.equal((await widgetCurrent.refresh()).coverUrl, 'https://img/now.jpg');

  const fromHistory = loadStation({
    [STATS_URL]: { json: stats({ song: line, status: 1 }) },
    [WIDGET_URL]: {
      json: widget({ song: 'Old - Song', history: [{ title: line, albumCover: 'https://img/past.jpg' }] }),
    },
  });
  const metadata = await fromHistory.refresh();
  assert.equal(metadata.raw, cut);
  assert.equal(metadata.coverUrl, 'https://img/past.jpg');
});
