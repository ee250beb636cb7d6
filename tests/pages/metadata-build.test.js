'use strict';
// One refresh of the metadata loop: sources, fields, covers and the show name.

const test = require('node:test');
const assert = require('node:assert/strict');
const { STATS_URL, WIDGET_URL, stats, widget, loadStation } = require('./support/station');

const FIELDS = [
  'artist',
  'bitrate',
  'coverUrl',
  'displayLine',
  'listeners',
  'online',
  'raw',
  'showName',
  'title',
  'updatedAt',
];

// One refresh with the given answers (undefined: the source is down).
async function refreshWith(statsBody, widgetBody, options) {
  const routes = {};
  if (statsBody !== undefined) routes[STATS_URL] = { json: statsBody };
  if (widgetBody !== undefined) routes[WIDGET_URL] = { json: widgetBody };
  const page = loadStation(routes, options);
  return { page, metadata: await page.refresh() };
}

test('builds the whole object from both sources and publishes it', async () => {
  const clock = Date.UTC(2024, 4, 10, 8, 30, 15, 250);
  const { page, metadata } = await refreshWith(
    stats({ song: 'Artist - Song', bitrate: '128', listeners: 12, status: 1 }),
    widget({
      song: 'Artist - Song',
      cover: 'https://img/a.jpg',
      bitrate: '192',
      listeners: 14,
      status: 1,
      show: 'Poranek',
      dj: 'Ola',
    }),
    { clock },
  );
  assert.deepEqual(Object.keys(metadata), FIELDS);
  assert.deepEqual(metadata, {
    artist: 'Artist',
    bitrate: '192',
    coverUrl: 'https://img/a.jpg',
    displayLine: 'Song - Artist',
    listeners: 14,
    online: true,
    raw: 'Artist - Song',
    showName: 'Poranek',
    title: 'Song',
    updatedAt: '2024-05-10T08:30:15.250Z',
  });
  assert.deepEqual(page.published(), [metadata]);
  assert.deepEqual(
    page.fetches.map((request) => request.init),
    [{ method: 'GET', cache: 'no-store' }, { method: 'GET', cache: 'no-store' }],
  );
});

test('asks both sources at once', async () => {
  const page = loadStation({
    [STATS_URL]: { delayMs: 500, json: stats() },
    [WIDGET_URL]: { delayMs: 500, json: widget() },
  });
  const done = page.refresh();
  await page.settle();
  assert.deepEqual(
    page.fetches.map((request) => request.url),
    [STATS_URL, WIDGET_URL],
  );
  await page.clock.advance(500);
  await done;
});

test('takes each field from the source that wins', async (t) => {
  const cases = [
    ['the statistics give the song line', { song: 'New - Song' }, { song: 'Old - Song' }, { raw: 'New - Song' }],
    ['the widget alone gives the song line', undefined, { song: 'W - Song' }, { raw: 'W - Song' }],
    ['getXML stands in for an empty now-playing record', undefined, xmlWidget(''), { raw: 'Xml - Song', bitrate: '96' }],
    ['getXML stands in for a missing one', undefined, xmlWidget(undefined), { raw: 'Xml - Song' }],
    ['a widget listener count of 0 wins', { listeners: 25 }, { listeners: 0 }, { listeners: 0 }],
    ['a widget count of null passes on', { listeners: 25 }, { listeners: null }, { listeners: 25 }],
    ['a numeric text is a number', { listeners: '17' }, {}, { listeners: 17 }],
    ['an empty widget text is 0', { listeners: 25 }, { listeners: '' }, { listeners: 0 }],
    ['a text that is no number is null', { listeners: 25 }, { listeners: 'many' }, { listeners: null }],
    ['no count anywhere is null', {}, {}, { listeners: null }],
    ['online from the widget', { status: 0 }, { status: '1' }, { online: true }],
    ['a widget status of 0 wins', { status: 1 }, { status: 0 }, { online: false }],
    ['a missing widget status passes on', { status: '1' }, {}, { online: true }],
    ['a status other than 1 is offline', { status: 2 }, {}, { online: false }],
    ['no status anywhere is offline', {}, {}, { online: false }],
    ['an empty widget bitrate passes on', { bitrate: 128 }, { bitrate: '' }, { bitrate: '128' }],
    ['a zero widget bitrate passes on', { bitrate: '128' }, { bitrate: 0 }, { bitrate: '128' }],
    ['a widget bitrate wins as text', { bitrate: '128' }, { bitrate: 192 }, { bitrate: '192' }],
    ['no bitrate anywhere is empty', {}, {}, { bitrate: '' }],
  ];
  for (const [name, statsFields, widgetFields, expected] of cases) {
    await t.test(name, async () => {
      const widgetBody = widgetFields && widgetFields.response ? widgetFields : widget(widgetFields);
      const { metadata } = await refreshWith(statsFields && stats(statsFields), widgetBody);
      for (const [key, value] of Object.entries(expected)) assert.deepEqual(metadata[key], value, key);
    });
  }
});

function xmlWidget(nowData) {
  const body = widget();
  body.response.informationjson.getNowData = nowData;
  body.response.informationjson.getXML = { songtitle: 'Xml - Song', bitrate: 96 };
  return body;
}

test('splits the song line into artist and title', async (t) => {
  const cases = [
    ['Artist - Song', { artist: 'Artist', title: 'Song', raw: 'Artist - Song', displayLine: 'Song - Artist' }],
    ['\t Artist \t -   Song  ', { artist: 'Artist', title: 'Song', raw: 'Artist - Song', displayLine: 'Song - Artist' }],
    ['Artist - Title - Live', { artist: 'Artist', title: 'Title - Live', displayLine: 'Title - Live - Artist' }],
    ['Dżingiel stacji', { artist: 'Radio Velmora', title: 'Dżingiel stacji', displayLine: 'Dżingiel stacji - Radio Velmora' }],
    ['A-B', { artist: 'Radio Velmora', title: 'A-B' }],
    ['Artist -Title', { artist: 'Radio Velmora', title: 'Artist -Title' }],
    [' \u00a0\t ', { artist: 'Radio Velmora', title: '', raw: '', displayLine: 'Radio Velmora' }],
    ['D|ungla - MaBa piosenka', { artist: 'Dżungla', title: 'Mała piosenka' }],
  ];
  for (const [song, expected] of cases) {
    await t.test(JSON.stringify(song), async () => {
      const { metadata } = await refreshWith(stats({ song }), undefined);
      for (const [key, value] of Object.entries(expected)) assert.equal(metadata[key], value, key);
    });
  }
});

test('no song line from either source', async () => {
  const { page, metadata } = await refreshWith(stats({ bitrate: '128' }), widget({ show: 'Noc' }));
  assert.equal(metadata.artist, 'Radio Velmora');
  assert.equal(metadata.displayLine, 'Radio Velmora');
  assert.equal(metadata.title, '');
  assert.equal(metadata.raw, '');
  await page.settle();
  assert.deepEqual(page.coverLookups(), []);
});

test('chooses the cover', async (t) => {
  const history = (title, albumCover) => ({ title, albumCover });
  const cases = [
    ['the now-playing cover first', { song: 'A - B', cover: 'https://c/now.jpg', imgSrc: 'https://c/img.jpg' }, 'https://c/now.jpg'],
    ['then the widget cover', { song: 'A - B', cover: '/relative.jpg', imgSrc: 'https://c/img.jpg' }, 'https://c/img.jpg'],
    [
      'then the history',
      { song: 'a - b', history: [history('X - Y', 'https://c/x.jpg'), history('A - B', 'https://c/h.jpg')] },
      'https://c/h.jpg',
    ],
    [
      'history rows are repaired before they are compared',
      { history: [history('ma[ - b', 'https://c/ms.jpg')] },
      'https://c/ms.jpg',
      'Ma[ - B',
    ],
    [
      'only the first matching history row counts',
      { song: 'A - B', history: [history('A - B', 'https://c/nocover.png'), history('A - B', 'https://c/later.jpg')] },
      '',
    ],
    ['history titles are not trimmed', { song: 'A - B', history: [history(' A - B', 'https://c/h.jpg')] }, ''],
    [
      'the widget lagging: its covers are ignored, the history still counts',
      { song: 'Old - Song', cover: 'https://c/o.jpg', imgSrc: 'https://c/o2.jpg', history: [history('A - B', 'https://c/h.jpg')] },
      'https://c/h.jpg',
    ],
    ['a history that is no array', { song: 'Old', history: { title: 'A - B', albumCover: 'https://c/h.jpg' } }, ''],
  ];
  for (const [name, widgetFields, expected, song = 'A - B'] of cases) {
    await t.test(name, async () => {
      const { metadata } = await refreshWith(stats({ song }), widget(widgetFields));
      assert.equal(metadata.coverUrl, expected);
    });
  }
  await t.test('the widget counts as current when the lines differ only in case and spaces', async () => {
    const { metadata } = await refreshWith(
      stats({ song: 'Ma[ - Song ' }),
      widget({ song: ' maś - song', cover: 'https://c/now.jpg' }),
    );
    assert.equal(metadata.coverUrl, 'https://c/now.jpg');
  });
});

test('normalizes cover addresses', async (t) => {
  const cases = [
    ['http://is1.img/a/100x100bb.jpg', 'https://is1.img/a/600x600bb.jpg'],
    ['HTTP://img/a.jpg', 'https://img/a.jpg'],
    ['  https://img/a.jpg\n', 'https://img/a.jpg'],
    ['https://img/a/250X250BB.png/b/100x100bb.jpg', 'https://img/a/600x600bb.png/b/100x100bb.jpg'],
    ['https://img/a/x100bb.jpg', 'https://img/a/x100bb.jpg'],
    ['//cdn.img/a.jpg', ''],
    ['/files/a.jpg', ''],
    ['data:image/png;base64,AAAA', ''],
    ['ftp://img/a.jpg', ''],
    ['https://radiovelmora.pl/wp-content/files/Covers/a.jpg', ''],
    ['https://img/NoCover.png', ''],
    ['https://radiovelmora.pl/cropped-Radio-Velmora-logo.png', ''],
    [12345, ''],
    [null, ''],
  ];
  for (const [cover, expected] of cases) {
    await t.test(JSON.stringify(cover), async () => {
      const { metadata } = await refreshWith(undefined, widget({ song: 'A - B', cover }));
      assert.equal(metadata.coverUrl, expected);
    });
  }
});

test('works out the show name', async (t) => {
  const at = (hours, minutes, seconds = 0) => new Date(2024, 4, 10, hours, minutes, seconds).getTime();
  const zbyrek = 'Kącik Pana Zbyrka';
  const cases = [
    ['a show', '  Wieczór z muzyką ', 'Ola', at(20, 0), 'Wieczór z muzyką'],
    ['no name', undefined, 'Ola', at(20, 0), ''],
    ['no show', 'BRAK AUDYCJI', 'Ola', at(20, 0), ''],
    ['the autopilot', 'Nocna lista', ' AutoPilot ', at(20, 0), ''],
    ['Powerplay at 05:59', zbyrek, 'Zbyrek', at(5, 59, 0), 'Powerplay'],
    ['Powerplay at 06:01:59', zbyrek, 'Zbyrek', at(6, 1, 59), 'Powerplay'],
    ['not at 06:02', zbyrek, 'Zbyrek', at(6, 2, 0), zbyrek],
    ['not at 05:58:59', zbyrek, 'Zbyrek', at(5, 58, 59), zbyrek],
    ['Powerplay at 11:59:30', zbyrek, 'Zbyrek', at(11, 59, 30), 'Powerplay'],
    ['not at 12:02', zbyrek, 'Zbyrek', at(12, 2, 0), zbyrek],
    ['Powerplay at 18:01', 'W kaciku: KACIK PANA ZBYRKA', '', at(18, 1), 'Powerplay'],
    ['not at 21:00', zbyrek, 'Zbyrek', at(21, 0), zbyrek],
  ];
  for (const [name, show, dj, clock, expected] of cases) {
    await t.test(name, async () => {
      const { metadata } = await refreshWith(stats({ song: 'A - B' }), widget({ show, dj }), { clock });
      assert.equal(metadata.showName, expected);
    });
  }
});

test('reads the widget as JSON or as JSON in parentheses', async (t) => {
  const json = JSON.stringify(widget({ song: 'W - Song' }));
  const cases = [
    ['plain JSON', json, 'W - Song'],
    ['in parentheses with white space', ` \n(${json})\n `, 'W - Song'],
    ['with a callback name', `callback(${json})`, ''],
    ['with a closing semicolon', `(${json});`, ''],
    ['empty', '   ', ''],
    ['null', 'null', ''],
  ];
  for (const [name, body, raw] of cases) {
    await t.test(name, async () => {
      const page = loadStation({ [STATS_URL]: { json: stats({ bitrate: '64' }) }, [WIDGET_URL]: { body } });
      const metadata = await page.refresh();
      assert.equal(metadata.raw, raw);
      assert.equal(metadata.online, false);
      assert.equal(metadata.bitrate, '64');
    });
  }
});
