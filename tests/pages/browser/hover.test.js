'use strict';
// The hover card (hover.html): the behaviour it shares with the song toast, and its show line.

const assert = require('node:assert/strict');
const { test } = require('node:test');
const { describeCard } = require('./cards');

const card = describeCard({
  name: 'hover',
  page: '/hover.html',
  size: { width: 326, height: 112 },
  selectors: { card: '.hover-card', cover: '#hoverCover', dot: '#hoverDot', track: '#hoverTrack' },
  classes: { cover: 'hover-cover', online: 'hover-dot--online', fallback: 'hover-cover--fallback' },
  coverSize: 78,
  fallbackMax: 52,
  trackMaxHeight: 38,
  dotRing: '4px',
  gradient: 'linear-gradient(145deg, rgba(204, 38, 51, 0.16), rgba(0, 0, 0, 0) 56%)',
  shadows: { default: 'rgba(0, 0, 0, 0.34) 0px 16px 34px 0px', win32: 'rgba(0, 0, 0, 0.46) 0px 18px 40px 0px' },
});

const readShowLine = (page) =>
  page.evaluate(() => {
    const show = document.getElementById('hoverShow');
    const style = getComputedStyle(show);
    return {
      text: show.textContent,
      children: show.children.length,
      hidden: show.hidden,
      display: style.display,
      height: show.getBoundingClientRect().height,
      lineHeight: parseFloat(style.lineHeight),
      cutSideways: show.scrollWidth > show.clientWidth,
      ellipsis: style.textOverflow,
    };
  });

test('show line: hidden without a show name, one line with an ellipsis when long', async () => {
  const { page, shell } = await card.open();
  const long = 'Wieczorne pasmo muzyki filmowej, teatralnej i wszelkiej innej, jaka tylko przyjdzie do głowy';
  const cases = [
    ['a show name', { showName: 'Poranek z Velmorą' }, 'Poranek z Velmorą'],
    ['an empty show name', { showName: '' }, null],
    ['no show name', { displayLine: 'x' }, null],
    ['a show name that is no text', { showName: 42 }, null],
    ['a long show name', { showName: long }, long],
    ['markup', { showName: '<b>Audycja</b>' }, '<b>Audycja</b>'],
  ];
  for (const [name, metadata, expected] of cases) {
    await card.render(shell, { showName: 'poprzednia' });
    await card.render(shell, metadata);
    const show = await readShowLine(page);
    if (expected === null) {
      assert.equal(show.text, '', name);
      assert.ok(show.hidden, name);
      assert.equal(show.display, 'none', name);
      continue;
    }
    assert.equal(show.text, expected, name);
    assert.equal(show.children, 0, name);
    assert.ok(!show.hidden, name);
    assert.equal(show.display, 'block', name);
    assert.ok(Math.abs(show.height - show.lineHeight) < 1, `${name}: one line, ${show.height} px`);
    assert.equal(show.cutSideways, expected === long, name);
    assert.equal(show.ellipsis, 'ellipsis', name);
  }
  card.noPageErrors(shell);
  await page.close();
});
