'use strict';
// Hostile answers from the station's servers never break a refresh or stop the loop.

const test = require('node:test');
const assert = require('node:assert/strict');
const { STATS_URL, WIDGET_URL, COVER_URL, stats, widget, loadStation } = require('./support/station');

const STRING_FIELDS = ['artist', 'bitrate', 'coverUrl', 'displayLine', 'raw', 'showName', 'title', 'updatedAt'];

function assertWellFormed(metadata) {
  for (const field of STRING_FIELDS) assert.equal(typeof metadata[field], 'string', field);
  assert.ok(metadata.listeners === null || Number.isFinite(metadata.listeners), 'listeners');
  assert.equal(typeof metadata.online, 'boolean');
}

const MEGABYTE_LINE = 'Artist - ' + 'Ma[ piosenka |ycia {'.repeat(52429);
const strange = (value) => ({
  response: {
    informationjson: {
      getNowData: {
        songtitle: value,
        currentalbumcover: value,
        bitrate: value,
        currentlisteners: value,
        streamstatus: value,
      },
      getNowDataReal: { now: { name: value, djname: value } },
      songHistory: [null, 5, value, { title: value, albumCover: value }],
    },
    coverjson: { img_src: value },
  },
});

test('hostile answers give a well-formed object and the loop goes on', async (t) => {
  const cases = [
    ['invalid JSON', { body: '{"songtitle": ' }, { body: '<html><body>502</body></html>' }],
    ['bodies of other JSON types', { json: [1, 2] }, { json: 'text' }],
    ['true and a number', { json: true }, { json: 42 }],
    ['numbers where texts belong', { json: stats({ song: 42, bitrate: 128 }) }, { json: strange(7) }],
    ['arrays where texts belong', { json: stats({ song: ['A - B'], listeners: [] }) }, { json: strange(['x', 'y']) }],
    ['objects where texts belong', { json: stats({ song: { a: 1 }, listeners: {} }) }, { json: strange({ a: 1 }) }],
    ['nulls everywhere', { json: stats({ song: null }) }, { json: strange(null) }],
    [
      'paths through wrong types',
      { json: { songtitle: 'A - B' } },
      { json: { response: { informationjson: [], coverjson: 'x' } } },
    ],
    ['an object that cannot become text', { json: { songtitle: { toString: 1 } } }, { json: widget() }],
    ['a title of a megabyte', { json: stats({ song: MEGABYTE_LINE }) }, { json: strange(MEGABYTE_LINE) }],
    ['bodies that never end', { bodyHangs: true }, { bodyHangs: true }],
    ['requests that never end', { hang: true }, { delayMs: 20000, json: widget({ song: 'Late - Song' }) }],
  ];
  for (const [name, statsAnswer, widgetAnswer] of cases) {
    await t.test(name, async () => {
      const page = loadStation({
        [STATS_URL]: statsAnswer,
        [WIDGET_URL]: widgetAnswer,
        [COVER_URL]: { body: '{"url": {}}' },
      });
      const pending = page.refresh();
      await page.clock.advance(9000);
      const metadata = await pending;
      assertWellFormed(metadata);
      await page.clock.advance(12000);
      for (const published of page.published()) assertWellFormed(published);

      page.route(STATS_URL, { json: stats({ song: 'Good - Song', status: 1 }) });
      page.route(WIDGET_URL, { json: widget() });
      await page.clock.advance(60000);
      assert.equal(page.published().at(-1).raw, 'Good - Song');
    });
  }
});

test('markup stays text in every field', async () => {
  const markup = '<img src=x onerror="alert(1)">';
  const page = loadStation({
    [STATS_URL]: { json: stats({ song: `<b>Artist</b> - ${markup}`, bitrate: '<i>128</i>' }) },
    [WIDGET_URL]: { json: widget({ show: `<script>x()</script>`, dj: 'Ola' }) },
  });
  const metadata = await page.refresh();
  assert.equal(metadata.artist, '<b>Artist</b>');
  assert.equal(metadata.title, markup);
  assert.equal(metadata.raw, `<b>Artist</b> - ${markup}`);
  assert.equal(metadata.displayLine, `${markup} - <b>Artist</b>`);
  assert.equal(metadata.bitrate, '<i>128</i>');
  assert.equal(metadata.showName, '<script>x()</script>');
});

test('a song line that cannot be sent to the site fails only its lookup', async () => {
  const page = loadStation({ [STATS_URL]: { json: stats({ song: 'A - \ud800' }) }, [WIDGET_URL]: { json: widget() } });
  const metadata = await page.refresh();
  await page.settle();
  assert.equal(metadata.raw, 'A - \ud800');
  assert.deepEqual(
    page.logs.map((entry) => entry.args.slice(0, 2)),
    [['[Radio Velmora] Cover lookup failed for', 'A - \ud800']],
  );
});
