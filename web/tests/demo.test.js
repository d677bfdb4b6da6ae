// The Demo: the simulator's repeater model inside the page, reached through the same core calls
// as a real port. Also the page's own rules that need no repeater: the listen boxes and the
// picker's figures.
'use strict';

const {describe, test} = require('node:test');
const assert = require('node:assert/strict');
const {screenshot} = require('./support/browser');
const {sessionPerFile, finishedCalls, waitForCallAfter, press, pressDiscarding, text, pickTiming, selectOptionStartingWith,
  unavailable, expectAccessible} =
  require('./support/fixture');

let page;
sessionPerFile({sim: false}, (opened) => ({page} = opened));

describe('the Demo repeater', () => {
  test('connects, reads version and counters, keeps a saved configuration', async () => {
    await press(page, '#demo');
    assert.equal(await text(page, '#port-state'), 'Connected to the Demo repeater');
    assert.equal(await text(page, '#version'), 'Version 1.3');
    // CAN0's bus carries 120 frames a second from the page's start: its RX count has moved on
    // from the 1498 of power-on, and moves on between two reads.
    const first = Number(await text(page, '#counter-1'));
    assert.ok(first >= 1498, 'CAN0 RX count ' + first);
    await page.waitForTimeout(200);
    await press(page, '#read');
    const second = Number(await text(page, '#counter-1'));
    assert.ok(second >= first + 24, 'the Demo bus is busy: ' + first + ' then ' + second);
    assert.equal(await text(page, '#change-1'), '+' + (second - first));

    await pickTiming(page, 3, '500 Kbps', '87 %');
    await page.click('#listen-0');
    await press(page, '#save');
    assert.match(await text(page, '#config-result'), /^Success/);
    await page.click('#default');
    assert.equal(await text(page, '#slot-2'), '250 Kbps,  75 %');
    await pressDiscarding(page, '#load');
    assert.equal(await text(page, '#slot-2'), '500 Kbps,  87 %');
    assert.equal(await page.isChecked('#listen-0'), true);
    await screenshot(page, 'demo-loaded');

    // The Demo repeater keeps its state over a new connection, as a real one does.
    await press(page, '#disconnect');
    await press(page, '#demo');
    await page.click('#default');
    await pressDiscarding(page, '#load');
    assert.equal(await text(page, '#slot-2'), '500 Kbps,  87 %');
  });

  test('an update shows bar, percentage, bytes per second and time left', async () => {
    await press(page, '#demo');
    await page.click('#update');
    await page.waitForSelector('#confirm[open]');
    assert.equal(await text(page, '#confirm-text'), 'Update the firmware?');
    await screenshot(page, 'demo-update-confirm');
    await expectAccessible(page, 'update confirmation on the Demo');
    const before = await finishedCalls(page);
    await page.click('#confirm-ok');
    await page.waitForFunction(() => document.getElementById('progress').value >= 5120);
    const during = await text(page, '#update-figures');
    assert.match(during, /^[\d,]+ of 13,597 bytes, [\d,]+ bytes\/s, \d+ s left$/);
    assert.match(await text(page, '#update-status'), /^Writing\.\.\. \d+ %$/);
    for (const id of ['#read', '#load', '#save', '#disconnect', '#update', '#set-0', '#default']) {
      assert.equal(await unavailable(page, id), true, id + ' while the update runs');
    }
    await screenshot(page, 'demo-update-running');
    await expectAccessible(page, 'update running');
    await waitForCallAfter(page, before, {timeout: 30000});
    assert.equal(await text(page, '#update-status'), 'Update complete');
    assert.equal(await page.isEnabled('#read'), true);
  });

  test('Cancel in the confirmation writes nothing', async () => {
    await press(page, '#demo');
    await page.click('#update');
    await page.waitForSelector('#confirm[open]');
    const before = await page.getAttribute('body', 'data-finished');
    await page.click('#confirm-cancel');
    assert.equal(await page.getAttribute('body', 'data-finished'), before);
    assert.equal(await page.$eval('#progress', (bar) => bar.value), 0);
    assert.equal(await page.$eval('#update-status', (status) => status.textContent), '\u00a0');
  });
});

describe('listen boxes: at most one on', () => {
  // The boxes before (set by clicks), the box clicked, the boxes after. Both on comes only from
  // Load; the simulator's Load test covers it.
  const cases = [
    {start: [false, false], click: 0, after: [true, false]},
    {start: [false, true], click: 0, after: [true, false]},
    {start: [true, false], click: 0, after: [false, false]},
    {start: [true, false], click: 1, after: [false, true]},
    {start: [false, true], click: 1, after: [false, false]},
  ];
  for (const {start, click, after: expected} of cases) {
    test(`${start} then a click on CAN${click} gives ${expected}`, async () => {
      for (let channel = 0; channel < 2; ++channel) {
        if (start[channel]) await page.click('#listen-' + channel);
      }
      assert.deepEqual([await page.isChecked('#listen-0'), await page.isChecked('#listen-1')],
        start);
      await page.click('#listen-' + click);
      assert.deepEqual([await page.isChecked('#listen-0'), await page.isChecked('#listen-1')],
        expected);
    });
  }

  test('Set puts the boxes back to the record', async () => {
    await page.click('#listen-1');
    await pickTiming(page, 1, '250 Kbps', '75 %');
    assert.equal(await page.isChecked('#listen-1'), false);
  });
});

describe('picker figures', () => {
  test('each sample point shows its real bit rate and error, and OK needs both choices',
    async () => {
      await page.click('#set-0');
      assert.equal(await page.isDisabled('#picker-ok'), true);
      assert.equal(await page.$eval('#rate-list', (list) => list.options.length), 276);
      await selectOptionStartingWith(page, '#rate-list', '100 Kbps');
      assert.equal(await page.isDisabled('#picker-ok'), true);
      const points = await page.$$eval('#point-list option',
        (options) => options.map((option) => option.text.replace(/\u00a0+/g, ' ').trim()));
      assert.equal(points.length, 31);
      // Sample point, rate error, tolerance, longest bus, and a mark where it does not suit.
      assert.ok(points.some((p) => /^75 % \+0\.000 % ±0\.\d+ % \d+\.\d m$/.test(p)),
        points.join('\n'));
      const fast = points.findIndex((p) => /^\d+ % \+0\.840 % /.test(p));
      assert.ok(fast >= 0, points.join('\n'));
      await page.selectOption('#point-list', {index: fast});
      assert.match(await text(page, '#bit-caption'), /real rate 100840\.3 bit\/s, error \+0\.840 %/);
      await selectOptionStartingWith(page, '#point-list', '75 %');
      assert.equal(await page.isEnabled('#picker-ok'), true);
      await selectOptionStartingWith(page, '#rate-list', '274 Kbps');
      assert.equal(await page.isDisabled('#picker-ok'), true);
      assert.equal(await page.$eval('#point-list', (list) => list.options.length), 1);
      await page.click('#picker-cancel');
      assert.equal(await text(page, '#slot-0'), '0 Kbps,  0 %');
    });
});
