'use strict';
// Repair of song lines garbled by the playout software, and their split into artist and title.

const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./support/page-context');

const { repairTitle } = loadPage(['metadata.js']).window.RVMetadata;

test('repairs garbled lines', async (t) => {
  const cases = [
    // no trigger character at all
    ['Metallica - One', 'Metallica - One'],
    // B and D only in text that looks Polish
    ['Black Sabbath - Paranoid', 'Black Sabbath - Paranoid'],
    ['DevilDriver - Clouds Over California', 'DevilDriver - Clouds Over California'],
    ['D|ungla - MaBa piosenka', 'Dżungla - Mała piosenka'],
    ['czBowieka', 'człowieka'],
    ['koD', 'koD'],
    ['Czarny koD', 'Czarny koń'],
    // the first candidate of a capitalised word in the first segment is spared
    ['FaniDymu - Nie wiem', 'FaniDymu - Nie wiem'],
    ['FaniDymu nie wiem', 'Fanińymu nie wiem'],
    ['BaDaBoom - Nie wiem', 'BaDałoom - Nie wiem'],
    // name prefixes
    ['DeBarge na żywo', 'DeBarge na żywo'],
    ['Dla nas - McBride', 'Dla nas - McBride'],
    ['McBride - Dla nas', 'McBride - Dla nas'],
    ['Czarny KoDA', 'Czarny KoDA'],
    ['iDrive - Do It', 'ińrive - Do It'],
    // symbols do not depend on the looks-Polish test
    ['Rock|n Roll', 'Rockżn Roll'],
    ['Rock | Metal', 'Rock | Metal'],
    ['|ycie', 'życie'],
    ['{ycie', 'Życie'],
    ['{ycie {remix}', '{ycie {remix}'],
    ['[wiat', 'świat'],
    ['Pie[ni', 'Pieśni'],
    ['Pie[ni [Live]', 'Pie[ni [Live]'],
    // each step judges the text as it stood before the step
    ['a||b', 'ażżb'],
    ['a||', 'aż|'],
    ['Kocham ci\u0019', 'Kocham cię'],
    // lines of our own
    ['\u0004\u0005\u0006\u0007\u0018\u0019', 'ĄąĆćĘę'],
    ['Sanah - Ko\u0007 si\u0019 nie ko\u0005czy', 'Sanah - Koć się nie koączy'],
    ['Bajm - BiaBy mi[', 'Bajm - Biały miś'],
    ['Lady Pank - {yciowy zakr\u0019t', 'Lady Pank - Życiowy zakręt'],
    ['T.Love - Warszawa [wieci', 'T.Love - Warszawa świeci'],
    ['Perfect - Nie pBacz ewka', 'Perfect - Nie płacz ewka'],
    ['Rock[Live] na scenie', 'Rock[Live] na scenie'],
    ['[ wiat', '[ wiat'],
    ['x{Y', 'x{Y'],
    // only ASCII letters, digits and "_" make a word: "na" beside "é" is a whole word
    ['éna - KoD', 'éna - Koń'],
    ['Bena - KoD', 'Bena - KoD'],
  ];
  for (const [input, expected] of cases) {
    await t.test(JSON.stringify(input), () => assert.equal(repairTitle(input), expected));
  }
});

test('turns any value into text', () => {
  for (const falsy of [undefined, null, false, 0, NaN, '']) {
    assert.equal(repairTitle(falsy), '', String(falsy));
  }
  assert.equal(repairTitle(12), '12');
  assert.equal(repairTitle(['a|b']), 'ażb');
  assert.equal(repairTitle({}), '[object Object]');
});

test('repairs a line of a megabyte', { timeout: 20000 }, () => {
  // Many braces with no closing one after them: each decision must not rescan the rest of the line.
  const line = 'czBowiek |ycia [wiat '.repeat(50000) + '{'.repeat(100000) + 'x';
  const repaired = repairTitle(line);
  assert.ok(repaired.startsWith('człowiek życia świat człowiek'));
  assert.ok(repaired.endsWith('{{Żx'));
  assert.equal(repaired.length, line.length);
});
