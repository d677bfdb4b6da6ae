// The page against tarvel-sim, for what it says about the connection after things go wrong: every
// panel follows the connection's state, values that are no longer the last word are marked old,
// edits are not thrown away unasked, and the keyboard always has somewhere to be.
'use strict';

const {describe, test} = require('node:test');
const assert = require('node:assert/strict');
const {screenshot} = require('./support/browser');
const {sessionPerFile, untilFinished, connect, press, pressDiscarding, runUpdate, text, pickTiming,
  pickerTaken, expectAccessible} = require('./support/fixture');

let session;
let page;
sessionPerFile({}, (opened) => ({session, page} = opened));

// Where every panel, the footer and each control shown are: a layout that moved shows here.
function places() {
  return page.$$eval('section, footer, button, input, select, h2', (elements) =>
    elements.filter((element) => element.getClientRects().length > 0).map((element) => {
      const box = element.getBoundingClientRect();
      return `${element.id || element.tagName}: ${box.x},${box.y},${box.width},${box.height}`;
    }));
}

async function counterValues() {
  return page.$$eval('.counter .value', (values) => values.map((value) => value.textContent));
}

describe('after a lost line', () => {
  test('during an update: every panel says so, the old counters error goes, nothing moves',
    async () => {
      await connect(page);
      await session.sim.command('fault set silent code=03');
      await press(page, '#read');
      assert.match(await text(page, '#status-result'), /^Communication failure: no reply/);
      await session.sim.command('fault clear all');
      const before = await places();
      // Ten requests: the version read before the confirmation, BeginUpdate and eight blocks.
      await session.sim.command('fault set hangup-after 10');
      await runUpdate(page);
      assert.equal(await text(page, '#port-state'), 'Not connected');
      assert.equal(await text(page, '#port-result'),
        'Not connected: the line to the repeater was lost (see Firmware update).');
      assert.equal(await page.getAttribute('#port-result', 'class'), 'result error');
      assert.equal(await text(page, '#version'), '');
      assert.equal(await text(page, '#status-result'), '');
      assert.match(await text(page, '#update-failure-text'), /the port has gone/);
      assert.equal(await page.isVisible('#update-again'), true);
      assert.equal(await page.isVisible('#firmware-result'), false);
      assert.match(await text(page, '#counters-age'),
        /^Old values, read at \d\d:\d\d:\d\d: the connection has ended since\.$/);
      // The failure box with its button came, in room kept for it: nothing else moved.
      assert.deepEqual((await places()).filter((place) => !place.startsWith('update-again:')),
        before);
      await expectAccessible(page, 'line lost during an update');
      await screenshot(page, 'states-line-lost-update');
    });

  test('while Connect reads: the connection row does not say "Connected, but"', async () => {
    // The version (1), the counters (2), then the line goes.
    await session.sim.command('fault set hangup-after 2');
    await press(page, '#connect');
    assert.equal(await text(page, '#port-state'), 'Not connected');
    assert.equal(await text(page, '#port-result'),
      'Not connected: the line to the repeater was lost (see Bit rates and listen modes).');
    assert.match(await text(page, '#config-result'), /the port has gone/);
    assert.equal(await text(page, '#version'), '');
  });
});

describe('an update\'s ending goes with its connection', () => {
  // The firmware panel's status line, figures, bar and failure box, as one text.
  const ending = () => page.evaluate(() => {
    const shown = (id) => document.getElementById(id).hidden ? '' :
      document.getElementById(id).textContent.trim();
    const bar = /** @type {HTMLProgressElement} */ (document.getElementById('progress'));
    return [shown('update-status'), shown('update-figures'), shown('update-failure'),
      shown('firmware-result'), bar.position].join(' | ');
  });
  const cleared = ' |  |  |  | 0';

  for (const {what, end, says} of [
    {what: 'Disconnect', end: () => press(page, '#disconnect'), says: ''},
    {what: 'a line lost while the counters are read', says: 'Counters', end: async () => {
      await session.sim.command('fault set hangup-after 0');
      await press(page, '#read');
    }},
  ]) {
    test(`a complete update, then ${what}: the panel no longer shows it`, async () => {
      await connect(page);
      await runUpdate(page);
      assert.match(await ending(), /^Update complete \| 13,597 of 13,597 bytes/);
      await end();
      assert.equal(await text(page, '#port-state'), 'Not connected');
      assert.equal(await text(page, '#port-result'), says &&
        'Not connected: the line to the repeater was lost (see ' + says + ').');
      assert.equal(await ending(), cleared);
    });
  }

  test('a line lost during an update: its failure stays until the next connection', async () => {
    await connect(page);
    await session.sim.command('fault set hangup-after 10');
    await runUpdate(page);
    assert.match(await ending(), /^Update failed \| Stopped at \d+ %.*the port has gone/);
    // The adapter is back (the simulator's new line): a new connection starts the panel afresh.
    session.host.choose((await session.sim.command('line')).replace(/^ok /, ''));
    await press(page, '#connect');
    assert.equal(await text(page, '#port-state'), 'Connected');
    assert.equal(await ending(), cleared);
    await expectAccessible(page, 'connected again after a lost update');
  });
});

describe('counters', () => {
  test('switching the refresh off takes the marks away; the values stay', async () => {
    await session.sim.command('count-up on');
    await connect(page);
    await page.check('#refresh');
    await page.waitForSelector('#counter-0.changed', {timeout: 10000});
    await page.uncheck('#refresh');
    assert.equal(await page.$$eval('.counter .changed, .counter.trouble', (marked) =>
      marked.length), 0);
    assert.deepEqual(await page.$$eval('.change', (changes) =>
      changes.filter((change) => change.textContent !== '').length), 0);
    assert.notEqual((await counterValues())[0], '');
  });

  test('a failed read keeps the last good values, marked old; a good read makes them new',
    async () => {
      await session.sim.command('counters 5 6 7 8 9 10 11 12 13 14 15 16');
      await connect(page);
      const good = await counterValues();
      assert.deepEqual(good, ['5', '6', '7', '8', '9', '10', '11', '12', '13', '14', '15', '16']);
      await session.sim.command('fault set silent code=03');
      await press(page, '#read');
      assert.deepEqual(await counterValues(), good);
      assert.equal(await page.$eval('#counters', (grid) => grid.classList.contains('old')), true);
      assert.match(await text(page, '#counters-age'),
        /^Old values, read at \d\d:\d\d:\d\d: the read after them failed\.$/);
      await screenshot(page, 'states-counters-old');
      await session.sim.command('fault clear all');
      await press(page, '#read');
      assert.equal(await page.$eval('#counters', (grid) => grid.classList.contains('old')), false);
      assert.equal(await text(page, '#counters-age'), '');
    });

  test('the counter model\'s words under the counters: a wrap is a rise, a restart counts from ' +
    'zero, trouble says its likely cause; nothing moves', async () => {
    const words = () => page.$$eval('#counter-words p', (lines) =>
      lines.map((line) => `${line.className}|${line.textContent}`));
    await session.sim.command('counters 4294967290 100 0 0 0 0 100 100 0 0 0 0');
    await connect(page);
    assert.deepEqual(await words(), [], 'a first read has nothing to compare with');
    const before = await places();
    // CAN0 TX passes 4,294,967,295 and goes on from 0: 11 frames sent, not a fall.
    await session.sim.command('counters 5 150 0 0 0 0 105 150 0 0 0 0');
    await press(page, '#read');
    assert.equal(await text(page, '#counter-0'), '5');
    assert.equal(await text(page, '#change-0'), '+11');
    assert.equal(await page.getAttribute('#counter-0', 'class'), 'value changed');
    assert.equal(await page.getAttribute('#change-0', 'title'),
      'passed 4,294,967,295 and went on from 0');
    const healthy = await words();
    assert.equal(healthy.length, 2);
    assert.match(healthy[0], /^healthy\|CAN0: healthy: [\d.]+ frames\/s received, [\d.]+\/s sent, no errors$/);
    assert.match(healthy[1], /^healthy\|CAN1: healthy: /);
    assert.equal(await page.$$eval('.counter.trouble', (rows) => rows.length), 0);

    // Counters far below the last read: the repeater restarted, and each change counts from zero.
    await session.sim.command('counters 5 20 0 0 0 0 5 20 0 0 0 0');
    await press(page, '#read');
    assert.equal(await text(page, '#change-1'), '+20');
    const restarted = await words();
    assert.equal(restarted[0], 'restarted|the repeater restarted: its counters count from zero again');
    assert.match(await text(page, '#counter-summary'), /; the repeater restarted/);

    // Errors and receive warnings on CAN1, nothing received: another bit rate, or wiring.
    await session.sim.command('counters 5 20 0 0 0 0 5 20 48 0 0 1');
    await press(page, '#read');
    const trouble = await words();
    assert.match(trouble[1], /^trouble\|CAN1: trouble: 48 errors \([\d.]+\/s\), 1 receive warning, nothing received, nothing sent; likely a bit rate other than the bus's \(the slots hold 250 kbit\/s\), or wiring/);
    assert.deepEqual(await page.$$eval('.counter.trouble', (rows) => rows.map((row) => row.id)),
      ['counter-row-8', 'counter-row-11']);
    assert.deepEqual(await places(), before, 'the words have their room: nothing moved');
    await expectAccessible(page, 'counter words');
    await screenshot(page, 'states-counter-words');

    // Alone on the bus, one of the longest readings, beside a quiet channel: its room holds it
    // whole, wide and phone-sized, so that nothing of it hides below a scroll.
    await session.sim.command('counters 5 20 0 0 0 0 5 20 148 10 10 1');
    await press(page, '#read');
    assert.match((await words())[1], /^trouble\|CAN1: trouble: .*; likely alone on the bus/);
    for (const {width, height} of [{width: 1280, height: 800}, {width: 390, height: 844}]) {
      await page.setViewportSize({width, height});
      const room = await page.$eval('#counter-words', (box) =>
        ({shown: box.clientHeight, needed: box.scrollHeight}));
      assert.ok(room.needed <= room.shown, `${width} px: ${room.needed} px of words in ${room.shown}`);
      await screenshot(page, `states-counter-words-${width}`);
    }
  });
});

describe('edits not saved', () => {
  const cases = [
    {what: 'Connect', setUp: async () => {}, button: '#connect', after: 'Connected'},
    {what: 'Load', setUp: () => connect(page), button: '#load', after: 'Connected'},
  ];
  for (const {what, setUp, button} of cases) {
    test(`${what} asks before throwing them away; Cancel keeps them, the answer yes drops them`,
      async () => {
        await setUp();
        await page.click('#default');
        await page.click('#listen-1');
        const marks = () => page.$$eval('.unsaved.shown', (shown) => shown.map((mark) => mark.id));
        const edited = await marks();
        assert.equal(edited.length, 7);
        await page.click(button);
        await page.waitForSelector('#discard[open]');
        assert.match(await text(page, '#discard-text'), new RegExp('^' + what + ' reads'));
        assert.equal(await page.evaluate(() => document.activeElement.id), 'discard-cancel');
        await screenshot(page, 'states-discard-' + what.toLowerCase());
        await page.click('#discard-cancel');
        await page.waitForSelector('#discard', {state: 'hidden'});
        assert.deepEqual(await marks(), edited);
        assert.equal(await page.isChecked('#listen-1'), true);
        const reads = (await session.sim.list('requests')).length;
        await pressDiscarding(page, button);
        assert.deepEqual(await marks(), []);
        assert.equal(await page.isChecked('#listen-1'), false);
        assert.ok((await session.sim.list('requests')).length > reads);
        assert.equal(await text(page, '#port-state'), 'Connected');
      });
  }

  test('with nothing changed, Connect and Load ask nothing', async () => {
    await connect(page);
    await press(page, '#load');
    assert.equal(await page.isVisible('#discard'), false);
    assert.equal(await text(page, '#config-result'), 'Loaded what the repeater holds.');
  });
});

describe('keyboard', () => {
  test('Enter on Demo: the focus goes to Disconnect, and back to Demo after it', async () => {
    await page.focus('#demo');
    await untilFinished(page, () => page.keyboard.press('Enter'));
    assert.equal(await page.evaluate(() => document.activeElement.id), 'disconnect');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#demo:enabled');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'connect');
  });

  test('the picker: Enter in a list is OK; a new rate keeps the sample point or says why not',
    async () => {
      await page.click('#set-0');
      await page.waitForSelector('#picker[open]');
      const choose = (list, start) => page.$eval(list, (select, wanted) => {
        select.selectedIndex = [...select.options].findIndex((option) =>
          option.text.replace(/\u00a0/g, ' ').trim().startsWith(wanted + ' '));
        select.dispatchEvent(new Event('change'));
      }, start);
      await choose('#rate-list', '500 Kbps');
      assert.equal(await text(page, '#bit-caption'), 'Choose a sample point of 500 Kbps for OK.');
      await choose('#point-list', '75 %');
      await choose('#rate-list', '250 Kbps');
      assert.match(await text(page, '#bit-caption'), /^250 Kbps at 75 %: /);
      assert.equal(await page.isEnabled('#picker-ok'), true);
      await choose('#rate-list', '274 Kbps');  // one sample point, not 75 %
      assert.equal(await text(page, '#bit-caption'), 'Choose a sample point of 274 Kbps for OK.');
      assert.equal(await page.isDisabled('#picker-ok'), true);
      await page.focus('#rate-list');
      await page.keyboard.press('Enter');
      assert.equal(await page.isVisible('#picker'), true, 'Enter without a sample point');
      await choose('#rate-list', '250 Kbps');
      await choose('#point-list', '75 %');
      await page.focus('#point-list');
      await page.keyboard.press('Enter');
      await pickerTaken(page, 'set-0');
      assert.equal(await text(page, '#slot-0'), '250 Kbps,  75 %');
    });
});

describe('the firmware panel\'s words', () => {
  test('the confirmation says how long it takes; one byte is "1 byte"; nothing is left at the end',
    async () => {
      await connect(page);
      await page.click('#update');
      await page.waitForSelector('#confirm[open]');
      assert.equal(await text(page, '#confirm-time'), 'about 2 s');
      await page.click('#confirm-cancel');
      await page.setInputFiles('#image-file', {name: 'big.bin', mimeType: 'application/octet-stream',
        buffer: Buffer.alloc(16 * 1024 * 1024)});
      await page.click('#update');
      await page.waitForSelector('#confirm[open]');
      // 16 MiB in 32,768 blocks: 34,471,980 bytes on the line at 11,520 bytes/s.
      assert.equal(await text(page, '#confirm-time'), 'about 49 min 52 s');
      assert.equal(await text(page, '#confirm-size'), '16,777,216 bytes');
      await page.click('#confirm-cancel');
      await page.setInputFiles('#image-file', {name: 'one.bin', mimeType: 'application/octet-stream',
        buffer: Buffer.from([0x00])});
      await page.click('#update');
      await page.waitForSelector('#confirm[open]');
      assert.equal(await text(page, '#confirm-size'), '1 byte');
      await runUpdate(page, {button: null});
      assert.equal(await text(page, '#update-status'), 'Update complete');
      assert.match(await text(page, '#update-figures'), /^1 of 1 byte, [\d,]+ bytes\/s$/);
      assert.match(await text(page, '#firmware-result'), /^Update complete: 1 byte written and/);
    });
});

describe('on a phone (390 x 844)', () => {
  test('legible sizes, values lined up, two lines of room per result, a long change stays inside',
    async () => {
      await page.setViewportSize({width: 390, height: 844});
      await session.sim.command('counters 0 0 0 0 0 0 0 0 0 0 0 0');
      await connect(page);
      await pickTiming(page, 1, '1000 Kbps', '75 %');
      await session.sim.command('counters 4294967295 0 0 0 0 0 0 0 0 0 0 7');
      await press(page, '#read');
      assert.equal(await text(page, '#change-0'), '+4294967295');
      const looks = await page.evaluate(() => {
        const px = (element) => parseFloat(getComputedStyle(element).fontSize);
        const textRight = (id) => {
          const range = document.createRange();
          range.selectNodeContents(document.getElementById(id));
          return range.getBoundingClientRect().right;
        };
        const box = document.getElementById('listen-0').getBoundingClientRect();
        return {
          sideways: document.documentElement.scrollWidth - window.innerWidth,
          slotFont: px(document.getElementById('slot-0')),
          checkBox: Math.min(box.width, box.height),
          slotRights: [0, 1, 2, 3, 4, 5].map((s) => textRight('slot-' + s)),
          // Room kept per result, in lines of its text.
          resultRoom: [...document.querySelectorAll('.result, .age, .update-figures')].map(
            (element) => parseFloat(getComputedStyle(element).minHeight) /
              (1.2 * parseFloat(getComputedStyle(element).fontSize))),
        };
      });
      await screenshot(page, 'states-phone');
      assert.equal(looks.sideways, 0, 'the page scrolls sideways');
      assert.ok(looks.slotFont >= 15, `slot values in ${looks.slotFont} px`);
      assert.ok(looks.checkBox >= 20, `check boxes of ${looks.checkBox} px`);
      assert.equal(new Set(looks.slotRights).size, 1, 'slot values end at ' + looks.slotRights);
      for (const lines of looks.resultRoom) assert.ok(lines <= 2.01, `room of ${lines} lines`);

      await page.click('#set-0');
      await page.waitForSelector('#picker[open]');
      const labels = await page.$$eval('#bit-picture .bit-label', (texts) => texts.map((label) =>
        parseFloat(getComputedStyle(label).fontSize) *
          label.ownerSVGElement.getBoundingClientRect().width / 400));
      assert.equal(labels.length, 4);
      for (const size of labels) assert.ok(size >= 11, `a bit label drawn at ${size} px`);
      await screenshot(page, 'states-phone-picker');
    });
});
