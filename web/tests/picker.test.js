// The bit-rate picker against a bus, on the Demo: the bus description and its storage for the next
// visit, each entry's tolerance and longest bus with marks where it does not suit, the best codes
// for a rate on the bus, the round trip in the drawing, and a slot's own codes shown as they are.
'use strict';

const {describe, test} = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const paths = require('./support/paths');
const {sessionPerFile, press, text, pickerTaken, selectOptionStartingWith, expectAccessible} =
  require('./support/fixture');

let session;
let page;
sessionPerFile({sim: false}, async (opened) => {
  ({session, page} = opened);
  // Every test starts with nothing kept; the storage is read when the picker first opens.
  await page.evaluate(() => localStorage.clear());
});

async function openPicker(slot) {
  await page.click('#set-' + (slot - 1));
  await page.waitForSelector('#picker[open]');
}

// Types into a field of the bus (opening the fold for the four behind it) and waits until the
// picker has taken the edit.
async function typeBus(field, value) {
  if (field !== 'length' && !await page.isVisible('#bus-' + field)) {
    await page.click('#bus-more summary');
  }
  const edits = Number(await page.getAttribute('body', 'data-bus-edits') || 0);
  await page.fill('#bus-' + field, value);
  await page.waitForFunction((count) => Number(document.body.dataset.busEdits) > count, edits);
}

const optionTexts = (selector) => page.$$eval(selector + ' option', (options) =>
  options.map((option) => option.text.replace(/\u00a0+/g, ' ').trim()));
const selectedText = (selector) => page.$eval(selector, (list) =>
  list.selectedOptions[0]?.text.replace(/\u00a0+/g, ' ').trim() ?? '');

describe('the bus description', () => {
  test('is kept in the browser for the next visit, and the page says so', async () => {
    await openPicker(1);
    assert.equal(await text(page, '#bus-note'),
      'No length given: judged as a bus of no cable. Kept in this browser for your next visit.');
    await typeBus('length', '100');
    await typeBus('cable', '5.5');
    await typeBus('oscillator', '0.05');
    assert.equal(await text(page, '#bus-note'), 'Kept in this browser for your next visit.');
    assert.equal(await text(page, '#bus-summary'),
      '5.5 ns/m cable, nodes 250 ns, SJW 1, oscillators \u00b10.05 %');
    await page.click('#picker-cancel');

    ({page} = await session.open());
    await openPicker(2);
    assert.deepEqual(await page.evaluate(() => ['length', 'cable', 'nodes', 'sjw', 'oscillator']
      .map((field) => document.getElementById('bus-' + field).value)),
    ['100', '5.5', '', '', '0.05']);
    assert.equal(await text(page, '#bus-summary'),
      '5.5 ns/m cable, nodes 250 ns, SJW 1, oscillators \u00b10.05 %');
    const footer = (await text(page, 'footer')).replace(/\s+/g, ' ');
    assert.match(footer, /the one thing stored is the bus the bit-rate picker judges against, in /);
    assert.doesNotMatch(footer, /nothing is stored/);
  });

  // What the storage holds is read as typed: anything the page cannot take leaves the usual bus.
  for (const {what, stored, length} of [
    {what: 'no JSON', stored: '{"bus-length": 40', length: ''},
    {what: 'a figure that is no number', stored: '{"bus-length": "abc"}', length: ''},
    {what: 'a bus the core refuses', stored: '{"bus-length": "200000"}', length: ''},
    {what: 'a bus it takes', stored: '{"bus-length": "12.5", "bus-sjw": "2"}', length: '12.5'},
  ]) {
    test(`kept ${what}: the picker opens on ${length ? 'it' : 'the usual bus'}`, async () => {
      await page.evaluate((text) => localStorage.setItem('tarvel.bus', text), stored);
      await openPicker(1);
      assert.equal(await page.inputValue('#bus-length'), length);
      assert.equal(await page.$eval('#bus-note', (line) => line.classList.contains('bad')), false);
    });
  }

  test('a browser that keeps nothing says so, and the picker still judges', async () => {
    ({page} = await session.open({beforeLoad: (p) => p.addInitScript(() => {
      Storage.prototype.setItem = () => { throw new DOMException('full', 'QuotaExceededError'); };
    })}));
    await openPicker(1);
    await typeBus('length', '100');
    assert.equal(await text(page, '#bus-note'),
      'This browser keeps nothing for this page: the bus is lost when it closes.');
    await selectOptionStartingWith(page, '#rate-list', '500 Kbps');
    assert.ok((await optionTexts('#point-list')).includes('87 % +0.000 % \u00b10.24 % 100.0 m'));
  });

  // Each refusal leaves the lists on the bus before and keeps nothing new.
  for (const {field, typed, says} of [
    {field: 'length', typed: 'abc',
      says: 'The bus length: "abc" is not a number of m (for instance 40 or 12.5)'},
    {field: 'length', typed: '12.5m', says: 'The bus length: "12.5m" is not a number of m'},
    {field: 'length', typed: '200000', says: 'The bus length lies between 0 and 100000 m'},
    {field: 'nodes', typed: '0.0001', says: 'The node delay: "0.0001" is not a number of ns'},
    {field: 'sjw', typed: '5', says: 'The SJW is 1 to 4 quanta'},
    {field: 'sjw', typed: '1.5', says: 'The SJW: "1.5" is not a number of quanta'},
    {field: 'oscillator', typed: '11', says: 'The oscillator tolerance lies between 0 and 10 %'},
  ]) {
    test(`${field} "${typed}" is refused with the reason and changes nothing`, async () => {
      await openPicker(1);
      await typeBus('length', '40');
      await selectOptionStartingWith(page, '#rate-list', '500 Kbps');
      const points = await optionTexts('#point-list');
      await typeBus(field, typed);
      const note = await text(page, '#bus-note');
      assert.ok(note.startsWith(says), note);
      assert.ok(note.endsWith('; the lists keep the bus before.'), note);
      assert.equal(await page.$eval('#bus-note', (line) => line.classList.contains('bad')), true);
      assert.deepEqual(await optionTexts('#point-list'), points);
      const kept = await page.evaluate(() => JSON.parse(localStorage.getItem('tarvel.bus') ?? ''));
      assert.equal(kept['bus-length'], '40');
    });
  }
});

describe('the lists judged against the bus', () => {
  // 500 kbit/s at 87 % (5/4/7/1): 13 quanta of 125 ns up to the sample point; 100 m of 5 ns/m
  // cable and 250 ns nodes take 12 of them, 101 m take 13.
  test('each entry shows its tolerance and longest bus; those that do not suit are marked',
    async () => {
      await openPicker(1);
      await typeBus('length', '100');
      await selectOptionStartingWith(page, '#rate-list', '500 Kbps');
      await selectOptionStartingWith(page, '#point-list', '87 %');
      assert.equal(await selectedText('#point-list'), '87 % +0.000 % \u00b10.24 % 100.0 m');
      assert.equal(await text(page, '#bit-verdict'), 'Suits this bus: tolerates \u00b10.24 %, ' +
        'the bus needs \u00b10.10 %; the round trip takes 12 of the 13 quanta up to the sample ' +
        'point.');
      const trip = async () => page.evaluate(() => {
        const rect = document.getElementById('bit-trip');
        return {quanta: Number(rect.dataset.quanta), over: rect.classList.contains('over'),
          end: Number(rect.getAttribute('x')) + Number(rect.getAttribute('width')),
          sample: Number(document.getElementById('bit-sample').getAttribute('x1'))};
      });
      // The round trip starts after the synchronisation quantum: 1 + 12 of 16 quanta.
      assert.deepEqual(await trip(), {quanta: 12, over: false, end: 400 * 13 / 16,
        sample: 400 * 14 / 16});

      await typeBus('length', '101');
      assert.equal(await selectedText('#point-list'), '87 % +0.000 % \u00b10 % 100.0 m \u2717');
      assert.equal(await page.$eval('#point-list', (list) =>
        list.selectedOptions[0].classList.contains('misfit')), true);
      assert.equal(await text(page, '#bit-verdict'), 'Does not suit this bus: the round trip ' +
        'needs 13 quanta up to the sample point and the timing has 13: none left to ' +
        'resynchronise.');
      assert.deepEqual(await trip(), {quanta: 13, over: true, end: 400 * 14 / 16,
        sample: 400 * 14 / 16});
      // No code of 500 kbit/s gives 13 quanta to the sample point with a quantum to spare here.
      assert.match(await selectedText('#rate-list'), /^500 Kbps exact \u2717$/);
      await expectAccessible(page, 'picker, nothing suits');

      // 100 km: a round trip of 1 ms, longer than any bit; every rate is marked.
      await typeBus('length', '100000');
      assert.ok((await optionTexts('#rate-list')).every((rate) => rate.endsWith('\u2717')));
    });
});

describe('best for this bus', () => {
  // 19 kbit/s on 40 m: the table's entry at 85 % (125/7/7/2) runs 0.25 % fast and leaves too
  // little tolerance; 179/2/7/1 at the same sample point suits.
  test('shows the best codes, says they are not the table\'s, and OK writes them', async () => {
    await press(page, '#demo');
    await openPicker(4);
    await typeBus('length', '40');
    assert.equal(await page.isDisabled('#picker-best'), false, 'the slot\'s rate is chosen');
    await selectOptionStartingWith(page, '#rate-list', '19 Kbps');
    await page.click('#picker-best');
    assert.equal(await text(page, '#picker-origin'), 'Best codes for 19 Kbps on this bus: ' +
      '179/2/7/1, not the table\'s 125/7/7/2 for 85 %; OK writes these codes.');
    assert.match(await selectedText('#point-list'), /^85 % \+0\.251 % .* \u2717$/);
    assert.match(await text(page, '#bit-caption'), /^19 Kbps at 85 %: 14 quanta of 3750\.0 ns: .*; codes 179\/2\/7\/1;/);
    assert.match(await text(page, '#bit-verdict'), /^Suits this bus: /);
    await screenshot('picker-best-1280x800-light');
    await page.click('#picker-ok');
    await pickerTaken(page, 'set-3');
    assert.equal(await text(page, '#slot-3'), '19 Kbps,  85 %');
    assert.equal(await page.isVisible('#unsaved-3'), true);
    await press(page, '#save');
    assert.match(await text(page, '#config-result'), /^Success: wrote User BPS 4 \(19 Kbps, {2}85 %\)/);
    // What the repeater now holds, read back: the codes shown, not the table's.
    await press(page, '#load');
    await openPicker(4);
    assert.equal(await text(page, '#picker-origin'), 'User BPS 4 holds codes 179/2/7/1, not the ' +
      'table\'s 125/7/7/2 for 19 Kbps at 85 %: shown as it holds them, and OK keeps them.');
  });

  test('a best that is the table\'s entry is shown as that entry', async () => {
    await openPicker(1);
    await typeBus('length', '40');
    await selectOptionStartingWith(page, '#rate-list', '500 Kbps');
    await page.click('#picker-best');
    assert.equal(await selectedText('#point-list'), '87 % +0.000 % \u00b10.31 % 100.0 m');
    assert.equal(await text(page, '#picker-origin'), '');
    await page.click('#picker-ok');
    await pickerTaken(page, 'set-0');
    assert.equal(await text(page, '#slot-0'), '500 Kbps,  87 %');
  });
});

describe('a slot\'s own codes', () => {
  // The Demo's repeater holds 15/3/3/2 in every slot: 250 kbit/s at 75 % in 12 quanta, where the
  // table's entry is 11/2/7/3 in 16.
  test('the picker opens on them, says they are not the table\'s, and OK keeps them', async () => {
    await press(page, '#demo');
    await openPicker(2);
    assert.equal(await text(page, '#picker-origin'), 'User BPS 2 holds codes 15/3/3/2, not the ' +
      'table\'s 11/2/7/3 for 250 Kbps at 75 %: shown as it holds them, and OK keeps them.');
    assert.match(await text(page, '#bit-caption'), new RegExp('^250 Kbps at 75 %: 12 quanta of ' +
      '333\\.3 ns: sync 1, prop 4, phase 1 4, phase 2 3; codes 15/3/3/2;'));
    const drawn = () => page.$$eval('#bit-picture rect:not(#bit-trip)', (rects) =>
      rects.map((rect) => Number(rect.dataset.quanta)));
    assert.deepEqual(await drawn(), [1, 4, 4, 3]);
    assert.match(await selectedText('#rate-list'), /^250 Kbps/);
    assert.match(await selectedText('#point-list'), /^75 %/);
    await expectAccessible(page, 'picker on a slot\'s own codes');
    await page.click('#picker-ok');
    await pickerTaken(page, 'set-1');
    assert.equal(await page.isVisible('#unsaved-1'), false, 'OK kept the slot as it was');
    await press(page, '#save');
    assert.match(await text(page, '#config-result'), /already holds this configuration; nothing was written/);

    // Choosing the entry in the list shows the table's codes, and OK takes them; OK and Cancel
    // stay where they are whatever the picker shows.
    await openPicker(2);
    const okAt = () => page.$eval('#picker-ok', (ok) => ok.getBoundingClientRect().top);
    const before = await okAt();
    await selectOptionStartingWith(page, '#point-list', '70 %');
    await selectOptionStartingWith(page, '#point-list', '75 %');
    assert.equal(await text(page, '#picker-origin'), '');
    assert.match(await text(page, '#bit-caption'), /; codes 11\/2\/7\/3;/);
    assert.deepEqual(await drawn(), [1, 3, 8, 4]);
    assert.equal(await okAt(), before);
    await selectOptionStartingWith(page, '#rate-list', '19 Kbps');
    await typeBus('length', '40');
    await page.click('#picker-best');
    assert.match(await text(page, '#picker-origin'), /^Best codes for 19 Kbps/);
    assert.equal(await okAt(), before);
    await page.click('#picker-ok');
    await pickerTaken(page, 'set-1');
    assert.equal(await text(page, '#slot-1'), '19 Kbps,  85 %');
  });
});

async function screenshot(name) {
  await page.screenshot({path: path.join(paths.screenshots(), name + '.png')});
}

describe('light and dark, wide and phone-sized', () => {
  for (const {width, height} of [{width: 1280, height: 800}, {width: 390, height: 844}]) {
    for (const scheme of ['light', 'dark']) {
      test(`${width} x ${height}, ${scheme}: the picker on a bus fits and passes axe-core`,
        async () => {
          await page.emulateMedia({colorScheme: scheme});
          await page.setViewportSize({width, height});
          await press(page, '#demo');
          await openPicker(1);
          await typeBus('length', '60');
          await page.click('#bus-more summary');
          const fit = await page.$eval('#picker', (dialog) => {
            const box = dialog.getBoundingClientRect();
            return [...dialog.querySelectorAll('*')]
              .filter((element) => element.getBoundingClientRect().right > box.right + 0.5)
              .map((element) => element.id || element.tagName);
          });
          assert.deepEqual(fit, []);
          await expectAccessible(page, `${width}x${height} ${scheme} picker on a bus`);
          await screenshot(`picker-${width}x${height}-${scheme}`);
        });
    }
  }
});
