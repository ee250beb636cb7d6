'use strict';
// The song toast (notification.html): the behaviour it shares with the hover card, its header band
// and its click.

const assert = require('node:assert/strict');
const { test } = require('node:test');
const h = require('./harness');
const { describeCard } = require('./cards');

const card = describeCard({
  name: 'notification',
  page: '/notification.html',
  size: { width: 310, height: 86 },
  selectors: { card: '.notification-card', cover: '#notifCover', dot: '#notifDot', track: '#notifTrack' },
  classes: {
    cover: 'notification-cover',
    online: 'notification-dot--online',
    fallback: 'notification-cover--fallback',
  },
  coverSize: 52,
  fallbackMax: 36,
  trackMaxHeight: 32,
  dotRing: '3px',
  gradient: 'linear-gradient(145deg, rgba(196, 30, 58, 0.12), rgba(0, 0, 0, 0) 55%)',
  shadows: { default: 'rgba(0, 0, 0, 0.38) 0px 12px 28px 0px', win32: 'rgba(0, 0, 0, 0.48) 0px 14px 32px 0px' },
});

// Every show_popup that a click started has reached the fake shell once a later invoke has.
async function showPopupCalls(page, shell) {
  await page.evaluate(() => window.shell.invoke('barrier'));
  return shell.callsOf('show_popup').length;
}

test('a click anywhere on the toast, header band included, sends one show_popup', async () => {
  const { page, shell } = await card.open();
  await card.render(shell, { displayLine: 'Tytuł - Artysta', coverUrl: card.fixture('cover.svg') });
  const targets = [
    ['header band', '.notification-header', undefined],
    ['cover', '#notifCover', undefined],
    ['station row', '.notification-station', undefined],
    ['track line', '#notifTrack', undefined],
    ['empty corner of the body', '.notification-body', { x: 305, y: 60 }],
    ['left edge of the card', '.notification-card', { x: 0, y: 43 }],
    ['bottom edge of the card', '.notification-card', { x: 155, y: 85 }],
  ];
  let clicks = 0;
  for (const [name, selector, position] of targets) {
    await page.click(selector, { position, force: true });
    clicks += 1;
    assert.equal(await showPopupCalls(page, shell), clicks, name);
  }
  assert.ok(shell.callsOf('show_popup').every((call) => call.args === null));
  card.noPageErrors(shell);
  await page.close();
});

test('a failing show_popup is logged and later clicks still work', async () => {
  const { page, shell } = await card.open({
    invoke: {
      show_popup: () => {
        throw 'okno niedostępne';
      },
    },
  });
  await page.click('.notification-card');
  await page.click('.notification-header');
  assert.equal(await showPopupCalls(page, shell), 2);
  const logged = () => shell.console.filter((m) => m.type === 'error' && m.text.startsWith('[Radio Velmora]'));
  await h.waitFor(() => logged().length === 2, { message: 'the logged failures' });
  card.noPageErrors(shell);
  await page.close();
});

test('header band: "Teraz gra" in upper case, white on the accent colour, the full width', async () => {
  for (const platform of ['', 'win32', 'darwin']) {
    const { page } = await card.open({ invoke: card.onPlatform(platform) });
    const header = await page.evaluate(() => {
      const element = document.querySelector('.notification-header');
      const style = getComputedStyle(element);
      const card = document.querySelector('.notification-card');
      return {
        text: element.textContent,
        rendered: element.innerText,
        color: style.color,
        background: style.backgroundColor,
        width: element.getBoundingClientRect().width,
        cardInner: card.clientWidth,
      };
    });
    assert.equal(header.text, 'Teraz gra');
    assert.equal(header.rendered, 'TERAZ GRA');
    assert.equal(header.color, 'rgb(255, 255, 255)', platform);
    assert.equal(header.background, 'rgb(196, 30, 58)', platform);
    assert.equal(header.width, header.cardInner, platform);
    await page.close();
  }
});
