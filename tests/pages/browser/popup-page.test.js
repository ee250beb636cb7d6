'use strict';
// The popup page (index.html, styles.css) and what the player renders into it.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');
const h = require('./harness');
const { REFUSED_STREAM, SCREENSHOT_DIR, openPopup, popupEnvironment, track } = require('./popup');

const env = popupEnvironment();

// The stream is never played here: a connection to it is refused at once.
const withPopup = (options, body) => env.withPopup({ ...options, config: { streamUrl: REFUSED_STREAM, ...(options.config || {}) } }, body);

const readTrackLine = () => {
  const line = document.getElementById('trackLine');
  const spans = [...line.querySelectorAll('.track-inner')];
  return {
    isLong: line.classList.contains('is-long'),
    texts: spans.map((span) => span.textContent),
    hiddenCopies: spans.filter((span) => span.getAttribute('aria-hidden') === 'true').length,
    duplicated: spans[0].dataset.duplicated ?? null,
    height: line.getBoundingClientRect().height,
    fontSize: parseFloat(getComputedStyle(line).fontSize),
  };
};

const readHeader = () => {
  const el = (id) => document.getElementById(id);
  return {
    title: el('trackLine').querySelector('.track-inner').textContent,
    artist: el('trackArtist').textContent,
    showName: el('showName').textContent,
    showHidden: el('showName').hidden,
    extra: el('metaExtra').textContent,
    online: el('statusDot').classList.contains('status-dot--online'),
    badgeShown: !el('liveBadge').hidden && getComputedStyle(el('liveBadge')).display !== 'none',
  };
};

test('before any data the page shows its loading state and a play button without a glyph', async () => {
  let releaseConfig;
  const configGate = new Promise((resolve) => (releaseConfig = resolve));
  const popup = await openPopup(env.browser, env.server, {
    ready: false,
    invoke: { get_config: () => configGate.then(() => ({ ...h.PLAYER_CONFIG, streamUrl: REFUSED_STREAM })) },
  });
  try {
    const before = await popup.page.evaluate(() => {
      const button = document.getElementById('playButton');
      const style = getComputedStyle(button);
      return {
        trackButtons: ['youtubeButton', 'spotifyButton', 'copyButton'].map((id) => document.getElementById(id).disabled),
        otherButtons: ['sleepButton', 'siteButton'].map((id) => document.getElementById(id).disabled),
        history: [...document.querySelectorAll('#historyList li')].map((li) => [li.className, li.textContent]),
        glyph: document.getElementById('playIcon').childElementCount,
        ariaLabel: button.getAttribute('aria-label'),
        label: document.getElementById('playLabel').textContent,
        background: style.backgroundColor,
        radius: style.borderRadius,
        size: [button.offsetWidth, button.offsetHeight],
        sleepTitle: document.getElementById('sleepButton').title,
      };
    });
    assert.deepEqual(before, {
      trackButtons: [true, true, true],
      otherButtons: [false, false],
      history: [['recent-empty', 'Pobieranie…']],
      glyph: 0,
      ariaLabel: 'Odtwórz',
      label: 'Odtwórz',
      background: 'rgb(196, 30, 58)',
      radius: '50%',
      size: [34, 34],
      sleepTitle: 'Wyłącznik czasowy: wyłączony',
    });
    releaseConfig();
    await popup.ready();
    assert.equal(await popup.page.evaluate(() => document.querySelector('#playIcon svg path').getAttribute('d')), 'M8 5.14v14l11-7-11-7z');
  } finally {
    await popup.page.close();
  }
});

test('the configuration sets the platform, the station name and the fallback cover', async () => {
  await withPopup({ config: { platform: 'win32', appName: 'Velmora Test', fallbackCover: env.media.url('/covers/b.svg') } }, async (popup) => {
    await h.waitFor(() => popup.page.evaluate(() => document.getElementById('cover').src.endsWith('/covers/b.svg')), { message: 'fallback cover' });
    const seen = await popup.page.evaluate(() => ({
      platform: document.documentElement.dataset.platform,
      station: document.getElementById('stationName').textContent,
      cover: document.getElementById('cover').src,
      fallback: document.getElementById('cover').classList.contains('cover--fallback'),
      audio: window.__audioElements.map((a) => [a.preload, a.volume, a.dataset.streamUrl, a.isConnected]),
    }));
    assert.deepEqual(seen, {
      platform: 'win32',
      station: 'Velmora Test',
      cover: env.media.url('/covers/b.svg'),
      fallback: true,
      audio: [['none', 0.9, REFUSED_STREAM, false]],
    });
  });
});

test('a title of 45 characters scrolls with one hidden copy; 44 wrap in at most two lines', async () => {
  const long45 = 'Wszystkie drogi prowadzą do Velmory, i już ok';
  const short44 = long45.slice(0, 44);
  const longer = 'Zupełnie inny bardzo długi tytuł utworu, który także się przewija';
  assert.equal(long45.length, 45);
  await withPopup({}, async (popup) => {
    const cases = [
      { title: long45, isLong: true, texts: [long45, long45], hiddenCopies: 1, duplicated: 'true' },
      { title: longer, isLong: true, texts: [longer, longer], hiddenCopies: 1, duplicated: 'true' },
      { title: short44, isLong: false, texts: [short44], hiddenCopies: 0, duplicated: null },
      { title: 'MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM', isLong: false, hiddenCopies: 0, duplicated: null },
    ];
    for (const { title, ...expected } of cases) {
      const seen = await popup.render(track({ title }), readTrackLine);
      for (const [key, value] of Object.entries(expected)) assert.deepEqual(seen[key], value, `${title}: ${key}`);
      if (!seen.isLong) assert.ok(seen.height <= seen.fontSize * 2.4 + 0.5, `${title}: at most two lines`);
    }
  });
});

test('the marquee moves one copy width (text and 40 px gap) in 11 s, so the loop has no jump', async () => {
  await withPopup({}, async (popup) => {
    await popup.render(track({ title: 'Bardzo długi tytuł utworu, który się przewija w poprzek' }));
    const marquee = await popup.page.evaluate(() => {
      const [title, copy] = document.querySelectorAll('#trackLine .track-inner');
      const style = getComputedStyle(title);
      const line = getComputedStyle(document.getElementById('trackLine'));
      return {
        name: style.animationName,
        duration: style.animationDuration,
        timing: style.animationTimingFunction,
        gap: style.paddingRight,
        copyStartsAfterOneWidth: copy.offsetLeft - title.offsetLeft === title.offsetWidth,
        sameWidth: copy.offsetWidth === title.offsetWidth,
        lineWraps: line.whiteSpace,
        lineOverflow: line.overflow,
        end: [...document.getAnimations()].find((a) => a.animationName === 'marquee').effect.getKeyframes().map((k) => k.transform),
      };
    });
    assert.deepEqual(marquee, {
      name: 'marquee',
      duration: '11s',
      timing: 'linear',
      gap: '40px',
      copyStartsAfterOneWidth: true,
      sameWidth: true,
      lineWraps: 'nowrap',
      lineOverflow: 'hidden',
      end: ['translateX(0px)', 'translateX(-100%)'],
    });
  });
});

test('renders each header field in the order of its fallbacks', async () => {
  const cases = [
    {
      name: 'a full track',
      metadata: track({ showName: 'Metalowa Noc' }),
      expected: { title: 'One', artist: 'Metallica', showName: 'Metalowa Noc', showHidden: false, extra: '128 kbps', online: true, badgeShown: true },
    },
    {
      name: 'an empty title shows the display line and the slogan',
      metadata: track({ title: '', raw: '', artist: 'Radio Velmora', displayLine: 'Radio Velmora' }),
      expected: { title: 'Radio Velmora', artist: 'Metal i rock 24/7', showName: '', showHidden: true, extra: '128 kbps', online: true, badgeShown: true },
    },
    {
      name: 'only raw',
      metadata: { raw: 'Kult - Arahja' },
      expected: { title: 'Kult - Arahja', artist: 'Metal i rock 24/7', showName: '', showHidden: true, extra: '', online: false, badgeShown: false },
    },
    {
      name: 'offline with an empty bitrate',
      metadata: track({ online: false, bitrate: '' }),
      expected: { title: 'One', artist: 'Metallica', showName: '', showHidden: true, extra: '', online: false, badgeShown: false },
    },
    {
      name: 'online without any track text',
      metadata: track({ title: '', displayLine: '', raw: '' }),
      expected: { title: 'Radio Velmora', artist: 'Metal i rock 24/7', showName: '', showHidden: true, extra: '128 kbps', online: true, badgeShown: false },
    },
    {
      name: 'a jingle without artist',
      metadata: track({ title: 'Jingle', artist: 'Radio Velmora', displayLine: 'Jingle - Radio Velmora' }),
      expected: { title: 'Jingle', artist: 'Radio Velmora', showName: '', showHidden: true, extra: '128 kbps', online: true, badgeShown: true },
    },
    {
      name: 'null',
      metadata: null,
      expected: { title: 'Radio Velmora', artist: 'Metal i rock 24/7', showName: '', showHidden: true, extra: '', online: false, badgeShown: false },
    },
  ];
  await withPopup({}, async (popup) => {
    for (const { name, metadata, expected } of cases) {
      assert.deepEqual(await popup.render(metadata, readHeader), expected, name);
    }
    const colours = await popup.page.evaluate(() => {
      const dot = document.getElementById('statusDot');
      const offline = getComputedStyle(dot).backgroundColor;
      dot.classList.add('status-dot--online');
      return [offline, getComputedStyle(dot).backgroundColor];
    });
    assert.deepEqual(colours, ['rgba(0, 0, 0, 0.38)', 'rgb(31, 174, 108)']);
  });
});

test('a show name with an empty bitrate is followed by the separator alone', async () => {
  await withPopup({}, async (popup) => {
    const readSeparator = () => ({
      before: getComputedStyle(document.getElementById('metaExtra'), '::before').content,
      extra: document.getElementById('metaExtra').textContent,
    });
    assert.deepEqual(await popup.render(track({ showName: 'Nocna zmiana', bitrate: '' }), readSeparator), { before: '"· "', extra: '' });
    assert.deepEqual(await popup.render(track({ showName: 'Nocna zmiana' }), readSeparator), { before: '"· "', extra: '128 kbps' });
    assert.deepEqual(await popup.render(track({ showName: '' }), readSeparator), { before: 'none', extra: '128 kbps' });
    // A long show name gives way; the bitrate stays whole.
    await popup.render(track({ showName: 'Bardzo długa nazwa audycji, która nie mieści się w jednej linii' }));
    const widths = await popup.page.evaluate(() => {
      const show = document.getElementById('showName');
      const extra = document.getElementById('metaExtra');
      return { showCut: show.scrollWidth > show.clientWidth, extraWhole: extra.scrollWidth <= extra.clientWidth + 0.5, ellipsis: getComputedStyle(show).textOverflow };
    });
    assert.deepEqual(widths, { showCut: true, extraWhole: true, ellipsis: 'ellipsis' });
  });
});

test('a cover fades once on a change and not again for the same cover', async () => {
  const coverA = env.media.url('/covers/a.svg');
  const coverB = env.media.url('/covers/b.svg');
  const readCover = () => {
    const cover = document.getElementById('cover');
    return { faded: cover.classList.contains('cover--faded'), fallback: cover.classList.contains('cover--fallback') };
  };
  const settled = (popup, src) =>
    h.waitFor(
      () => popup.page.evaluate((s) => {
        const cover = document.getElementById('cover');
        return cover.src === s && cover.complete && !cover.classList.contains('cover--faded');
      }, src),
      { message: `cover ${src} shown` }
    );
  await withPopup({}, async (popup) => {
    assert.deepEqual(await popup.render(track({ coverUrl: '' }), readCover), { faded: false, fallback: true }, 'the logo again');
    assert.deepEqual(await popup.render(track({ coverUrl: coverA }), readCover), { faded: true, fallback: false }, 'a new cover');
    await settled(popup, coverA);
    assert.deepEqual(await popup.render(track({ coverUrl: coverA }), readCover), { faded: false, fallback: false }, 'the same cover');
    assert.deepEqual(await popup.render(track({ coverUrl: coverB }), readCover), { faded: true, fallback: false }, 'another cover');
    // A second render before the swap does not fade or swap again.
    assert.deepEqual(await popup.render(track({ coverUrl: coverB }), readCover), { faded: true, fallback: false });
    await settled(popup, coverB);
    assert.deepEqual(await popup.render(track({ coverUrl: '' }), readCover), { faded: true, fallback: true }, 'back to the logo');
    await settled(popup, env.server.url('/assets/radio-velmora-logo.png'));
  });
});

test('a new cover is set 40 ms after the render and unfades 600 ms later, though it never loads', async () => {
  const never = env.media.url('/covers/never.png');
  const readCover = () => {
    const cover = document.getElementById('cover');
    return { src: cover.src, faded: cover.classList.contains('cover--faded') };
  };
  await withPopup({ clock: true }, async (popup) => {
    const before = await popup.page.evaluate(readCover);
    assert.deepEqual(await popup.render(track({ coverUrl: never }), readCover), { ...before, faded: true });
    await popup.page.clock.runFor(39);
    assert.deepEqual(await popup.page.evaluate(readCover), { ...before, faded: true }, 'no swap before 40 ms');
    await popup.page.clock.runFor(1);
    assert.deepEqual(await popup.page.evaluate(readCover), { src: never, faded: true }, 'the swap at 40 ms');
    await popup.page.clock.runFor(599);
    assert.equal((await popup.page.evaluate(readCover)).faded, true, 'still faded before 600 ms');
    await popup.page.clock.runFor(1);
    assert.deepEqual(await popup.page.evaluate(readCover), { src: never, faded: false }, 'unfaded in any case');
  });
});

test('a cover that fails falls back to the logo and is tried again at the next render', async () => {
  const missing = env.media.url('/covers/missing.png');
  const logo = env.server.url('/assets/radio-velmora-logo.png');
  await withPopup({}, async (popup) => {
    const shown = (src) =>
      h.waitFor(() => popup.page.evaluate((s) => document.getElementById('cover').src === s && document.getElementById('cover').complete, src), {
        message: `cover ${src}`,
      });
    env.media.coverRequests.delete('/covers/missing.png');
    await popup.render(track({ coverUrl: missing }));
    await h.waitFor(() => env.media.coverRequests.get('/covers/missing.png') === 1, { message: 'first try' });
    await shown(logo);
    assert.equal(await popup.page.evaluate(() => document.getElementById('cover').classList.contains('cover--fallback')), false, 'classes stay');
    await popup.render(track({ coverUrl: missing }));
    await h.waitFor(() => env.media.coverRequests.get('/covers/missing.png') === 2, { message: 'second try' });
    await shown(logo);
  });
});

test('hostile metadata renders as text, never throws and leaves the page usable', async () => {
  const markup = '<img src=x onerror="window.__owned=1"><b>bold</b>';
  const hostile = [
    Object.fromEntries(['artist', 'bitrate', 'coverUrl', 'displayLine', 'raw', 'showName', 'title', 'updatedAt'].map((k) => [k, markup])),
    track({ title: 'x'.repeat(100000), showName: 's'.repeat(100000), artist: 'a'.repeat(100000) }),
    { title: 5, artist: {}, online: 'yes', bitrate: [], coverUrl: 7, showName: null, displayLine: true, raw: { a: 1 } },
    { title: ['a'], coverUrl: 'data:text/html,<b>x</b>', bitrate: 1e400, online: 1 },
    { coverUrl: 'http://[' },
    'a string',
    42,
    [],
    true,
  ];
  await withPopup({}, async (popup) => {
    for (const value of hostile) {
      await popup.render(value);
    }
    // The policy blocks a script address as an image source, and the logo takes its place.
    await popup.render({ coverUrl: 'javascript:alert(1)' });
    await h.waitFor(() => popup.page.evaluate(() => window.__cspViolations.length > 0), { message: 'blocked image' });
    assert.deepEqual(await popup.page.evaluate(() => window.__cspViolations.splice(0)), ['img-src javascript']);
    await h.waitFor(() => popup.page.evaluate(() => document.getElementById('cover').src.endsWith('/assets/radio-velmora-logo.png')), { message: 'logo' });
    await popup.render(hostile[0]);
    const seen = await popup.page.evaluate(() => ({
      owned: window.__owned === 1,
      bold: document.querySelectorAll('main b').length,
      title: document.querySelector('#trackLine .track-inner').textContent,
      show: document.getElementById('showName').textContent,
      meta: document.getElementById('metaExtra').textContent,
    }));
    assert.deepEqual(seen, { owned: false, bold: 0, title: markup, show: markup, meta: `${markup} kbps` });
    await popup.render(hostile[1]);
    assert.equal((await popup.page.evaluate(readTrackLine)).texts.map((t) => t.length).join(), '100000,100000');
    await popup.render(hostile[2]);
    assert.deepEqual(await popup.page.evaluate(readHeader), {
      title: '5', artist: 'Metal i rock 24/7', showName: '', showHidden: true, extra: '', online: false, badgeShown: false,
    });
    // Still usable: the play button reacts and the extras still answer.
    await popup.render(track({ title: 'x'.repeat(100000) }));
    await popup.page.click('#playButton');
    assert.equal(await popup.text('#playLabel'), 'Łączenie');
    await popup.page.click('#sleepButton');
    assert.equal(await popup.text('#sleepLabel'), '15 min');
  });
});

test('tokens, layout figures and the platform looks', async () => {
  const readLooks = () => {
    const style = (el, pseudo) => getComputedStyle(el, pseudo);
    const box = (selector) => {
      const r = document.querySelector(selector).getBoundingClientRect();
      return [Math.round(r.width * 10) / 10, Math.round(r.height * 10) / 10];
    };
    const root = style(document.documentElement);
    const body = style(document.body);
    return {
      tokens: ['--text', '--text-secondary', '--text-tertiary', '--separator', '--fill-hover', '--fill-pressed', '--accent', '--accent-text', '--positive', '--cover-placeholder'].map((t) => root.getPropertyValue(t).trim()),
      body: [body.backgroundColor, body.borderTopWidth, body.borderTopColor, body.overflow],
      popup: box('.popup'),
      regions: ['.now', '.controls', '.recent', '.actions', '.footer-link'].map((s) => box(s)[0]),
      cover: box('.cover-wrap'),
      text: box('.now-text')[0],
      // Chromium reports a hairline under 1 px as 1px; its colour tells it apart.
      hairlines: ['.now', '.controls', '.recent', '.actions', '.footer-link'].map((s) => {
        const region = style(document.querySelector(s));
        return region.borderTopStyle === 'none' ? 'none' : region.borderTopColor;
      }),
      actions: [...document.querySelectorAll('.action')].map((a) => Math.round(a.getBoundingClientRect().width)),
      label: box('.play-label')[0],
      mute: box('.mute-button'),
    };
  };
  const light = ['rgba(0, 0, 0, 0.88)', 'rgba(0, 0, 0, 0.56)', 'rgba(0, 0, 0, 0.38)', 'rgba(0, 0, 0, 0.11)', 'rgba(0, 0, 0, 0.06)', 'rgba(0, 0, 0, 0.1)', '#c41e3a', '#b3122d', '#1fae6c', 'rgba(0, 0, 0, 0.06)'];
  const dark = ['rgba(255, 255, 255, 0.92)', 'rgba(255, 255, 255, 0.6)', 'rgba(255, 255, 255, 0.4)', 'rgba(255, 255, 255, 0.13)', 'rgba(255, 255, 255, 0.08)', 'rgba(255, 255, 255, 0.13)', '#c41e3a', '#ff6b78', '#30d68a', 'rgba(255, 255, 255, 0.08)'];
  const cases = [
    { platform: 'darwin', colorScheme: 'light', tokens: light, body: ['rgba(0, 0, 0, 0)', '0px'] },
    { platform: 'darwin', colorScheme: 'dark', tokens: dark, body: ['rgba(0, 0, 0, 0)', '0px'] },
    { platform: 'win32', colorScheme: 'light', tokens: light, body: ['rgb(243, 243, 243)', '1px', 'rgba(0, 0, 0, 0.12)'] },
    { platform: 'win32', colorScheme: 'dark', tokens: dark, body: ['rgb(32, 32, 32)', '1px', 'rgba(255, 255, 255, 0.1)'] },
    { platform: '', colorScheme: 'light', tokens: light, body: ['rgba(0, 0, 0, 0)', '0px'] },
  ];
  for (const { platform, colorScheme, tokens, body } of cases) {
    await withPopup({ config: { platform }, colorScheme }, async (popup) => {
      await popup.render(track());
      const looks = await popup.page.evaluate(readLooks);
      const name = `${platform || 'none'} ${colorScheme}`;
      assert.deepEqual(looks.tokens, tokens, `${name}: tokens`);
      assert.deepEqual(looks.body.slice(0, body.length), body, `${name}: body`);
      assert.equal(looks.body[3], 'hidden', `${name}: no scrolling`);
      const border = platform === 'win32' ? 2 : 0; // the 1 px border stands inside the window
      assert.deepEqual(looks.popup, [340 - border, 410 - border], `${name}: popup fills the window`);
      assert.deepEqual(looks.regions, Array(5).fill(308 - border), `${name}: region widths`);
      assert.deepEqual(looks.cover, [80, 80]);
      assert.equal(looks.text, 214 - border);
      assert.deepEqual(looks.hairlines, ['none', ...Array(4).fill(tokens[3])], `${name}: hairlines`);
      assert.deepEqual(looks.actions, Array(4).fill(Math.round((308 - border - 12) / 4)));
      assert.equal(looks.label, 64);
      assert.deepEqual(looks.mute, [26, 26]);
    });
  }
});

test('the equaliser moves only while playing, and reduced motion stops every animation', async () => {
  const readMotion = () => {
    const bars = [...document.querySelectorAll('.eq i')].map((bar) => getComputedStyle(bar));
    const title = getComputedStyle(document.querySelector('#trackLine .track-inner'));
    return {
      bars: bars.map((b) => [b.animationName, b.animationDuration, b.animationDelay]),
      marquee: title.animationName,
      cover: getComputedStyle(document.getElementById('cover')).transitionDuration,
    };
  };
  const setPlaying = () => document.body.classList.add('is-playing');
  await withPopup({}, async (popup) => {
    await popup.render(track({ title: 'Bardzo długi tytuł utworu, który się przewija w poprzek' }));
    const resting = await popup.page.evaluate(readMotion);
    assert.deepEqual(resting.bars, [['none', '0s', '0s'], ['none', '0s', '0s'], ['none', '0s', '0s']]);
    await popup.page.evaluate(setPlaying);
    assert.deepEqual((await popup.page.evaluate(readMotion)).bars, [
      ['eq-bar', '0.9s', '0s'],
      ['eq-bar', '0.7s', '-0.2s'],
      ['eq-bar', '1.1s', '-0.45s'],
    ]);
  });
  await withPopup({ reducedMotion: 'reduce' }, async (popup) => {
    await popup.render(track({ title: 'Bardzo długi tytuł utworu, który się przewija w poprzek' }));
    await popup.page.evaluate(setPlaying);
    const still = await popup.page.evaluate(readMotion);
    assert.deepEqual(still, { bars: [['none', '0s', '0s'], ['none', '0s', '0s'], ['none', '0s', '0s']], marquee: 'none', cover: '0s' });
  });
});

test('screenshots: light and dark, darwin and win32, long title and show name', async () => {
  fs.mkdirSync(SCREENSHOT_DIR, { recursive: true });
  const history = async () => ({
    status: 200,
    body: JSON.stringify([
      { title: 'Now - Playing', playedat: 1714561200 },
      { title: 'Kult - Arahja', playedat: 1714560900 },
      { title: 'D|ungla - MaBa piosenka', playedat: 1714560600 },
      { title: 'Iron Maiden - Fear of the Dark (Live at Rock in Rio, 2001 remaster)', playedat: 1714560300 },
      { title: 'Jingle', playedat: 1714560000 },
    ]),
  });
  const looks = [
    { name: 'darwin-light', platform: 'darwin', colorScheme: 'light', backdrop: 'rgb(236, 233, 235)' },
    { name: 'darwin-dark', platform: 'darwin', colorScheme: 'dark', backdrop: 'rgb(44, 40, 44)' },
    { name: 'win32-light', platform: 'win32', colorScheme: 'light' },
    { name: 'win32-dark', platform: 'win32', colorScheme: 'dark' },
  ];
  for (const look of looks) {
    const options = { config: { platform: look.platform }, colorScheme: look.colorScheme, history, reducedMotion: 'reduce', deviceScaleFactor: 2 };
    await withPopup(options, async (popup) => {
      // The window's glass backdrop stands behind a darwin page; paint a stand-in for it.
      if (look.backdrop) await popup.page.evaluate((c) => (document.documentElement.style.background = c), look.backdrop);
      await popup.render(
        track({
          title: 'Ostatni pociąg do Velmory (rozszerzona wersja koncertowa)',
          artist: 'Zespół Gościnnych Występów',
          showName: 'Nocna zmiana z Markiem Zbyrkiem i gośćmi',
          coverUrl: env.media.url('/covers/a.svg'),
        })
      );
      await h.waitFor(() => popup.page.evaluate(() => document.querySelectorAll('#historyList time').length === 4), { message: 'history rows' });
      await h.waitFor(() => popup.page.evaluate(() => !document.getElementById('cover').classList.contains('cover--faded') && document.getElementById('cover').complete), { message: 'cover' });
      await popup.page.click('#sleepButton');
      await popup.page.mouse.move(0, 0);
      await popup.page.evaluate(() => document.body.classList.add('is-playing'));
      const file = path.join(SCREENSHOT_DIR, `popup-${look.name}.png`);
      await popup.page.screenshot({ path: file });
      assert.ok(fs.statSync(file).size > 5000, `${file} written`);
    });
  }
});
