'use strict';
// Behaviour shared by the hover card and the song toast, run against each page by its own test file
// (hover.test.js, notification.test.js) with the card's names and sizes.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { after, before, test } = require('node:test');
const h = require('./harness');

const SCREENSHOT_DIR = path.resolve(__dirname, '../../../build/screenshots');
const LOGO_PATH = '/assets/radio-velmora-logo.png';
const LOGO_SOURCE = `.${LOGO_PATH}`; // as the page's script sets it

// A wide cover, so that a crop to the square shows.
const COVER_SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" width="160" height="90">' +
  '<rect width="160" height="90" fill="#2c7a5b"/><circle cx="80" cy="45" r="32" fill="#f2c14e"/></svg>';

const LONG_TRACK =
  'Ostatni pociąg do Velmory (rozszerzona wersja koncertowa z orkiestrą i chórem) - ' +
  'Zespół Gościnnych Występów Wieczornych';

const LOOKS = [
  { name: 'default', platform: '', colorScheme: 'light' },
  { name: 'other-platform', platform: 'linux', colorScheme: 'dark', screenshot: false },
  { name: 'win32', platform: 'win32', colorScheme: 'light' },
  { name: 'darwin-light', platform: 'darwin', colorScheme: 'light' },
  { name: 'darwin-dark', platform: 'darwin', colorScheme: 'dark' },
];

// Loopback server for src/ plus fixture covers; `requests` counts the fixture requests by path.
async function startFixtureServer(requests) {
  const count = (req) => {
    const pathname = new URL(req.url, 'http://x').pathname;
    requests.set(pathname, (requests.get(pathname) || 0) + 1);
  };
  const svg = (req, res) => {
    count(req);
    res.writeHead(200, { 'Content-Type': 'image/svg+xml', 'Cache-Control': 'no-store' }).end(COVER_SVG);
  };
  const missing = (req, res) => {
    count(req);
    res.writeHead(404, { 'Cache-Control': 'no-store' }).end();
  };
  return h.startServer({
    routes: {
      '/fixtures/cover.svg': svg,
      '/fixtures/other-cover.svg': svg,
      '/fixtures/broken-cover.png': missing,
      '/fixtures/missing-logo.png': missing,
    },
  });
}

// Records every source the page's script gives to any image (the parser's own attributes are not
// mutations), so that a reload of an unchanged image shows as an extra entry.
function recordImageSources() {
  window.__imageSources = [];
  new MutationObserver((records) => {
    for (const record of records) window.__imageSources.push(record.target.getAttribute('src'));
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['src'] });
}

// Registers the shared tests for `card`: name (of its screenshots), page, size {width, height},
// selectors {card, cover, dot, track}, classes {cover, online, fallback}, coverSize, fallbackMax,
// trackMaxHeight, dotRing (ring width), gradient and shadows {default, win32} (computed values).
function describeCard(card) {
  const env = { requests: new Map() };

  before(async () => {
    env.server = await startFixtureServer(env.requests);
    env.browser = await h.launchBrowser();
  });
  after(async () => {
    await env.browser?.close();
    await env.server?.close();
  });

  const fixture = (name) => env.server.url(`/fixtures/${name}`);
  const logoUrl = () => env.server.url(LOGO_PATH);

  // Opens the card; unless told otherwise, waits until the page has subscribed to updates.
  async function open(options = {}) {
    const { subscribed = true, ...pageOptions } = options;
    const opened = await h.openPage(env.browser, env.server, card.page, {
      viewport: card.size,
      initScript: recordImageSources,
      ...pageOptions,
    });
    if (subscribed) {
      await h.waitFor(() => opened.shell.callsOf('get_metadata').length > 0, { message: 'the subscription' });
    }
    return opened;
  }

  const render = (shell, metadata) => shell.emit('metadata:update', metadata);
  // get_config answering the harness's configuration with another platform.
  const onPlatform = (platform) => ({ get_config: () => ({ ...h.PLAYER_CONFIG, platform }) });

  const readCard = (page) =>
    page.evaluate((sel) => {
      const element = (name) => document.querySelector(sel[name]);
      const box = (name) => {
        const rect = element(name).getBoundingClientRect();
        return { left: rect.left, top: rect.top, width: rect.width, height: rect.height };
      };
      const cover = element('cover');
      const track = element('track');
      const coverStyle = getComputedStyle(cover);
      return {
        track: track.textContent,
        trackChildren: track.children.length,
        trackBox: box('track'),
        trackOverflowsSideways: track.scrollWidth > track.clientWidth,
        trackCut: track.scrollHeight > track.clientHeight,
        cardBox: box('card'),
        images: document.querySelectorAll('img').length,
        dotClasses: [...element('dot').classList],
        dotColor: getComputedStyle(element('dot')).backgroundColor,
        dotRing: getComputedStyle(element('dot')).boxShadow,
        coverSrc: cover.src,
        coverClasses: [...cover.classList],
        coverLoaded: cover.complete && cover.naturalWidth > 0,
        coverBox: box('cover'),
        coverFit: coverStyle.objectFit,
        coverOpacity: coverStyle.opacity,
        // Left edge of the cover's grid cell: inside the border and the padding of the grid.
        coverCellLeft:
          cover.parentElement.getBoundingClientRect().left +
          cover.parentElement.clientLeft +
          parseFloat(getComputedStyle(cover.parentElement).paddingLeft),
        sources: window.__imageSources,
        platform: document.documentElement.getAttribute('data-platform'),
      };
    }, card.selectors);

  const noPageErrors = (shell) => assert.deepEqual(shell.errors.map(String), []);

  test('track line: first non-empty of displayLine, title and raw, always as text', async () => {
    const { page, shell } = await open();
    const markup = '<img src=x onerror="window.__pwned=1"><b>Artysta</b> &amp; Tytuł';
    const cases = [
      ['displayLine first', { displayLine: 'Tytuł - Artysta', title: 'Tytuł', raw: 'Artysta - Tytuł' }, 'Tytuł - Artysta'],
      ['title when displayLine is empty', { displayLine: '', title: 'Tytuł', raw: 'Artysta - Tytuł' }, 'Tytuł'],
      ['raw when displayLine and title are empty', { displayLine: '', title: '', raw: 'Artysta - Tytuł' }, 'Artysta - Tytuł'],
      ['station name when all three are empty', { displayLine: '', title: '', raw: '' }, 'Radio Velmora'],
      ['station name for an object without them', { online: true }, 'Radio Velmora'],
      ['station name for null', null, 'Radio Velmora'],
      ['station name for a bare string', 'Artysta - Tytuł', 'Radio Velmora'],
      ['station name for an array', ['Artysta - Tytuł'], 'Radio Velmora'],
      ['non-text fields are passed over', { displayLine: 42, title: { text: 'x' }, raw: 'Artysta - Tytuł' }, 'Artysta - Tytuł'],
      ['markup stays text', { displayLine: markup }, markup],
    ];
    for (const [name, metadata, expected] of cases) {
      await render(shell, { displayLine: 'poprzedni' });
      await render(shell, metadata);
      const state = await readCard(page);
      assert.equal(state.track, expected, name);
      assert.equal(state.trackChildren, 0, name);
      assert.equal(state.images, 1, name);
    }
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    noPageErrors(shell);
    await page.close();
  });

  test('the stored metadata shows at once when the page subscribes', async () => {
    const stored = { displayLine: 'Zapisany - Utwór', online: true, coverUrl: '' };
    const { page } = await open({ invoke: { get_metadata: () => stored } });
    await h.waitFor(async () => (await readCard(page)).track === 'Zapisany - Utwór', { message: 'the stored track' });
    assert.ok((await readCard(page)).dotClasses.includes(card.classes.online));
    await page.close();
  });

  test('status dot: online only when online is true', async () => {
    const { page, shell } = await open({ invoke: onPlatform('') });
    const cases = [
      [{ online: true }, true],
      [{ online: false }, false],
      [{}, false],
      [{ online: 'true' }, false],
      [{ online: 1 }, false],
      [null, false],
    ];
    for (const [metadata, online] of cases) {
      await render(shell, metadata);
      const color = online ? 'rgb(36, 209, 138)' : 'rgb(138, 144, 156)';
      const ring = online ? 'rgba(36, 209, 138, 0.16)' : 'rgba(112, 118, 129, 0.12)';
      // The hover card's dot eases its colour: wait for the transition to end.
      const state = await h.waitFor(
        async () => {
          const read = await readCard(page);
          return read.dotColor === color ? read : null;
        },
        { message: `dot colour for ${JSON.stringify(metadata)}` },
      );
      assert.equal(state.dotClasses.includes(card.classes.online), online, JSON.stringify(metadata));
      assert.equal(state.dotRing, `${ring} 0px 0px 0px ${card.dotRing}`);
    }
    await page.close();
  });

  test('cover: the image full size and cropped; the logo small and whole without one', async () => {
    const { page, shell } = await open({ invoke: onPlatform('win32') });
    await render(shell, { coverUrl: fixture('cover.svg') });
    let state = await h.waitFor(async () => {
      const read = await readCard(page);
      return read.coverLoaded && read.coverSrc === fixture('cover.svg') ? read : null;
    });
    assert.deepEqual(state.coverClasses, [card.classes.cover]);
    assert.equal(state.coverFit, 'cover');
    assert.equal(state.coverOpacity, '1');
    assert.deepEqual([state.coverBox.width, state.coverBox.height], [card.coverSize, card.coverSize]);

    for (const metadata of [{ coverUrl: '' }, { displayLine: 'bez okładki' }, { coverUrl: 42 }]) {
      await render(shell, { coverUrl: fixture('cover.svg') });
      await render(shell, metadata);
      state = await h.waitFor(async () => {
        const read = await readCard(page);
        return read.coverLoaded && read.coverSrc === logoUrl() ? read : null;
      }, { message: `the logo for ${JSON.stringify(metadata)}` });
      const label = JSON.stringify(metadata);
      assert.deepEqual(state.coverClasses, [card.classes.cover, card.classes.fallback], label);
      assert.equal(state.coverFit, 'contain', label);
      assert.equal(state.coverOpacity, '0.85', label);
      // The logo is square and far larger than the cell: it shrinks to the limit.
      assert.deepEqual([state.coverBox.width, state.coverBox.height], [card.fallbackMax, card.fallbackMax], label);
      const inset = (card.coverSize - card.fallbackMax) / 2;
      assert.equal(state.coverBox.left - state.coverCellLeft, inset, `${label}: centred`);
    }
    await page.close();
  });

  test('an unchanged cover or logo is not set again', async () => {
    const { page, shell } = await open();
    const updates = [
      { coverUrl: '' }, // the page's own logo is already shown
      { coverUrl: fixture('cover.svg') },
      { coverUrl: fixture('cover.svg'), displayLine: 'inny' },
      { coverUrl: fixture('other-cover.svg') },
      {},
      { coverUrl: '' },
    ];
    for (const metadata of updates) await render(shell, metadata);
    const state = await readCard(page);
    assert.deepEqual(state.sources, [fixture('cover.svg'), fixture('other-cover.svg'), LOGO_SOURCE]);
    await page.close();
  });

  test('a failing cover shows the logo with the cover fit until the next update tries it again', async () => {
    const { page, shell } = await open();
    const broken = fixture('broken-cover.png');
    const showsLogo = async () => {
      const read = await readCard(page);
      return read.coverLoaded && read.coverSrc === logoUrl() ? read : null;
    };
    await render(shell, { coverUrl: broken, displayLine: 'pierwszy' });
    let state = await h.waitFor(showsLogo, { message: 'the logo in place of the broken cover' });
    assert.deepEqual(state.coverClasses, [card.classes.cover]);
    assert.equal(state.coverFit, 'cover');
    assert.deepEqual([state.coverBox.width, state.coverBox.height], [card.coverSize, card.coverSize]);
    assert.equal(env.requests.get('/fixtures/broken-cover.png'), 1);

    await render(shell, { coverUrl: broken, displayLine: 'drugi' });
    await h.waitFor(() => env.requests.get('/fixtures/broken-cover.png') === 2, { message: 'the second try' });
    state = await h.waitFor(showsLogo, { message: 'the logo again' });
    assert.deepEqual(state.sources, [broken, LOGO_SOURCE, broken, LOGO_SOURCE]);
    assert.deepEqual(state.coverClasses, [card.classes.cover]);
    noPageErrors(shell);
    await page.close();
  });

  test('a failing fallback logo is not replaced', async () => {
    const { page, shell } = await open({
      invoke: { get_config: () => ({ ...h.PLAYER_CONFIG, fallbackCover: '/fixtures/missing-logo.png' }) },
    });
    // Counts the cover's failures after the page's own handler has had its turn.
    await page.evaluate((sel) => {
      window.__coverErrors = 0;
      document.querySelector(sel).addEventListener('error', () => window.__coverErrors++);
    }, card.selectors.cover);
    await render(shell, { coverUrl: '' });
    await h.waitFor(() => page.evaluate(() => window.__coverErrors === 1), { message: 'the failed logo' });
    const state = await readCard(page);
    assert.deepEqual(state.sources, ['/fixtures/missing-logo.png']);
    assert.deepEqual(state.coverClasses, [card.classes.cover, card.classes.fallback]);
    assert.equal(env.requests.get('/fixtures/missing-logo.png'), 1);
    await page.close();
  });

  test('a rejected get_config leaves the static page', async () => {
    const { page, shell } = await open({
      subscribed: false,
      invoke: {
        get_config: () => {
          throw 'brak konfiguracji';
        },
      },
    });
    await h.waitFor(() => shell.console.some((m) => m.type === 'error' && m.text.startsWith('[Radio Velmora]')), {
      message: 'the logged failure',
    });
    await render(shell, { displayLine: 'Nowy - Utwór', online: true, coverUrl: fixture('cover.svg') });
    await page.click(card.selectors.card);
    await page.evaluate(() => window.shell.invoke('barrier'));
    const state = await readCard(page);
    assert.equal(state.track, 'Radio Velmora');
    assert.equal(state.platform, null);
    assert.deepEqual(state.sources, []);
    assert.ok(!state.dotClasses.includes(card.classes.online));
    assert.deepEqual(shell.calls.map((call) => call.command), ['get_config', 'barrier']);
    assert.equal(await shell.listenerCount('metadata:update'), 0);
    noPageErrors(shell);
    await page.close();
  });

  test('a long track line takes at most two lines and breaks long words', async () => {
    const { page, shell } = await open();
    const cases = [
      ['long line', LONG_TRACK],
      ['one long word', 'Bezkonkurencyjnie'.repeat(12)],
    ];
    for (const [name, line] of cases) {
      await render(shell, { displayLine: line });
      const state = await readCard(page);
      assert.equal(state.track, line, name);
      assert.ok(state.trackCut, `${name}: cut`);
      assert.ok(!state.trackOverflowsSideways, `${name}: no sideways overflow`);
      assert.ok(state.trackBox.height <= card.trackMaxHeight, `${name}: ${state.trackBox.height} px high`);
      assert.ok(state.trackBox.height > card.trackMaxHeight * 0.75, `${name}: two lines, ${state.trackBox.height} px`);
    }
    await page.close();
  });

  test('bad metadata never breaks the card', async () => {
    const { page, shell } = await open();
    // Huge but made of words: one giant unbroken word costs the layout engine time that grows
    // with the square of its length.
    const huge = 'Źdźbło trawy, żółw i gęś. '.repeat(12_000);
    const cases = [
      { displayLine: huge, showName: huge, coverUrl: '' },
      { title: 'Ż'.repeat(20_000) },
      { displayLine: { toString: null }, showName: ['a'], coverUrl: { href: 'x' }, online: 'tak' },
      { displayLine: '</h1><div style="position:fixed;inset:0;background:red">', showName: '<i>x</i>' },
      { coverUrl: 'https://[nieprawidłowy' },
      { coverUrl: 'javascript:window.__pwned=1' },
      42,
      [],
      true,
    ];
    for (const metadata of cases) {
      await render(shell, metadata);
      const state = await readCard(page);
      const label = JSON.stringify(metadata).slice(0, 60);
      assert.deepEqual([state.cardBox.width, state.cardBox.height], [card.size.width, card.size.height], label);
      assert.ok(state.trackBox.height <= card.trackMaxHeight, label);
      assert.equal(state.trackChildren, 0, label);
      assert.equal(state.images, 1, label);
    }
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    noPageErrors(shell);
    await page.close();
  });

  for (const look of LOOKS) {
    test(`look ${look.name}`, async () => {
      const { page, shell } = await open({
        colorScheme: look.colorScheme,
        deviceScaleFactor: 2,
        invoke: onPlatform(look.platform),
      });
      await render(shell, {
        displayLine: LONG_TRACK,
        showName: 'Wieczór z muzyką filmową i długą nazwą audycji',
        online: true,
        coverUrl: fixture('cover.svg'),
      });
      const style = await page.evaluate(
        ([cardSelector, trackSelector]) => {
          const cardStyle = getComputedStyle(document.querySelector(cardSelector));
          return {
            body: getComputedStyle(document.body).backgroundColor,
            background: cardStyle.backgroundColor,
            image: cardStyle.backgroundImage,
            border: `${cardStyle.borderTopWidth} ${cardStyle.borderTopStyle} ${cardStyle.borderTopColor}`,
            radius: cardStyle.borderTopLeftRadius,
            shadow: cardStyle.boxShadow,
            track: getComputedStyle(document.querySelector(trackSelector)).color,
            font: getComputedStyle(document.body).fontFamily.split(',')[0],
          };
        },
        [card.selectors.card, card.selectors.track],
      );
      const state = await readCard(page);
      assert.equal(state.platform, look.platform || null);
      assert.equal(style.body, 'rgba(0, 0, 0, 0)');
      assert.deepEqual([state.cardBox.width, state.cardBox.height], [card.size.width, card.size.height]);
      if (look.platform === 'darwin') {
        assert.deepEqual(
          [style.background, style.image, style.border.split(' ').slice(0, 2).join(' '), style.radius, style.shadow],
          ['rgba(0, 0, 0, 0)', 'none', '0px none', '16px', 'none'],
        );
        assert.equal(style.font, '-apple-system');
        assert.equal(style.track, look.colorScheme === 'dark' ? 'rgba(255, 255, 255, 0.92)' : 'rgba(0, 0, 0, 0.88)');
      } else {
        const win32 = look.platform === 'win32';
        assert.equal(style.background, win32 ? 'rgb(17, 18, 20)' : 'rgb(18, 19, 23)');
        assert.equal(style.image, `${card.gradient}, none`);
        assert.equal(style.border, `1px solid rgba(255, 255, 255, ${win32 ? '0.09' : '0.1'})`);
        assert.equal(style.radius, '8px');
        assert.equal(style.shadow, win32 ? card.shadows.win32 : card.shadows.default);
        assert.equal(style.track, 'rgb(255, 255, 255)');
        assert.equal(style.font, 'Inter');
      }
      if (look.screenshot !== false) {
        await h.waitFor(async () => (await readCard(page)).coverLoaded, { message: 'the cover' });
        // Stand-in for the window's glass, which the transparent page shows through.
        if (look.platform === 'darwin') {
          await page.evaluate((dark) => {
            document.documentElement.style.background = dark ? '#2b2b30' : '#e9e9ed';
          }, look.colorScheme === 'dark');
        }
        fs.mkdirSync(SCREENSHOT_DIR, { recursive: true });
        await page.screenshot({ path: path.join(SCREENSHOT_DIR, `${card.name}-${look.name}.png`) });
      }
      await page.close();
    });
  }

  return { open, render, fixture, onPlatform, noPageErrors };
}

module.exports = { LONG_TRACK, describeCard };
