// The page against tarvel-sim, for what keeps a repeater and its user safe: what Connect reads,
// changes not saved, leaving the page, the update's confirmation, reconnecting, the chooser,
// keyboard and screen reader, and the log.
'use strict';

const {describe, test} = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const {spawnSync} = require('node:child_process');
const paths = require('./support/paths');
const {screenshot} = require('./support/browser');
const {sessionPerFile, connect, press, pressDiscarding, text, pickTiming, expectAccessible} =
  require('./support/fixture');

let session;
let page;
sessionPerFile({}, (opened) => ({session, page} = opened), {
  beforeOpen: (started) => started.host.identify({usbVendorId: 0x0403, usbProductId: 0x6001}),
});

async function shown(selector) {
  return page.$eval(selector, (element) => getComputedStyle(element).visibility === 'visible');
}

// CRC-16/MODBUS, bit by bit: the reference the confirmation's CRC is checked against.
function crc16(bytes) {
  let crc = 0xffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >>> 1) ^ 0xa001 : crc >>> 1;
  }
  return '0x' + crc.toString(16).toUpperCase().padStart(4, '0');
}

describe('safe by default', () => {
  test('Connect reads version, counters and configuration at once', async () => {
    await session.sim.command('version 2.4');
    await session.sim.command('counters 10 20 0 0 0 0 30 40 0 0 0 0');
    await session.sim.command('config 0F030302 02020703 0F030302 0F030302 0F030302 17040701 01');
    await connect(page);
    assert.deepEqual(await session.sim.list('requests'), ['01', '03', '05']);
    assert.equal(await text(page, '#version'), 'Version 2.4');
    assert.equal(await text(page, '#counter-7'), '40');
    assert.equal(await text(page, '#slot-1'), '1000 Kbps,  75 %');
    assert.equal(await page.isChecked('#listen-0'), true);
    assert.equal(await text(page, '#port-result'),
      'Connected: Version 2.4; configuration and counters read.');
    await expectAccessible(page, 'connected');
  });

  test('slots and listen modes changed since Load or Save are marked until saved', async () => {
    await connect(page);
    const marks = async () => {
      const result = [];
      for (let s = 0; s < 6; ++s) result.push(await shown('#unsaved-' + s));
      result.push(await shown('#unsaved-listen'));
      return result;
    };
    assert.deepEqual(await marks(), [false, false, false, false, false, false, false]);
    await pickTiming(page, 2, '500 Kbps', '87 %');
    await page.click('#listen-1');
    assert.deepEqual(await marks(), [false, true, false, false, false, false, true]);
    await expectAccessible(page, 'unsaved');
    await screenshot(page, 'safety-unsaved');
    await press(page, '#save');
    assert.deepEqual(await marks(), [false, false, false, false, false, false, false]);
    await page.click('#default');
    assert.deepEqual(await marks(), [true, true, true, true, true, true, true]);
    await pressDiscarding(page, '#load');
    assert.deepEqual(await marks(), [false, false, false, false, false, false, false]);
  });

  // Closing the tab in each state: does the browser ask first?
  for (const {state, asks, prepare} of [
    {state: 'nothing changed', asks: false, prepare: async () => connect(page)},
    {state: 'a slot set, not saved', asks: true,
      prepare: async () => pickTiming(page, 1, '250 Kbps', '75 %')},
    {state: 'an update running', asks: true, prepare: async () => {
      // Only the blocks are slow, so that the update lasts while Connect reads as usual.
      await session.sim.command('fault set delay 100 code=12');
      await connect(page);
      await page.click('#update');
      await page.click('#confirm-ok');
      await page.waitForFunction(() => document.getElementById('progress').value > 0);
    }},
  ]) {
    test(`leaving with ${state}: ${asks ? 'asks first' : 'just goes'}`, async () => {
      await prepare();
      const asked = [];
      page.on('dialog', async (dialog) => {
        asked.push(dialog.type());
        await dialog.dismiss();
      });
      // The page either asks (a dialog) or goes (closed), however long the machine takes.
      let bound;
      const said = new Promise((resolve) => {
        page.once('dialog', () => resolve('asks'));
        page.once('close', () => resolve('goes'));
        bound = setTimeout(() => resolve('neither within 30 s'), 30000);
      });
      await page.close({runBeforeUnload: true});
      assert.equal(await said, asks ? 'asks' : 'goes');
      clearTimeout(bound);
      assert.deepEqual(asked, asks ? ['beforeunload'] : []);
      assert.equal(page.isClosed(), !asks);
      // Whatever still runs ends here, not in the next test.
      if (!page.isClosed()) {
        await page.waitForFunction(() => !document.body.classList.contains('busy'), null,
          {timeout: 30000});
      }
    });
  }

  for (const {image, file} of [
    {image: 'the carried image', file: null},
    {image: 'a picked file', file: {name: 'next.bin', buffer: crypto.randomBytes(3000)}},
  ]) {
    test(`${image}: the confirmation shows name, size, CRC and the running version, Cancel ` +
      'focused; afterwards the version is read again', async () => {
      await session.sim.command('version 1.2');
      if (file) {
        await page.setInputFiles('#image-file', {...file, mimeType: 'application/octet-stream'});
      }
      await connect(page);
      const bytes = file ? file.buffer : fs.readFileSync(paths.carriedImage());
      await page.click('#update');
      await page.waitForSelector('#confirm[open]');
      assert.deepEqual({
        image: await text(page, '#confirm-image'),
        size: await text(page, '#confirm-size'),
        crc: await text(page, '#confirm-crc'),
        version: await text(page, '#confirm-version'),
        focus: await page.evaluate(() => document.activeElement.id),
      }, {
        image: file ? file.name : 'the carried image v1.3',
        size: bytes.length.toLocaleString('en-US') + ' bytes',
        crc: crc16(bytes),
        version: 'Version 1.2',
        focus: 'confirm-cancel',
      });
      await expectAccessible(page, 'update confirmation');
      await screenshot(page, 'safety-update-confirm');
      await page.keyboard.press('Enter');  // on Cancel: nothing is written
      await page.waitForSelector('#confirm', {state: 'hidden'});
      assert.deepEqual(await session.sim.list('requests'), ['01', '03', '05', '01']);

      await page.click('#update');
      await page.waitForSelector('#confirm[open]');
      assert.equal(await text(page, '#confirm-version'), 'Version 1.2');
      await session.sim.command('version 1.4');  // what the new image will report
      await page.click('#confirm-ok');
      await page.waitForFunction(() =>
        /^Update (complete|failed)$/.test(document.getElementById('update-status').textContent),
      null, {timeout: 30000});
      await page.waitForFunction(() => !document.body.classList.contains('busy'));
      assert.equal(await text(page, '#update-status'), 'Update complete');
      assert.match(await text(page, '#firmware-result'),
        /^Update complete: .* The repeater now reports Version 1\.4\.$/);
      assert.equal(await text(page, '#version'), 'Version 1.4');
      assert.equal((await session.sim.list('requests')).at(-1), '01');
    });
  }
});

describe('reconnecting', () => {
  test('a port granted before is offered with one click after a reload', async () => {
    assert.equal(await page.isVisible('#reconnect'), false);
    await connect(page);
    await press(page, '#disconnect');
    await page.reload();
    await page.waitForSelector('body[data-ports-checked]');
    assert.equal(await page.isVisible('#reconnect'), true);
    const chooserOpened = session.host.requestOptions.length;
    await press(page, '#reconnect');
    assert.equal(await text(page, '#port-state'), 'Connected');
    assert.equal(session.host.requestOptions.length, chooserOpened, 'no chooser');
  });

  test('an adapter that comes back is offered again', async () => {
    await connect(page);
    await session.sim.command('hangup');
    await page.waitForFunction(() =>
      document.getElementById('port-state').textContent === 'Not connected');
    session.host.choose((await session.sim.command('line')).replace(/^ok /, ''));
    await page.evaluate(() => window.__tarvelShimPlugIn());
    await page.waitForFunction(() =>
      /plugged in/.test(document.getElementById('port-result').textContent));
    assert.equal(await page.isVisible('#reconnect'), true);
    await expectAccessible(page, 'reconnect offered');
    await press(page, '#reconnect');
    assert.equal(await text(page, '#port-state'), 'Connected');
  });

  // What the chooser is asked to list, and whether the adapter is among it.
  for (const {adapter, everyPort, filtered, connects} of [
    {adapter: {usbVendorId: 0x0403, usbProductId: 0x6001}, everyPort: false, filtered: true,
      connects: true},
    {adapter: {}, everyPort: false, filtered: true, connects: false},
    {adapter: {}, everyPort: true, filtered: false, connects: true},
  ]) {
    test(`chooser ${everyPort ? 'with every port' : 'for USB serial adapters'}, adapter ` +
      `${JSON.stringify(adapter)}: ${connects ? 'connects' : 'not listed'}`, async () => {
      session.host.identify(adapter);
      if (everyPort) await page.check('#every-port');
      await page.click('#connect');
      await page.waitForFunction(() => document.getElementById('port-result').textContent !== '' &&
        !document.body.classList.contains('busy'));
      const asked = session.host.requestOptions.at(-1);
      assert.equal(Array.isArray(asked.filters), filtered);
      if (filtered) {
        assert.ok(asked.filters.some((filter) => filter.usbVendorId === 0x0403), 'FTDI listed');
      }
      assert.equal(await text(page, '#port-state'), connects ? 'Connected' : 'Not connected');
      if (!connects) {
        assert.equal(await text(page, '#port-result'), 'No port was chosen.');
        assert.doesNotMatch(await page.getAttribute('#port-result', 'class'), /error/);
      }
    });
  }
});

describe('keyboard and screen reader', () => {
  test('the pressed control keeps the focus while its call runs', async () => {
    await connect(page);
    await session.sim.command('fault set silent');
    await page.focus('#read-version');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.body.classList.contains('busy'));
    assert.deepEqual(await page.evaluate(() => ({
      focus: document.activeElement.id,
      marked: document.activeElement.getAttribute('aria-disabled'),
      others: document.getElementById('read').disabled,
    })), {focus: 'read-version', marked: 'true', others: true});
    await page.waitForFunction(() => !document.body.classList.contains('busy'), null,
      {timeout: 30000});
    assert.equal(await page.evaluate(() => document.activeElement.id), 'read-version');
  });

  test('the counters are quiet; one summary per read names what is rising', async () => {
    await session.sim.command('counters 100 100 0 0 0 0 100 100 0 0 0 0');
    await connect(page);
    const live = await page.$$eval('#counters *', (elements) => elements
      .filter((element) => element.tagName === 'OUTPUT' || element.hasAttribute('aria-live') ||
        ['status', 'log', 'alert'].includes(element.getAttribute('role')))
      .map((element) => element.id));
    assert.deepEqual(live, []);
    assert.equal(await page.getAttribute('#counter-summary', 'role'), 'status');
    assert.equal(await text(page, '#counter-summary'), 'Counters read: 12 values.');
    await session.sim.command('counters 101 102 0 3 0 0 100 100 0 0 0 0');
    await press(page, '#read');
    assert.equal(await text(page, '#counter-summary'),
      'Counters read: 3 changed; rising: CAN0 Bus-off count.');
    const trouble = await page.$$eval('.counter.trouble', (rows) => rows.map((row) => row.id));
    assert.deepEqual(trouble, ['counter-row-3']);
    await expectAccessible(page, 'counters rising');
    await screenshot(page, 'safety-counters-rising');
  });

  test('results appear beside their control and nothing moves', async () => {
    await connect(page);
    const places = () => page.$$eval('button, input, select, h2', (elements) =>
      elements.map((element) => {
        const box = element.getBoundingClientRect();
        return `${element.id || element.textContent}: ${box.x},${box.y},${box.width}`;
      }));
    const before = await places();
    await session.sim.command('fault set silent code=01');
    await press(page, '#read-version');
    await press(page, '#save');
    await press(page, '#read');
    assert.match(await text(page, '#firmware-result'), /^Communication failure: no reply/);
    assert.match(await text(page, '#config-result'), /^Success/);
    assert.equal(await text(page, '#port-result'),
      'Connected: Version 1.3; configuration and counters read.');
    assert.deepEqual(await places(), before);
    await expectAccessible(page, 'results');
  });
});

describe('the log', () => {
  test('Download log gives the wire trace in tarvelctl\'s --trace lines', async () => {
    await connect(page);
    await session.sim.command('fault set silent code=01 count=1');
    await press(page, '#read-version');
    await press(page, '#disconnect');
    const [download] = await Promise.all([page.waitForEvent('download'),
      page.click('#download-log')]);
    assert.match(download.suggestedFilename(), /^tarvel-trace-\d{4}-\d\d-\d\dT[\d-]+\.txt$/);
    const pageLines = fs.readFileSync(await download.path(), 'utf8').trimEnd().split('\n');

    // The same version read from tarvelctl, one window silent as above.
    await session.sim.command('fault set silent code=01 count=1');
    const cli = spawnSync(paths.tarvelctl(), ['-p', session.host.choice, '--trace', 'version'],
      {encoding: 'utf8', timeout: 10000});
    assert.equal(cli.status, 0, cli.stderr);
    const cliLines = cli.stderr.trimEnd().split('\n').filter((line) => /^\s+\d+ ms /.test(line));
    // Times differ (and so their right-aligned width); everything else is the same, line for line.
    const shape = (line) => line.replace(/\d+ ms/g, 'N ms').trimStart();
    assert.deepEqual(pageLines.slice(-cliLines.length).map(shape), cliLines.map(shape));
    // Before it, the three replies that Connect read: version, counters, configuration.
    const replies = pageLines.filter((line) => /^\s+\d+ ms {2}rx {2}\w.* reply/.test(line));
    assert.equal(replies.length, 3 + 1, pageLines.join('\n'));
  });
});
